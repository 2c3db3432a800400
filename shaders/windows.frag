#version 300 es
// The player's car windows: tinted glass with sky, cloud, skyline and street-lamp reflections, sun
// glare, rain streaks and a crack pattern around each struck point on its own pane.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_local;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec4 u_fog;
uniform float tint;            // 0..0.48 darkening
uniform vec4 strikes[3];       // x, y, z, kind (1 side window, 2 windscreen or rear window); 0: none
uniform bool wet;
uniform sampler2D city_profile;
uniform bool local_coat;
uniform sampler2D cloud_map;
uniform vec3 street_glints[4];
uniform vec3 light_dir;
uniform float glare;
uniform int period;
uniform float u_time;
out vec4 frag_color;

vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

vec3 sky_tone(int p) {
  if (p == 0) return vec3(1.0, 0.765, 0.627);
  if (p == 2) return vec3(0.965, 0.776, 0.671);
  if (p == 3) return vec3(0.141, 0.239, 0.404);
  return vec3(0.796, 0.894, 0.98);
}

float hash(float x) { return fract(sin(x * 127.1) * 43758.5453); }

// Radial cracks and a few rings around a struck point, within 0.3 m on the pane.
float crack(vec3 p, vec4 s, vec3 n) {
  if (s.w < 0.5) return 0.0;
  // A side crack shows on panes facing sideways, a windscreen crack on panes facing along z.
  bool side_pane = abs(n.x) > abs(n.z);
  if ((s.w < 1.5) != side_pane) return 0.0;
  vec3 d = p - s.xyz;
  vec2 flat_d = s.w < 1.5 ? d.zy : d.xy;
  float r = length(flat_d);
  if (r > 0.3) return 0.0;
  float a = atan(flat_d.y, flat_d.x);
  float rays = 11.0;
  float cell = floor((a / 6.2831853 + 0.5) * rays);
  float centre = (cell + 0.5 + (hash(cell + s.x * 7.0) - 0.5) * 0.6) / rays;
  float off = abs((a / 6.2831853 + 0.5) - centre) * 6.2831853 * r;
  float ray = (1.0 - smoothstep(0.0008, 0.0025, off)) * step(hash(cell * 3.1 + s.z) * 0.25 + 0.05, 0.3 - r + 0.05);
  float ring = (1.0 - smoothstep(0.0, 0.002, abs(fract(r * 18.0 + hash(cell) * 0.3) - 0.5) * 0.055)) * step(r, 0.16);
  float core = 1.0 - smoothstep(0.0, 0.03, r);
  return clamp(max(max(ray, ring * 0.6), core), 0.0, 1.0) * (1.0 - smoothstep(0.22, 0.3, r));
}

void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  if (dot(n, v) < 0.0) n = -n;
  vec3 sun = length(light_dir) > 0.5 ? normalize(light_dir) : u_sun_direction;

  // Tint level 0..1 from the film's darkening 0..0.48.
  float dark = clamp(tint / 0.48, 0.0, 1.0);
  // The pane's own colour: a dark blue-grey body that the film darkens further.
  vec3 inside = vec3(0.012, 0.018, 0.026) * (1.0 - 0.6 * dark);
  vec3 r = reflect(-v, n);
  vec3 sky = to_linear(sky_tone(period)) * (0.3 + 0.7 * smoothstep(-0.2, 0.6, r.y));
  float up = max(r.y, 0.0);
  float cloud = texture(cloud_map, r.xz / (up + 0.25) * 0.25 + 0.5).r;
  sky = mix(sky, vec3(0.8), cloud * 0.45);
  if (local_coat) {
    float around = atan(r.x, r.z) / 6.2831853 + 0.5;
    float skyline = texture(city_profile, vec2(around, 0.5)).r;
    float height = clamp(r.y * 4.0 + 0.2, 0.0, 1.0);
    sky = mix(sky, sky * 0.2, step(height, skyline) * (1.0 - step(0.99, height)));
  }
  // The sky shows by the Fresnel term; seen head-on the pane stays dark, so the cabin behind it is
  // dimmed instead of washed over with a flat sky colour.
  float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  vec3 color = mix(inside, sky, fresnel);
  // Coverage: untinted glass lets under a third of the cabin through, the darkest film a tenth;
  // at grazing angles the reflection takes over.
  float alpha = mix(mix(0.7, 0.9, dark), 1.0, fresnel);

  vec3 h = normalize(sun + v);
  color += u_sun_color * glare * pow(max(dot(n, h), 0.0), 1200.0) * 40.0;
  for (int i = 0; i < 4; ++i) {
    vec3 lamp = street_glints[i];
    if (lamp.y < -500.0) continue;
    vec3 to_lamp = lamp - v_world;
    float dist = length(to_lamp);
    if (dist < 0.01 || dist > 60.0) continue;
    float fade = 1.0 - dist / 60.0;
    color += vec3(1.0, 0.8, 0.55) * pow(max(dot(n, normalize(to_lamp / dist + v)), 0.0), 400.0) * fade * fade * 5.0;
  }

  if (wet) {
    // Drops running down the glass.
    vec2 cell = floor(vec2(v_local.x + v_local.z, v_local.y) * vec2(40.0, 14.0));
    float drop = step(0.93, fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453 + u_time * 0.05));
    color = mix(color, sky * 1.2 + u_ambient * 0.2, drop * 0.5);
    alpha = max(alpha, 0.6 + drop * 0.3);
  }

  float cracked = 0.0;
  for (int i = 0; i < 3; ++i) cracked = max(cracked, crack(v_local, strikes[i], n));
  color = mix(color, vec3(0.85, 0.9, 0.95) * (u_ambient + u_sun_color * 0.5), cracked * 0.85);
  alpha = max(alpha, cracked * 0.95);

  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), alpha);
}
