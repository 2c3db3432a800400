#version 300 es
// A far pedestrian in its vertex colours (sRGB), lit by the sun and the sky.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec4 u_fog;
out vec4 frag_color;

vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  if (dot(n, v) < 0.0) n = -n;
  vec3 base = to_linear(v_color.rgb);
  float nl = max(dot(n, u_sun_direction), 0.0);
  vec3 color = base * (u_ambient + u_sun_color * nl);
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
