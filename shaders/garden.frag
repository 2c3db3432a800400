#version 300 es
// Pocket gardens and porches in their vertex colours (sRGB): the greens follow the season, the warm
// lamp glass of the porches lights up at night, rain darkens and snow settles on upward faces.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec4 u_fog;
uniform int weather;   // 0 dry, 1 rain, 2 snow, 3 ice
uniform int season;    // 0 summer, 1 spring, 2 autumn
uniform float lamps;   // night-light strength 0..1
out vec4 frag_color;

vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  if (dot(n, v) < 0.0) n = -n;
  vec3 srgb = v_color.rgb;
  // Leaves: green dominates; spring lightens them, autumn turns them toward ochre.
  float leafy = smoothstep(0.04, 0.14, srgb.g - max(srgb.r, srgb.b));
  if (season == 1) srgb = mix(srgb, srgb * vec3(1.05, 1.15, 0.9), leafy);
  if (season == 2) srgb = mix(srgb, vec3(0.78, 0.52, 0.22) * (0.6 + srgb.g), 0.7 * leafy);
  vec3 base = to_linear(srgb);
  bool wet = weather == 1 || weather == 3;
  if (wet) base *= 0.78;
  if (weather == 2) base = mix(base, vec3(0.86, 0.88, 0.92), smoothstep(0.6, 0.9, n.y));
  float nl = max(dot(n, u_sun_direction), 0.0);
  vec3 color = base * (u_ambient + u_sun_color * nl);
  if (wet) {
    vec3 h = normalize(u_sun_direction + v);
    color += u_sun_color * pow(max(dot(n, h), 0.0), 40.0) * 0.25;
  }
  // The porch lamps' warm glass ("ffdc92") glows after dark.
  vec3 glass = vec3(1.0, 0.862, 0.573);
  float lamp = 1.0 - smoothstep(0.0, 0.03, distance(v_color.rgb, glass));
  color += to_linear(glass) * lamp * lamps * 1.6;
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
