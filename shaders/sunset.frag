#version 300 es
// The sky of the four times of day: a gradient from the zenith to the horizon, a glow around the
// sun, clouds read from the density map on a flattened dome, and the fog's share at the horizon.
precision highp float;
in vec2 v_ndc;
uniform mat4 u_inv_view_projection;
uniform sampler2D density;   // cloud density, one channel
uniform float cloudiness;    // 0 clear .. 1 overcast
uniform int period;          // 0 dawn, 1 day, 2 sunset, 3 night
uniform vec3 light_dir;      // the sun's backward axis: from the sun towards the scene
uniform float u_time;
uniform vec3 u_fog_color;    // sRGB
uniform float u_fog_sky_affect;
out vec4 frag_color;

vec3 srgb(vec3 c) { return c * c; }  // cheap gamma-2 decode, matching the other city shaders

void main() {
  vec4 far = u_inv_view_projection * vec4(v_ndc, 1.0, 1.0);
  vec4 near = u_inv_view_projection * vec4(v_ndc, -1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);

  // Zenith and horizon colours of each period.
  vec3 zenith[4] = vec3[4](vec3(0.36, 0.47, 0.68), vec3(0.30, 0.52, 0.86), vec3(0.30, 0.38, 0.62), vec3(0.03, 0.05, 0.12));
  vec3 horizon[4] = vec3[4](vec3(0.98, 0.78, 0.66), vec3(0.72, 0.84, 0.95), vec3(0.98, 0.72, 0.55), vec3(0.10, 0.14, 0.24));
  vec3 glow_colour[4] = vec3[4](vec3(1.0, 0.80, 0.60), vec3(1.0, 0.97, 0.90), vec3(1.0, 0.62, 0.36), vec3(0.45, 0.52, 0.70));
  int p = clamp(period, 0, 3);
  float up = max(dir.y, 0.0);
  vec3 c = mix(srgb(horizon[p]), srgb(zenith[p]), pow(up, 0.55));
  if (dir.y < 0.0) c = mix(srgb(horizon[p]), srgb(horizon[p]) * 0.55, clamp(-dir.y * 4.0, 0.0, 1.0));

  // The glow around the sun; without a light direction the sun sits low in the west.
  vec3 to_sun = length(light_dir) > 0.001 ? -normalize(light_dir) : normalize(vec3(-1.0, 0.12, 0.2));
  float facing = max(dot(dir, to_sun), 0.0);
  c += srgb(glow_colour[p]) * (0.35 * pow(facing, 8.0) + 0.9 * pow(facing, 400.0));

  // Clouds on a dome: the density map scrolls slowly, thickens with cloudiness.
  if (dir.y > 0.0) {
    vec2 uv = dir.xz / (dir.y + 0.12) * 0.18 + vec2(u_time * 0.0015, 0.0);
    float d = texture(density, uv).r;
    float cover = smoothstep(0.55 - 0.45 * cloudiness, 1.0, d) * smoothstep(0.0, 0.25, dir.y);
    vec3 cloud = mix(srgb(horizon[p]) * 1.05, srgb(glow_colour[p]), 0.35 * pow(facing, 3.0));
    c = mix(c, cloud, cover * 0.85);
  }

  // The fog's share of the sky, strongest at the horizon.
  float share = clamp(u_fog_sky_affect, 0.0, 1.0) * (1.0 - smoothstep(0.0, 0.35, abs(dir.y)));
  c = mix(c, srgb(u_fog_color), share);
  frag_color = vec4(sqrt(max(c, vec3(0.0))), 1.0);
}
