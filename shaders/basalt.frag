#version 300 es
// Shore rocks: dark weathered basalt from the material atlas's basalt tile, projected along the
// face's main axis, each rock a little lighter or darker than the next, with a pale salt crust near
// its foot. Rain and ice darken and gloss it, snow settles on the tops.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_local;
flat in float v_seed;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform sampler2D pattern;     // the material atlas: 4 x 4 tiles, tile 8 basalt
uniform int weather;           // 0 dry, 1 rain, 2 snow, 3 ice
#include <sun_shadow>
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

vec3 basalt(vec2 p) {
  vec2 f = fract(p) * 0.94 + 0.03;
  vec3 c = texture(pattern, (vec2(0.0, 2.0) + f) * 0.25).rgb;
  // Without an atlas the rock keeps a plain dark grey.
  if (dot(c, vec3(1.0)) < 0.003) c = vec3(0.3, 0.3, 0.31);
  return to_linear(c);
}

void main() {
  vec3 n = normalize(v_normal);
  vec3 a = abs(n);
  vec2 p = a.y > max(a.x, a.z) ? v_world.xz : (a.x > a.z ? v_world.zy : v_world.xy);
  vec3 base = basalt(p * 0.7) * (0.75 + 0.5 * v_seed);
  // Salt and lichen at the foot, where the spray reaches.
  float crust = 1.0 - smoothstep(-0.6, -0.1, v_local.y);
  base = mix(base, vec3(0.42, 0.41, 0.37), 0.35 * crust);
  bool wet = weather == 1 || weather == 3;
  if (wet) base *= 0.6;
  if (weather == 2) base = mix(base, vec3(0.86, 0.88, 0.92), smoothstep(0.55, 0.85, n.y));
  float nl = max(dot(n, u_sun_direction), 0.0) * sun_shadow(v_world, n);
  vec3 color = base * (u_ambient + u_sun_color * nl);
  vec3 v = normalize(u_camera_position - v_world);
  float gloss = wet ? 0.5 : 0.08;
  color += u_sun_color * gloss * pow(max(dot(n, normalize(u_sun_direction + v)), 0.0), 48.0) * nl;
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
