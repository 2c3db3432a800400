#version 300 es
// Retaining walls: the vertex colour (sRGB) with a cast-concrete grain and formwork lines in world
// space; rain darkens, snow settles on the tops.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec4 u_fog;
uniform int weather;  // 0 dry, 1 rain, 2 snow, 3 ice
out vec4 frag_color;

vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

float grain(vec3 p) { return fract(sin(dot(floor(p * 9.0), vec3(12.9898, 78.233, 37.719))) * 43758.5453); }

void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  if (dot(n, v) < 0.0) n = -n;
  vec3 base = to_linear(v_color.rgb) * (0.92 + 0.08 * grain(v_world));
  float board = 1.0 - smoothstep(0.0, 0.02, abs(fract(v_world.y / 0.9) - 0.5) - 0.47);
  base *= 1.0 - 0.08 * board * step(abs(n.y), 0.5);
  if (weather == 1 || weather == 3) base *= 0.7;
  if (weather == 2) base = mix(base, vec3(0.86, 0.88, 0.92), smoothstep(0.6, 0.9, n.y));
  float nl = max(dot(n, u_sun_direction), 0.0);
  vec3 color = base * (u_ambient + u_sun_color * nl);
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
