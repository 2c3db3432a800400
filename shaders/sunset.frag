#version 300 es
// The sky of the four times of day: a gradient from the zenith to the horizon, the sun's disc and
// glow where the light comes from, clouds read from the density map on a flattened dome that
// spread and grey over the sky as cloudiness grows, stars on a clear night, and the fog's share at
// the horizon.
precision highp float;
in vec2 v_ndc;
uniform mat4 u_inv_view_projection;
uniform sampler2D density;   // cloud density, one channel
uniform float cloudiness;    // 0 clear .. 1 overcast
uniform int period;          // 0 dawn, 1 day, 2 sunset, 3 night
uniform vec3 light_dir;      // towards the sun (the sun's backward axis)
uniform float u_time;
uniform vec3 u_fog_color;    // linear
uniform float u_fog_sky_affect;
out vec4 frag_color;

vec3 srgb(vec3 c) { return c * c; }  // cheap gamma-2 decode, matching the other city shaders

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

void main() {
  vec4 far = u_inv_view_projection * vec4(v_ndc, 1.0, 1.0);
  vec4 near = u_inv_view_projection * vec4(v_ndc, -1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);

  // Zenith, horizon, sun glow and cloud colours of each period.
  vec3 zenith[4] = vec3[4](vec3(0.36, 0.47, 0.68), vec3(0.30, 0.52, 0.86), vec3(0.30, 0.38, 0.62), vec3(0.03, 0.05, 0.12));
  vec3 horizon[4] = vec3[4](vec3(0.98, 0.78, 0.66), vec3(0.72, 0.84, 0.95), vec3(0.98, 0.72, 0.55), vec3(0.10, 0.14, 0.24));
  vec3 glow_colour[4] = vec3[4](vec3(1.0, 0.80, 0.60), vec3(1.0, 0.97, 0.90), vec3(1.0, 0.62, 0.36), vec3(0.62, 0.70, 0.86));
  vec3 cloud_lit[4] = vec3[4](vec3(0.96, 0.80, 0.74), vec3(0.97, 0.98, 1.0), vec3(0.95, 0.70, 0.60), vec3(0.16, 0.19, 0.27));
  vec3 overcast[4] = vec3[4](vec3(0.62, 0.62, 0.66), vec3(0.70, 0.74, 0.79), vec3(0.58, 0.55, 0.58), vec3(0.09, 0.10, 0.14));
  int p = clamp(period, 0, 3);
  float clouds = clamp(cloudiness, 0.0, 1.0);
  float up = max(dir.y, 0.0);
  vec3 c = mix(srgb(horizon[p]), srgb(zenith[p]), pow(up, 0.55));
  if (dir.y < 0.0) c = mix(srgb(horizon[p]), srgb(horizon[p]) * 0.55, clamp(-dir.y * 4.0, 0.0, 1.0));
  // A heavy sky loses its blue toward one grey.
  c = mix(c, srgb(overcast[p]), 0.75 * clouds);

  // The sun (the moon at night): a disc and a glow toward it; clouds veil both.
  vec3 to_sun = length(light_dir) > 0.001 ? normalize(light_dir) : normalize(vec3(0.97, 0.17, 0.19));
  float facing = max(dot(dir, to_sun), 0.0);
  float veil = 1.0 - 0.85 * clouds;
  float disc = smoothstep(0.9985, 0.9993, facing) * (p == 3 ? 0.55 : 1.6);
  c += srgb(glow_colour[p]) * veil * (0.45 * pow(facing, 8.0) + 0.9 * pow(facing, 180.0) + disc);

  // Stars on a clear night.
  if (p == 3 && dir.y > 0.0) {
    vec2 cell = floor(dir.xz / (dir.y + 0.3) * 220.0);
    float star = step(0.9965, hash(cell)) * smoothstep(0.05, 0.3, dir.y) * (1.0 - clouds);
    c += vec3(0.55, 0.58, 0.65) * star;
  }

  // Clouds on a dome: the density map scrolls slowly; more of it turns to cloud as cloudiness grows
  // and the clouds darken underneath.
  if (dir.y > 0.0) {
    vec2 uv = dir.xz / (dir.y + 0.12) * 0.18 + vec2(u_time * 0.0015, 0.0);
    float d = texture(density, uv).r;
    float cover = smoothstep(0.62 - 0.6 * clouds, 1.0 - 0.3 * clouds, d) * smoothstep(0.0, 0.2, dir.y);
    cover = max(cover, 0.8 * clouds * smoothstep(0.0, 0.12, dir.y));
    vec3 lit = mix(srgb(cloud_lit[p]), srgb(glow_colour[p]), 0.5 * pow(facing, 3.0) * veil);
    vec3 cloud = mix(lit, srgb(overcast[p]) * (0.8 - 0.2 * d), clouds);
    c = mix(c, cloud, cover * 0.9);
  }

  // The fog's share of the sky, strongest at the horizon.
  float share = clamp(u_fog_sky_affect, 0.0, 1.0) * (1.0 - smoothstep(0.0, 0.35, abs(dir.y)));
  c = mix(c, u_fog_color, share);
  frag_color = vec4(sqrt(max(c, vec3(0.0))), 1.0);
}
