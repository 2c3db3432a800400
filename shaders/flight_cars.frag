#version 300 es
// The bridge cars: the white of the body painted by each car's own draw, lit like the aerial model.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_color;
flat in float v_seed;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform int flight_phase;      // 0 dawn, 1 day, 2 sunset, 3 night
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

void main() {
  vec3 c = v_color;
  if (c.r > 0.97 && c.g > 0.97 && c.b > 0.97) {
    int k = int(floor(fract(v_seed * 5.3) * 5.0));
    c = k == 0 ? vec3(0.86, 0.86, 0.84) : k == 1 ? vec3(0.12, 0.13, 0.15) : k == 2 ? vec3(0.62, 0.10, 0.09)
      : k == 3 ? vec3(0.16, 0.28, 0.52) : vec3(0.55, 0.57, 0.60);
  }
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
