#version 300 es
// Building walls and roofs: plaster or brick by the house's seed, a grid of windows that light up at night, tin roofs.
precision highp float;
precision highp int;  // the window hash needs all 32 bits
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
flat in vec2 v_uv2;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform sampler2D materials;   // 4 x 4 tiles of 64 px: 0 plaster, 1 brick, 2 asphalt, 3 grass,
                               // 4 paving, 5 planks, 6 concrete, 7 sand, 8 basalt, 9 roof tin
uniform int weather;           // 0 dry, 1 rain, 2 snow, 3 ice
uniform float night_lights;    // 0 bright day .. 1 deep night
uniform vec3 light_dir;        // towards the sun (the sun's backward axis)
#include <sun_shadow>
out vec4 frag_color;

// Gamma 2 in and out: close enough to sRGB for these surfaces, and far cheaper per fragment.
vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

// One tile of the material atlas, repeated every metre of `p`, in linear colour.
vec3 tile(int t, vec2 p) {
  vec2 cell = vec2(float(t - 4 * (t / 4)), float(t / 4));
  vec2 f = fract(p) * 0.94 + 0.03;  // stay off the neighbouring tiles' edges
  // The level of detail from the unbroken coordinate (fract would break it at every repeat),
  // kept to the levels where a tile still holds its own texels.
  vec2 texels = p * 64.0;
  float footprint = max(dot(dFdx(texels), dFdx(texels)), dot(dFdy(texels), dFdy(texels)));
  float lod = clamp(0.5 * log2(max(footprint, 1e-8)), 0.0, 4.0);
  vec3 c = textureLod(materials, (cell + f) * 0.25, lod).rgb;
  // An empty atlas reads black: fall back to a neutral mid grey.
  if (dot(c, vec3(1.0)) < 0.003) c = vec3(0.55);
  return to_linear(c);
}

vec3 sun_towards() { return length(light_dir) > 0.5 ? normalize(light_dir) : normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0)); }

// Rain wets; ice glazes, wet-dark and glossy with a pale cast; snow settles on tops.
bool wet() { return weather == 1 || weather == 3; }

// The sun's light at this fragment, the same for every colour shaded in it (the wall, the glass of
// its windows): its diffuse share past the shadow, and the specular highlight before gloss.
struct Sunlight {
  vec3 n;
  float nl;
  float highlight;
};
Sunlight sunlight(vec3 n) {
  vec3 l = sun_towards();
  float nl = max(dot(n, l), 0.0) * sun_shadow(v_world, n);  // shadow takes only the sun's share
  vec3 v = normalize(u_camera_position - v_world);
  return Sunlight(n, nl, pow(max(dot(n, normalize(l + v)), 0.0), 60.0));
}

// Sun and sky light on a surface of colour `albedo`; wet surfaces darken, snow settles on tops.
vec3 shade(vec3 albedo, Sunlight sun, float shine) {
  if (wet()) albedo *= 0.72;
  if (weather == 2) albedo = mix(albedo, vec3(0.86, 0.88, 0.92), smoothstep(0.55, 0.9, sun.n.y));
  if (weather == 3) albedo = mix(albedo, vec3(0.62, 0.70, 0.78), 0.3 * smoothstep(0.55, 0.9, sun.n.y));
  vec3 color = albedo * (u_ambient + u_sun_color * sun.nl);
  float gloss = wet() ? shine + 0.35 : shine;
  color += u_sun_color * gloss * sun.highlight * sun.nl;
  return color;
}

vec4 finish(vec3 color) {
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  return vec4(to_srgb(color), 1.0);
}

// Share of [x - w/2, x + w/2] that falls on the pulses [lo, hi] repeated every 1: the pattern box
// filtered over a pixel's footprint w, so edges are smooth and far walls settle to the mean.
float pulse_integral(float x, float lo, float hi) { return floor(x) * (hi - lo) + clamp(fract(x) - lo, 0.0, hi - lo); }
float pulses(float x, float w, float lo, float hi) {
  w = max(w, 1e-4);
  return (pulse_integral(x + 0.5 * w, lo, hi) - pulse_integral(x - 0.5 * w, lo, hi)) / w;
}

// A whole-number hash of a window bay and the house's seed: the same for every fragment of a window.
float window_hash(vec2 bay, float seed) {
  uvec2 q = uvec2(ivec2(bay) + 4096);
  uint h = q.x * 73856093u ^ q.y * 19349663u ^ uint(mod(abs(seed) * 65536.0, 16777216.0)) * 83492791u;
  h = (h ^ (h >> 16)) * 73244475u;
  h = (h ^ (h >> 16)) * 73244475u;
  h ^= h >> 16;
  return float(h & 16777215u) / 16777216.0;
}

const float LIT_SHARE = 0.55;  // windows lit after dark, on average

void main() {
  vec3 n = normalize(v_normal);
  if (dot(n, u_camera_position - v_world) < 0.0) n = -n;
  Sunlight sun = sunlight(n);
  if (n.y > 0.6) {
    frag_color = finish(shade(tile(9, v_world.xz / 4.0), sun, 0.0));
    return;
  }
  // uv: metres along the wall and above the floor; uv2.x: the house's seed. One fetch for the
  // wall, of brick or plaster.
  bool brick = mod(floor(abs(v_uv2.x)), 2.0) > 0.5;
  vec3 wall = shade(tile(brick ? 1 : 0, v_uv / (brick ? 3.0 : 4.0)), sun, 0.0);
  // Window bays of 3.2 x 3 m, a pane in each from the first floor up.
  vec2 bays = v_uv / vec2(3.2, 3.0);
  vec2 width = (abs(dFdx(bays)) + abs(dFdy(bays))) * 1.5;  // a box a little over a pixel wide
  float pane = pulses(bays.x, width.x, 0.28, 0.72) * pulses(bays.y, width.y, 0.32, 0.82) * step(0.0, floor(bays.y));
  // Some windows are lit after dark, which night_lights brings in; where a bay shrinks to a few
  // pixels its own choice gives way to the street's average, so far walls do not sparkle.
  float lit = step(0.45, window_hash(floor(bays), v_uv2.x));
  lit = mix(lit, LIT_SHARE, smoothstep(0.25, 0.6, max(width.x, width.y)));
  vec3 glass = shade(vec3(0.05, 0.07, 0.09), sun, 0.6) + vec3(1.0, 0.72, 0.38) * lit * night_lights;
  frag_color = finish(mix(wall, glass, pane));
}
