#version 300 es
// The aerial ground: the tile covers where they are loaded (through the lookup "flight_table" into
// the layers of "flight_zones"), the aerial photo and the street raster beyond them, the sea by its
// distance from the shore, all shaded by the relief's own slopes. With "lane" it draws the road
// strips instead: asphalt with kerbs and a dashed centre line, none over the water (the bridges'
// decks carry their own lanes).
//
// Cover channels: red 255 roadway, 170 built ground; green 104 wood; blue 200 water; alpha 255 on
// solid ground (roads, houses, water), low on open ground. Path ink ("path_ink", where "has_paths"):
// 255 roadway, 128 footways and paths, drawn over the cover.
precision highp float;
precision highp sampler2DArray;
in vec3 v_world;
in vec2 v_uv;
in vec2 v_uv2;
in float v_relief;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform sampler2D terrain;
uniform sampler2D photo;            // the aerial photo over the relief's extent
uniform sampler2D streets;          // 2400 x 3200: 255 roadway, 160 kerb band, 90 path
uniform sampler2D coast_distance;   // 1536 x 2048: 128 + d / 4, d metres from the shore, inland positive
uniform sampler2D grain;            // the district's material atlas
uniform sampler2D flight_table;     // 30 x 40: 0 no cover, k cover in layer k - 1
uniform sampler2DArray flight_zones;
uniform sampler2DArray path_ink;    // 402 x 402 a tile, 2 m a pixel from 2 m before its corner, in the cover's layer
uniform bool has_paths;
uniform bool lane;
uniform int flight_phase;  // 0 dawn, 1 day, 2 sunset, 3 night
#include <sun_shadow>
out vec4 frag_color;

const vec2 ORIGIN = vec2(-10000.0, -20000.0);
const vec2 EXTENT = vec2(24000.0, 32000.0);
const float STEP = 3.90625;  // metres a cover pixel

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

float relief(vec2 xz) {
  vec2 at = ((xz - ORIGIN) / 25.0 + 0.5) / vec2(961.0, 1281.0);
  return max(0.0, (255.0 * textureLod(terrain, at, 0.0).r - 1.0) / 0.75);
}

// The tile's cover at a ground point, alpha 0 where none is loaded.
vec4 cover(vec2 xz) {
  vec2 cell = floor((xz - ORIGIN) / 800.0);
  if (cell.x < 0.0 || cell.y < 0.0 || cell.x > 29.0 || cell.y > 39.0) return vec4(0.0);
  float k = floor(texelFetch(flight_table, ivec2(cell), 0).r * 255.0 + 0.5);
  if (k < 1.0) return vec4(0.0);
  vec2 phase = mod(4.0 * cell, 5.0) * 0.2;
  vec2 corner = ORIGIN + 800.0 * cell;
  vec2 px = (xz - corner) / STEP + 0.5 + phase;  // pixel whose centre is here
  return vec4(texture(flight_zones, vec3((px + 0.5) / 208.0, k - 1.0)).rgb, 1.0);
}

// The tile's path ink at a ground point, 0 where none is loaded.
float ink(vec2 xz) {
  if (!has_paths) return 0.0;
  vec2 cell = floor((xz - ORIGIN) / 800.0);
  if (cell.x < 0.0 || cell.y < 0.0 || cell.x > 29.0 || cell.y > 39.0) return 0.0;
  float k = floor(texelFetch(flight_table, ivec2(cell), 0).r * 255.0 + 0.5);
  if (k < 1.0) return 0.0;
  vec2 corner = ORIGIN + 800.0 * cell;
  return texture(path_ink, vec3(((xz - corner) / 2.0 + 1.0) / 402.0, k - 1.0)).r;
}

vec3 phase_light(vec3 c) {
  if (flight_phase == 0) return c * vec3(1.0, 0.86, 0.8);
  if (flight_phase == 2) return c * vec3(1.05, 0.78, 0.62);
  if (flight_phase == 3) return c * vec3(0.22, 0.26, 0.42);
  return c;
}

vec3 lit(vec3 albedo, vec3 n) {
  vec3 l = normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0));
  float nl = max(dot(n, l), 0.0) * sun_shadow(v_world, n);
  return phase_light(albedo * (u_ambient + u_sun_color * nl));
}

vec4 finish(vec3 color) {
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  return vec4(to_srgb(color), 1.0);
}

vec3 sea(vec2 xz) {
  float d = (texture(coast_distance, (xz - ORIGIN) / EXTENT).r * 255.0 - 128.0) * 4.0;
  float deep = clamp(-d / 500.0, 0.0, 1.0);
  vec3 c = mix(vec3(0.16, 0.38, 0.46), vec3(0.05, 0.17, 0.30), deep);
  // A little swell in the light.
  float ripple = sin(xz.x * 0.07 + xz.y * 0.05) * sin(xz.y * 0.09 - xz.x * 0.03);
  return to_linear(c) * (0.95 + 0.08 * ripple);
}

void draw_lane() {
  if (v_relief < 0.15) discard;  // the deck lanes draw the bridges
  float across = abs(v_uv.x);
  float half_width = v_uv2.x;
  vec3 c = vec3(0.30, 0.31, 0.33);
  if (across > 1.0 - 0.9 / max(half_width, 0.9)) c = vec3(0.62, 0.61, 0.58);  // kerb
  if (half_width > 5.0 && across < 0.12 / half_width * 2.0 && fract(v_uv.y / 12.0) < 0.5) c = vec3(0.86, 0.85, 0.78);
  frag_color = finish(lit(to_linear(c), vec3(0.0, 1.0, 0.0)));
}

void main() {
  if (lane) {
    draw_lane();
    return;
  }
  vec2 xz = v_world.xz;
  // The relief's own slope, over a sample either way.
  float e = 12.5;
  vec3 n = normalize(vec3(relief(xz - vec2(e, 0.0)) - relief(xz + vec2(e, 0.0)), 2.0 * e,
                          relief(xz - vec2(0.0, e)) - relief(xz + vec2(0.0, e))));
  if (v_relief < 0.1) {
    frag_color = finish(lit(sea(xz), vec3(0.0, 1.0, 0.0)) * 1.1);
    return;
  }
  vec2 at = (xz - ORIGIN) / EXTENT;
  vec3 base = texture(photo, at).rgb;
  if (dot(base, vec3(1.0)) < 0.01) base = mix(vec3(0.36, 0.44, 0.24), vec3(0.52, 0.50, 0.42), smoothstep(30.0, 160.0, v_relief));
  float road = texture(streets, at).r;
  base = mix(base, vec3(0.34, 0.34, 0.35), smoothstep(0.55, 0.9, road));
  vec3 albedo = to_linear(base);
  vec4 c = cover(xz);
  if (c.a > 0.0) {
    vec3 open = mix(vec3(0.34, 0.46, 0.20), vec3(0.44, 0.50, 0.28), texture(grain, fract(xz / 41.0) * 0.25 + vec2(0.75, 0.0)).g);
    vec3 ground = open;
    ground = mix(ground, vec3(0.16, 0.30, 0.12), smoothstep(0.3, 0.4, c.g));   // wood
    ground = mix(ground, vec3(0.56, 0.53, 0.49), smoothstep(0.55, 0.7, c.r));  // built ground
    ground = mix(ground, vec3(0.33, 0.33, 0.34), smoothstep(0.85, 0.95, c.r));  // roadway
    ground = mix(ground, vec3(0.20, 0.40, 0.48), smoothstep(0.6, 0.75, c.b));  // water margins
    albedo = mix(albedo, to_linear(ground), 0.85);
    float paths = ink(xz);
    albedo = mix(albedo, to_linear(vec3(0.66, 0.63, 0.57)), 0.8 * smoothstep(0.3, 0.45, paths) * (1.0 - smoothstep(0.7, 0.9, paths)));
    albedo = mix(albedo, to_linear(vec3(0.31, 0.31, 0.33)), 0.9 * smoothstep(0.8, 0.95, paths));
  }
  // The shore: sand where the land meets the sea.
  albedo = mix(to_linear(vec3(0.70, 0.64, 0.50)), albedo, smoothstep(0.1, 2.2, v_relief));
  frag_color = finish(lit(albedo, n));
}
