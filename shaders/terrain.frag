#version 300 es
// The core terrain and the outer ground: grass from the material atlas, sand by the water, bare concrete-grey rock on steep slopes.
// During an arrival ("arrival_view" with the aerial photo "aerial_map") the ground takes the photo's
// colour far off, so the edge of the streamed city seen from the air meets the aerial model around it.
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
uniform bool arrival_view;     // seen from the air in an arrival, with the photo bound
uniform sampler2D aerial_map;  // the aerial photo over (-10000, -20000) .. (14000, 12000)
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

vec4 finish(vec3 color) {
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  return vec4(to_srgb(color), 1.0);
}

vec3 ground_colour(vec3 n) {
  vec2 p = v_world.xz / 6.0;
  float level = atlas_level(p);
  vec3 c = tile(3, p, level);
  // Sand and rock are fetched only where they show.
  float shore = 1.0 - smoothstep(0.6, 2.2, v_world.y);
  if (shore > 0.0) c = mix(c, tile(7, p * 1.5, level + 0.5849625), shore);  // + log2(1.5)
  float steep = 1.0 - smoothstep(0.62, 0.82, n.y);
  if (steep > 0.0) c = mix(c, tile(6, p * 0.7, level - 0.5145732), steep);  // + log2(0.7)
  if (arrival_view) {
    vec3 photo = texture(aerial_map, (v_world.xz - vec2(-10000.0, -20000.0)) / vec2(24000.0, 32000.0)).rgb;
    // A photo texel that reads black (none there) leaves the ground as it is.
    if (dot(photo, vec3(1.0)) > 0.01) {
      c = mix(c, to_linear(photo), 0.8 * smoothstep(450.0, 1100.0, length(v_world - u_camera_position)));
    }
  }
  return c;
}

void main() {
  vec3 n = normalize(v_normal);
  if (n.y < 0.0) n = -n;
  frag_color = finish(shade(ground_colour(n), n, 0.0));
}
