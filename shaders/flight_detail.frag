#version 300 es
// The aerial detail paints by "mode": 0 block-detail models (vertex colour times the instance's
// tone), 1 the district's paving, 2 the bridges' deck lanes (UV x across from -1 to 1, y along),
// 3 parked cars (white surfaces take a paint chosen by the car's seed).
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_color;
in vec2 v_uv;
flat in float v_seed;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform sampler2D materials;   // the district's material atlas, for grain
uniform int mode;
uniform int flight_phase;      // 0 dawn, 1 day, 2 sunset, 3 night
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

vec3 paint(float s) {
  int i = int(clamp(floor(s * 8.0), 0.0, 7.0));
  if (i == 0) return vec3(0.82, 0.83, 0.84);
  if (i == 1) return vec3(0.16, 0.17, 0.19);
  if (i == 2) return vec3(0.55, 0.12, 0.11);
  if (i == 3) return vec3(0.18, 0.28, 0.48);
  if (i == 4) return vec3(0.58, 0.60, 0.62);
  if (i == 5) return vec3(0.86, 0.84, 0.78);
  if (i == 6) return vec3(0.22, 0.36, 0.30);
  return vec3(0.62, 0.50, 0.30);
}

void main() {
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing && mode >= 1 && mode <= 2) n = -n;
  vec3 c = v_color;
  if (mode == 1) {
    c = vec3(0.66, 0.63, 0.58);
    vec3 g = texture(materials, fract(v_uv * 0.5) * 0.25 + vec2(0.0, 0.25)).rgb;
    if (dot(g, vec3(1.0)) > 0.01) c = mix(c, g, 0.5);
  } else if (mode == 2) {
    float across = abs(v_uv.x);
    c = vec3(0.29, 0.30, 0.32);
    if (across > 0.94) c = vec3(0.70, 0.70, 0.68);
    if (across < 0.02 && fract(v_uv.y / 12.0) < 0.5) c = vec3(0.86, 0.85, 0.78);
  } else if (mode == 3) {
    if (min(c.r, min(c.g, c.b)) > 0.97) c = paint(v_seed);
  }
  vec3 l = normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0));
  float nl = max(dot(n, l), 0.0);
  vec3 color = to_linear(c) * (u_ambient + u_sun_color * nl);
  if (flight_phase == 0) color *= vec3(1.0, 0.86, 0.8);
  if (flight_phase == 2) color *= vec3(1.05, 0.78, 0.62);
  if (flight_phase == 3) color *= vec3(0.22, 0.26, 0.42);
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
