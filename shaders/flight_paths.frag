#version 300 es
// The aerial traffic: cars painted by their seed where the body is white, walkers' clothes by
// theirs, the ground disc a soft shadow darkest at its centre, the bus in its own colours; a
// faded vehicle is thinned out pixel by pixel as it shrinks.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_color;
flat in float v_seed;
flat in float v_kind;
in float v_fade;
in float v_disc;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform int flight_phase;      // 0 dawn, 1 day, 2 sunset, 3 night
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

vec3 paint(float seed) {
  int k = int(floor(fract(seed) * 7.0));
  if (k == 0) return vec3(0.86, 0.86, 0.84);
  if (k == 1) return vec3(0.12, 0.13, 0.15);
  if (k == 2) return vec3(0.62, 0.10, 0.09);
  if (k == 3) return vec3(0.16, 0.28, 0.52);
  if (k == 4) return vec3(0.55, 0.57, 0.60);
  if (k == 5) return vec3(0.85, 0.66, 0.18);
  return vec3(0.24, 0.40, 0.30);
}

void main() {
  float dither = fract(sin(dot(floor(gl_FragCoord.xy), vec2(12.9898, 78.233))) * 43758.5453);
  if (v_kind < 1.5 && dither > v_fade) discard;
  if (v_disc >= 0.0) {
    if (mod(floor(gl_FragCoord.x) + floor(gl_FragCoord.y), 2.0) < 1.0 - v_disc) discard;
    frag_color = vec4(0.07, 0.08, 0.08, 1.0);
    return;
  }
  vec3 c = v_color;
  bool white = c.r > 0.97 && c.g > 0.97 && c.b > 0.97;
  if (white && v_kind > 0.5 && v_kind < 1.5) c = paint(v_seed);
  if (white && v_kind < 0.5) c = paint(v_seed * 3.7 + 0.3) * 0.9 + 0.05;
  if (v_kind > 1.5 && c.r > 0.99 && c.b > 0.99 && c.g < 0.01) c = vec3(0.10, 0.14, 0.17);
  vec3 n = normalize(v_normal);
  vec3 l = normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0));
  vec3 color = to_linear(c) * (u_ambient + u_sun_color * clamp(0.25 + 0.75 * dot(n, l), 0.0, 1.0));
  if (flight_phase == 0) color *= vec3(1.0, 0.86, 0.8);
  if (flight_phase == 2) color *= vec3(1.05, 0.78, 0.62);
  if (flight_phase == 3) color *= vec3(0.22, 0.26, 0.42);
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
