#version 300 es
// Aerial houses. Second UV x of 8 or more marks a roof (1024 more a hipped one): its first UV is
// the vertex's place in the roof's box from the middle, the tag's x less 8 the box's half length,
// its y's whole part the half width in quarter metres and its fraction the seed. Walls carry (seed,
// half the edge length) and first UV (along the wall from its middle, down from the wall top).
// Flat roofs get a parapet and roof boxes, hipped roofs tiles or tin by the seed, walls plaster in
// a few tones with rows of windows.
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
uniform sampler2D materials;   // the district's material atlas, for grain
uniform int flight_phase;      // 0 dawn, 1 day, 2 sunset, 3 night
#include <sun_shadow>
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

vec3 roof_colour(float seed, bool hipped) {
  if (hipped) {
    if (seed < 0.45) return vec3(0.56, 0.27, 0.19);  // clay tiles
    if (seed < 0.7) return vec3(0.36, 0.22, 0.17);   // dark tiles
    if (seed < 0.85) return vec3(0.30, 0.42, 0.36);  // green tin
    return vec3(0.52, 0.54, 0.56);                   // grey tin
  }
  if (seed < 0.5) return vec3(0.38, 0.38, 0.40);  // bitumen
  if (seed < 0.8) return vec3(0.55, 0.54, 0.52);  // concrete
  return vec3(0.46, 0.44, 0.42);
}

vec3 wall_colour(float seed) {
  if (seed < 0.25) return vec3(0.86, 0.82, 0.72);
  if (seed < 0.5) return vec3(0.78, 0.70, 0.58);
  if (seed < 0.7) return vec3(0.70, 0.72, 0.74);
  if (seed < 0.85) return vec3(0.82, 0.66, 0.52);
  return vec3(0.64, 0.46, 0.36);
}

void main() {
  vec3 l = normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0));
  vec3 n;
  vec3 albedo;
  float shine = 0.03;
  if (v_uv2.x >= 7.5) {
    bool hipped = v_uv2.x >= 1023.5;
    vec2 half_size = vec2(v_uv2.x - 8.0 - (hipped ? 1024.0 : 0.0), floor(v_uv2.y) / 4.0);
    float seed = clamp(fract(v_uv2.y) / 0.999, 0.0, 1.0);
    // The face's own slope (roof vertices all face up).
    n = normalize(cross(dFdx(v_world), dFdy(v_world)));
    if (n.y < 0.0) n = -n;
    vec3 c = roof_colour(seed, hipped);
    if (hipped) {
      // Rows of tiles down the slope.
      c *= 0.9 + 0.1 * step(0.5, fract(v_world.y * 3.0));
    } else {
      vec2 edge = half_size - abs(v_uv);
      if (min(edge.x, edge.y) < 0.45) c = vec3(0.64, 0.62, 0.58);  // parapet
      // A roof box or two on the larger roofs.
      vec2 box = abs(v_uv - vec2(half_size.x * 0.35 * (seed - 0.5), 0.0)) - vec2(1.4, 1.1);
      if (half_size.x > 6.0 && max(box.x, box.y) < 0.0) c = vec3(0.70, 0.70, 0.68);
    }
    vec3 g = texture(materials, fract(v_world.xz * 0.25) * 0.25 + vec2(0.25, 0.5)).rgb;
    if (dot(g, vec3(1.0)) > 0.01) c *= 0.9 + 0.2 * g.g;
    albedo = to_linear(c);
  } else {
    n = normalize(v_normal);
    float seed = v_uv2.x;
    vec3 c = wall_colour(fract(seed * 7.31));
    // Storeys of 3 m down from the wall top, windows every 3.2 m along it.
    float down = v_uv.y;
    vec2 cell = vec2(fract(v_uv.x / 3.2), fract((down - 0.9) / 3.0));
    bool window = down > 0.9 && cell.x > 0.28 && cell.x < 0.72 && cell.y > 0.25 && cell.y < 0.75 && v_uv2.y > 1.6;
    if (window) {
      c = vec3(0.16, 0.22, 0.30);
      shine = 0.3;
      if (flight_phase == 3 && fract(sin(dot(floor(vec2(v_uv.x / 3.2, down / 3.0)) + seed * 13.0, vec2(12.9898, 78.233))) * 43758.5453) > 0.55) {
        c = vec3(1.0, 0.82, 0.5);
      }
    }
    albedo = to_linear(c);
  }
  float nl = max(dot(n, l), 0.0) * sun_shadow(v_world, n);
  vec3 color = albedo * (u_ambient + u_sun_color * nl);
  vec3 v = normalize(u_camera_position - v_world);
  color += u_sun_color * shine * pow(max(dot(n, normalize(l + v)), 0.0), 40.0) * nl;
  if (flight_phase == 0) color *= vec3(1.0, 0.86, 0.8);
  if (flight_phase == 2) color *= vec3(1.05, 0.78, 0.62);
  if (flight_phase == 3) color = color * vec3(0.22, 0.26, 0.42) + (albedo.r > 0.9 ? albedo : vec3(0.0));
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
