#version 300 es
// Car paint, trim linings and the glass of the city's other cars: sun and sky light, sun glare,
// reflections of the sky, the clouds, the skyline and the nearest street lamps, and road dirt.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_local;
in float v_dent;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform vec4 tint;             // sRGB
uniform bool glass;
uniform bool lining;
uniform float road_film;       // 0..1
uniform sampler2D city_profile;
uniform bool local_coat;
uniform sampler2D cloud_map;
uniform vec3 street_glints[4];
uniform vec3 light_dir;        // towards the sun
uniform float glare;
uniform int period;            // 0 dawn, 1 day, 2 sunset, 3 night
#include <sun_shadow>
out vec4 frag_color;

vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

vec3 sky_tone(int p) {
  if (p == 0) return vec3(1.0, 0.765, 0.627);
  if (p == 2) return vec3(0.965, 0.776, 0.671);
  if (p == 3) return vec3(0.141, 0.239, 0.404);
  return vec3(0.796, 0.894, 0.98);
}

float grain(vec3 p) { return fract(sin(dot(floor(p * 61.0), vec3(12.9898, 78.233, 37.719))) * 43758.5453); }

void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  if (dot(n, v) < 0.0) n = -n;  // both faces are drawn
  vec3 sun = length(light_dir) > 0.5 ? normalize(light_dir) : u_sun_direction;

  vec3 base = to_linear(tint.rgb);
  float shine = glass ? 0.9 : (lining ? 0.25 : 0.65);
  float rough = glass ? 0.05 : (lining ? 0.55 : 0.18);
  // Road dirt settles from the sills up and dulls the coat.
  float dirt = lining || glass ? 0.0 : road_film * (1.0 - smoothstep(0.25, 1.05, v_local.y)) * (0.75 + 0.25 * grain(v_local));
  base = mix(base, vec3(0.19, 0.16, 0.12), dirt * 0.85);
  shine *= 1.0 - 0.8 * dirt;
  // The hollow of a dent catches less light.
  float hollow = clamp(v_dent * 6.0, 0.0, 0.35);

  float nl = max(dot(n, u_sun_direction), 0.0) * sun_shadow(v_world, n);  // shadow takes only the sun's share
  vec3 color = base * (u_ambient + u_sun_color * nl) * (1.0 - hollow);

  // Reflection: sky tone by the time of day, clouds above, the city's skyline at the horizon.
  vec3 r = reflect(-v, n);
  vec3 sky = to_linear(sky_tone(period)) * (0.35 + 0.65 * smoothstep(-0.2, 0.6, r.y));
  float up = max(r.y, 0.0);
  vec2 cloud_uv = r.xz / (up + 0.25) * 0.25 + 0.5;
  float cloud = texture(cloud_map, cloud_uv).r;
  sky = mix(sky, vec3(0.85) * (0.4 + 0.6 * nl), cloud * 0.5);
  if (local_coat) {
    float around = atan(r.x, r.z) / 6.2831853 + 0.5;
    float skyline = texture(city_profile, vec2(around, 0.5)).r;
    float height = clamp(r.y * 4.0 + 0.2, 0.0, 1.0);
    sky = mix(sky, sky * 0.25, step(height, skyline) * (1.0 - step(0.99, height)));
  }
  float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  color = mix(color, sky, clamp(shine * (0.15 + 0.85 * fresnel), 0.0, 1.0));

  // Sun glare, weaker under clouds.
  vec3 h = normalize(sun + v);
  float power = mix(900.0, 24.0, rough);
  color += u_sun_color * glare * shine * pow(max(dot(n, h), 0.0), power) * (power + 8.0) / 25.0 * nl;

  // Highlights of the nearest street lamps (y -1000: an empty place).
  for (int i = 0; i < 4; ++i) {
    vec3 lamp = street_glints[i];
    if (lamp.y < -500.0) continue;
    vec3 to_lamp = lamp - v_world;
    float dist = length(to_lamp);
    if (dist < 0.01 || dist > 60.0) continue;
    vec3 hl = normalize(to_lamp / dist + v);
    float fade = 1.0 - dist / 60.0;
    color += vec3(1.0, 0.78, 0.5) * shine * pow(max(dot(n, hl), 0.0), 300.0) * fade * fade * 4.0;
  }

  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
