#version 300 es
// Roads and the bridge deck lanes: asphalt from the material atlas, a dashed centre line, grey kerbs beyond the carriageway, the route guidance ahead; rain gives them a sheen.
// Seen from the air in an arrival ("arrival_view") they show neither guidance nor lamp pools.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec2 v_uv2;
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
uniform vec3 lamps[8];         // the nearest street lamp heads; unused places lie 1000 m below
uniform vec4 beacon;           // route guidance: x, z of the next route point, x, z of the unit way
                               // to it (zero at the route's end); all zero for none
uniform bool arrival_view;     // seen from the air in an arrival
#include <sun_shadow>
out vec4 frag_color;

// Gamma 2 in and out: close enough to sRGB for these surfaces, and far cheaper per fragment.
vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

// The atlas level of detail for a tile repeated every metre of `p`, from the unbroken coordinate
// (fract would break it at every repeat); not yet kept to the tile's levels. The tiles of one
// fragment repeat at fixed multiples of one coordinate, so their levels follow from this one by
// adding log2 of the multiple.
float atlas_level(vec2 p) {
  vec2 texels = p * 64.0;
  float footprint = max(dot(dFdx(texels), dFdx(texels)), dot(dFdy(texels), dFdy(texels)));
  return 0.5 * log2(max(footprint, 1e-8));
}

// One tile of the material atlas, repeated every metre of `p`, in linear colour, at the level
// `level` (kept to the levels where a tile still holds its own texels).
vec3 tile(int t, vec2 p, float level) {
  vec2 cell = vec2(float(t - 4 * (t / 4)), float(t / 4));
  vec2 f = fract(p) * 0.94 + 0.03;  // stay off the neighbouring tiles' edges
  vec3 c = textureLod(materials, (cell + f) * 0.25, clamp(level, 0.0, 4.0)).rgb;
  // An empty atlas reads black: fall back to a neutral mid grey.
  if (dot(c, vec3(1.0)) < 0.003) c = vec3(0.55);
  return to_linear(c);
}

vec3 sun_towards() { return length(light_dir) > 0.5 ? normalize(light_dir) : normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0)); }

// Rain wets; ice glazes, wet-dark and glossy with a pale cast; snow settles on tops.
bool wet() { return weather == 1 || weather == 3; }

// Sun and sky light on a surface of colour `albedo`; wet surfaces darken, snow settles on tops.
vec3 shade(vec3 albedo, vec3 n, float shine) {
  if (wet()) albedo *= 0.72;
  if (weather == 2) albedo = mix(albedo, vec3(0.86, 0.88, 0.92), smoothstep(0.55, 0.9, n.y));
  if (weather == 3) albedo = mix(albedo, vec3(0.62, 0.70, 0.78), 0.3 * smoothstep(0.55, 0.9, n.y));
  vec3 l = sun_towards();
  float nl = max(dot(n, l), 0.0) * sun_shadow(v_world, n);  // shadow takes only the sun's share
  vec3 color = albedo * (u_ambient + u_sun_color * nl);
  vec3 v = normalize(u_camera_position - v_world);
  float gloss = wet() ? shine + 0.35 : shine;
  color += u_sun_color * gloss * pow(max(dot(n, normalize(l + v)), 0.0), 60.0) * nl;
  return color;
}

// The pools of light that the nearest street lamps throw on the road after dusk: the light of a
// head h metres up falls off as (h^2 / (h^2 + r^2))^1.5 with the distance r along the ground.
vec3 lamp_patches(vec3 albedo) {
  float level = smoothstep(0.39, 0.98, night_lights);
  if (level <= 0.0) return vec3(0.0);
  float sum = 0.0;
  for (int i = 0; i < 8; ++i) {
    vec3 d = lamps[i] - v_world;
    if (lamps[i].y < -500.0 || d.y < 0.5 || d.y > 40.0) continue;
    float h2 = d.y * d.y;
    float fall = h2 / (h2 + dot(d.xz, d.xz));
    sum += fall * sqrt(fall);
  }
  vec3 warm = vec3(1.0, 0.74, 0.45);
  float sheen = wet() ? 1.35 : 1.0;
  return albedo * warm * min(sum, 1.6) * level * 2.2 * sheen;
}

vec4 finish(vec3 color) {
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  return vec4(to_srgb(color), 1.0);
}

// Share of [x - w/2, x + w/2] that falls on the pulses [lo, hi] repeated every 1.
float pulse_integral(float x, float lo, float hi) { return floor(x) * (hi - lo) + clamp(fract(x) - lo, 0.0, hi - lo); }
float pulses(float x, float w, float lo, float hi) {
  w = max(w, 1e-4);
  return (pulse_integral(x + 0.5 * w, lo, hi) - pulse_integral(x - 0.5 * w, lo, hi)) / w;
}

// The route on the road ahead: chevrons in the minimap's route ink along the last 60 m before the
// next route point, pointing the way, and a ring round the point itself (alone at the route's end).
vec3 guidance(vec3 color) {
  if (dot(beacon, beacon) <= 0.0) return color;
  vec2 p = v_world.xz - beacon.xy;
  float ring = abs(length(p) - 3.2);
  float glow = 1.0 - smoothstep(0.2, 0.55, ring);
  vec2 d = beacon.zw;
  if (dot(d, d) > 0.25) {
    float along = dot(p, d);  // negative before the point
    float across = abs(dot(p, vec2(-d.y, d.x)));
    float v = fract((along + 1.1 * across) / 6.0);  // a V every 6 m, its tip ahead
    float edge = max(fwidth(v), 0.02);
    float band = smoothstep(0.0, edge, v) * (1.0 - smoothstep(0.15 - edge, 0.15, v));
    float stretch = smoothstep(-60.0, -44.0, along) * (1.0 - smoothstep(-5.0, -3.5, along));
    glow = max(glow, band * stretch * (1.0 - smoothstep(1.0, 1.25, across)));
  }
  return mix(color, vec3(0.17, 0.90, 0.72), 0.5 * glow);
}

void main() {
  vec3 n = normalize(v_normal);
  if (n.y < 0.0) n = -n;
  // uv.x: lane offset (0 the centre, +-1 the carriageway's edges); uv.y: metres along the street.
  // Both the kerb's edge and the dashed centre line are box filtered over the pixel: smooth up
  // close, fading to their mean far off.
  float u = abs(v_uv.x);
  float wu = max(abs(dFdx(v_uv.x)) + abs(dFdy(v_uv.x)), 1e-4) * 1.5;  // a box a little over a pixel wide
  float dash = v_uv.y / 9.0;
  float wd = (abs(dFdx(dash)) + abs(dFdy(dash))) * 1.5;
  float kerb = clamp((u - 1.0) / wu + 0.5, 0.0, 1.0);
  float across = (clamp(v_uv.x + 0.5 * wu, -0.02, 0.02) - clamp(v_uv.x - 0.5 * wu, -0.02, 0.02)) / wu;
  float line = across * pulses(dash, wd, 0.0, 0.34);
  float level = atlas_level(v_world.xz / 5.0);
  vec3 albedo = tile(2, v_world.xz / 5.0, level);
  albedo = mix(albedo, vec3(0.78, 0.78, 0.74), line);              // the centre line
  if (kerb > 0.0) albedo = mix(albedo, tile(6, v_world.xz / 3.0, level + 0.7369656), kerb);  // kerb and pavement edge; + log2(5 / 3)
  vec3 lit = shade(albedo, n, 0.04);
  frag_color = finish(arrival_view ? lit : guidance(lit + lamp_patches(albedo)));
}
