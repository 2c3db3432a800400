#version 300 es
// Meadow and roadside tufts: each kind of part in its colour for the season (0 summer, 1 spring,
// 2 autumn; missing means summer). Spring is fresh and bright, autumn turns the grass to straw and
// the shrubs to rust; flowers show in spring and summer. Snow covers what faces up and the flowers.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in float v_height;
flat in float v_seed;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform int season;
uniform bool snow;
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

vec3 by_season(vec3 summer, vec3 spring, vec3 autumn) {
  return season == 1 ? spring : season == 2 ? autumn : summer;
}

void main() {
  float kind = v_uv.x;
  vec3 c;
  bool petal = false;
  if (kind < -4.5) {
    // Roadside flowers: white, yellow or blue by the tuft, faded in autumn.
    petal = true;
    c = v_seed < 0.4 ? vec3(0.95, 0.94, 0.88) : v_seed < 0.7 ? vec3(0.96, 0.8, 0.22) : vec3(0.46, 0.58, 0.94);
    if (season == 2) c = mix(c, vec3(0.55, 0.42, 0.25), 0.75);
  } else if (kind < -3.5) {
    // Roadside blades: v_uv.y runs from the root (0) to the tip (1); a coarser, taller grass than
    // the meadow's, darker at the foot.
    float t = v_uv.y;
    vec3 summer = mix(vec3(0.17, 0.31, 0.11), vec3(0.5, 0.66, 0.28), t);
    vec3 spring = mix(vec3(0.2, 0.4, 0.12), vec3(0.6, 0.8, 0.32), t);
    vec3 autumn = mix(vec3(0.38, 0.32, 0.15), vec3(0.82, 0.7, 0.42), t);
    c = by_season(summer, spring, autumn);
  } else if (kind > 0.75) {
    // Petals: five colours by the blade.
    petal = true;
    int k = int(floor(v_uv.y * 5.0 + 0.5));
    c = k == 0 ? vec3(0.95, 0.95, 0.9) : k == 1 ? vec3(0.97, 0.82, 0.2) : k == 2 ? vec3(0.62, 0.42, 0.85)
      : k == 3 ? vec3(0.93, 0.5, 0.62) : vec3(0.45, 0.6, 0.95);
    if (season == 2) c = mix(c, vec3(0.55, 0.42, 0.25), 0.75);  // faded heads
  } else if (kind > 0.25) {
    c = by_season(vec3(0.28, 0.52, 0.2), vec3(0.4, 0.68, 0.24), vec3(0.6, 0.5, 0.22));  // stalk leaves
  } else if (kind > -0.5) {
    // Blades: darker at the foot, lighter at the tip.
    float t = clamp(v_height / 0.42, 0.0, 1.0);
    vec3 summer = mix(vec3(0.2, 0.36, 0.13), vec3(0.46, 0.64, 0.27), t);
    vec3 spring = mix(vec3(0.24, 0.46, 0.14), vec3(0.58, 0.8, 0.3), t);
    vec3 autumn = mix(vec3(0.42, 0.36, 0.17), vec3(0.78, 0.67, 0.38), t);
    c = by_season(summer, spring, autumn);
  } else if (kind > -1.5) {
    // Small mounds: low moss-grey humps.
    c = mix(vec3(0.3, 0.36, 0.22), vec3(0.45, 0.5, 0.34), v_uv.y);
    if (season == 2) c = mix(c, vec3(0.45, 0.38, 0.24), 0.5);
  } else if (kind > -2.5) {
    // Shrub bodies: dense leaves, dark below.
    vec3 summer = vec3(0.16, 0.34, 0.14), spring = vec3(0.26, 0.48, 0.17), autumn = vec3(0.55, 0.25, 0.1);
    c = by_season(summer, spring, autumn) * (0.6 + 0.5 * v_uv.y);
  } else {
    // Shrub fronds: from the dark root to a light tip.
    vec3 summer = mix(vec3(0.13, 0.3, 0.12), vec3(0.36, 0.58, 0.24), v_uv.y);
    vec3 spring = mix(vec3(0.2, 0.42, 0.14), vec3(0.52, 0.76, 0.3), v_uv.y);
    vec3 autumn = mix(vec3(0.45, 0.2, 0.08), vec3(0.82, 0.46, 0.14), v_uv.y);
    c = by_season(summer, spring, autumn);
  }
  c *= 0.9 + 0.2 * v_seed;
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  if (n.y < 0.0) n = -n;  // thin sheets: lit from the side that faces the sky
  vec3 albedo = to_linear(c);
  if (snow) {
    if (petal) discard;
    // Mounds and shrubs by how much they face up; blades all over, roadside tips more than roots.
    float cover = kind < -3.5 ? 0.45 + 0.4 * v_uv.y : kind < -0.5 ? smoothstep(0.2, 0.7, n.y) : 0.7;
    albedo = mix(albedo, vec3(0.84, 0.86, 0.9), cover);
  }
  float nl = max(dot(n, normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0))), 0.0);
  vec3 color = albedo * (u_ambient + u_sun_color * (0.35 + 0.65 * nl));
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
