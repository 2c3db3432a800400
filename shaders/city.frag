#version 300 es
// Paths (kind 3), plaza paving (kind 5) and lane markings (kind 6). Seen from the air in an arrival
// ("arrival_view", kind 5) the paving fades to its mean colour with distance instead of shimmering,
// lit like the aerial model's ground by its time of day ("flight_phase").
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
uniform bool arrival_view;     // seen from the air in an arrival
uniform int flight_phase;      // the aerial model's time of day: 0 dawn, 1 day, 2 sunset, 3 night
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

uniform int kind;

void main() {
  vec3 n = normalize(v_normal);
  if (n.y < 0.0) n = -n;
  vec3 albedo;
  if (kind == 6) {
    albedo = vec3(0.82, 0.82, 0.78);
  } else if (kind == 5) {
    albedo = tile(4, v_world.xz / 2.0) * 1.1;
    if (arrival_view) {
      vec3 mean = to_linear(textureLod(materials, vec2(0.5, 1.5) * 0.25, 6.0).rgb) * 1.1;
      albedo = mix(albedo, mean, smoothstep(120.0, 420.0, length(v_world - u_camera_position)));
      if (flight_phase == 0) albedo *= vec3(1.0, 0.86, 0.8);
      if (flight_phase == 2) albedo *= vec3(1.05, 0.78, 0.62);
      if (flight_phase == 3) albedo *= vec3(0.22, 0.26, 0.42);
    }
  } else {
    albedo = tile(4, v_world.xz / 2.5);
  }
  frag_color = finish(shade(albedo, n, 0.0));
}
