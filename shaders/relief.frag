#version 300 es
// The map screen's chart, drawn over the relief raster's box (uv 0..1 over its texels, 25 m squares
// from (-10012.5, -20012.5)). Its inputs:
// - "terrain": the relief, one byte a texel: 0 for water, else 1 + 0.75 x the height in metres;
// - "coast_distance": 128 + d / 4, d the signed distance to the waterline in metres (inland positive);
// - "district_relief": the ground height at 10 m, coded as the relief;
// - "streets": the street ink at 10 m (255 carriageway, 160 kerb band, 90 path);
// - "aerial": the aerial photo, during an arrival only;
// - "overview_mode" (1 during an arrival), "flight_phase" (0 day, 1 sunset, 2 night), "focus" (the
//   world point at the canvas centre) and "extent" (the metres the canvas covers).
// The rasters other than the relief cover (-10000..14000, -20000..12000) by pixel areas. A raster
// not bound reads as a 1 x 1 white texture and is left out.
// Water lies where the coast distance is below zero (where the relief is 0 without it) and takes the
// map's deep ink, lighter in the shallows off the shore; land a pale paper tinted by
// the district's height, shaded by its slope under a light from the north-west, with a light sand
// band along the shore and the streets as pale lines that fade out as the view widens. In the
// arrival's overview the photo shows through and the whole chart is a shade darker, so that the
// routes, marks and labels drawn over it stay legible.
// World coordinates run to five digits of metres: high precision.
precision highp float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D terrain;
uniform sampler2D aerial;
uniform sampler2D coast_distance;
uniform sampler2D district_relief;
uniform sampler2D streets;
uniform float overview_mode;
uniform float flight_phase;
uniform vec2 focus;
uniform vec2 extent;
out vec4 frag_color;

const float METRE = 0.75 / 255.0;  // one metre of height in the relief bytes
const vec2 RELIEF_CORNER = vec2(-10012.5, -20012.5);
const vec2 RELIEF_SIZE = vec2(24025.0, 32025.0);
const vec2 RASTER_CORNER = vec2(-10000.0, -20000.0);
const vec2 RASTER_SIZE = vec2(24000.0, 32000.0);

bool bound(sampler2D s) { return textureSize(s, 0).x > 1; }

void main() {
  vec2 world = RELIEF_CORNER + v_uv * RELIEF_SIZE;
  vec2 uv = (world - RASTER_CORNER) / RASTER_SIZE;
  float overview = clamp(overview_mode, 0.0, 1.0);

  float h = texture(terrain, v_uv).r;
  float water = 1.0 - smoothstep(0.5 / 255.0, 1.5 / 255.0, h);
  // Two texels either side: the raster's whole-byte steps would stipple a narrower slope.
  vec2 texel = 2.0 / vec2(textureSize(terrain, 0));
  float east = texture(terrain, v_uv + vec2(texel.x, 0.0)).r - texture(terrain, v_uv - vec2(texel.x, 0.0)).r;
  float south = texture(terrain, v_uv + vec2(0.0, texel.y)).r - texture(terrain, v_uv - vec2(0.0, texel.y)).r;
  // Metres of fall over four texels (100 m) toward the south-east: a slope that falls that way faces
  // away from the light and darkens, one that rises brightens.
  float shade = clamp(-(east + south) / METRE * 0.004, -0.1, 0.1);

  // The district's finer height tints the land; without it the relief's.
  float ground = bound(district_relief) ? texture(district_relief, uv).r : h;
  float high = clamp((ground - 1.0 / 255.0) / METRE / 160.0, 0.0, 1.0);
  vec3 land = mix(vec3(0.86, 0.89, 0.82), vec3(0.76, 0.72, 0.62), high) * (1.0 - shade);

  // The shore: metres from the waterline, positive inland (far inland without the raster).
  float shore = bound(coast_distance) ? (texture(coast_distance, uv).r * 255.0 - 128.0) * 4.0 : 512.0;
  // Its interpolated zero is a smoother waterline than the relief's 25 m steps, a pixel soft.
  if (bound(coast_distance)) {
    float pixel = max(length(fwidth(world)), 0.5);
    water = 1.0 - smoothstep(-0.75 * pixel, 0.75 * pixel, shore);
  }
  land = mix(land, vec3(0.93, 0.90, 0.80), 0.6 * (1.0 - smoothstep(8.0, 48.0, shore)));
  vec3 deep = mix(vec3(0.10, 0.24, 0.34), vec3(0.05, 0.16, 0.24), overview);
  vec3 shallow = mix(vec3(0.22, 0.40, 0.50), vec3(0.12, 0.27, 0.36), overview);
  vec3 sea = mix(shallow, deep, smoothstep(0.0, 320.0, -shore));

  // Streets as pale lines, fading out once the canvas covers more than about 9 km.
  if (bound(streets)) {
    float span = max(extent.x, extent.y);
    float fade = span > 0.0 ? 1.0 - smoothstep(9000.0, 26000.0, span) : 1.0;
    // Close in, where the 10 m ink spreads over many pixels, the lines are lighter.
    float ink = texture(streets, uv).r;
    float pixel = length(fwidth(world));
    float line = clamp(ink * 1.4, 0.0, 1.0) * mix(0.5, 0.85, smoothstep(2.0, 8.0, pixel));
    land = mix(land, vec3(0.98, 0.97, 0.93), line * fade);
  }
  vec3 colour = mix(land, sea, water);

  // The arrival's overview: the photo through the chart, a shade darker toward the canvas's edges,
  // warmer at sunset and bluer at night.
  if (overview > 0.0) {
    if (bound(aerial)) colour = mix(colour, texture(aerial, uv).rgb, 0.55 * overview * (1.0 - 0.5 * water));
    colour *= 1.0 - 0.14 * overview;
    if (extent.x > 0.0 && extent.y > 0.0) {
      float edge = length((world - focus) / (0.5 * extent));
      colour *= 1.0 - 0.12 * overview * smoothstep(0.7, 1.5, edge);
    }
    float sunset = clamp(flight_phase, 0.0, 1.0) - clamp(flight_phase - 1.0, 0.0, 1.0);
    float night = clamp(flight_phase - 1.0, 0.0, 1.0);
    colour *= mix(vec3(1.0), vec3(1.0, 0.9, 0.8), sunset * overview);
    colour *= mix(vec3(1.0), vec3(0.62, 0.68, 0.85), night * overview);
  }
  frag_color = vec4(colour, v_color.a);
}
