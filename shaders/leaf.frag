#version 300 es
// Tree crowns: the species' crown colour (a white crown is a birch's light green) mottled by the
// leafy tile of the district atlas, turned by the season (0 summer, 1 spring, 2 autumn; missing
// means summer) and whitened on top under snow. Leaves let light through: a crown seen against
// the sun glows by the daylight. Crowns between the chase camera and the player thin out.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_local;
in vec3 v_color;
flat in float v_seed;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform sampler2D boughs;      // the district's material atlas, 4 x 4 tiles; tile 3 is leafy green
uniform int season;
uniform bool snow;
uniform vec3 sunlight;         // towards the sun
uniform float daylight;        // 0..1
uniform vec4 chase_camera;     // camera position, depth of the sightline to the player
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

// The colour of a crown of sRGB colour `c` in the season; `seed` varies it from tree to tree.
vec3 season_leaf(vec3 c, float seed) {
  bool birch = dot(c, vec3(1.0)) > 2.4;
  bool fir = c.r < 0.1;
  vec3 leaf = birch ? vec3(0.47, 0.62, 0.26) : c;
  if (season == 1 && !fir) {
    // Spring: young leaves, light and yellow-green.
    leaf = mix(leaf, vec3(0.62, 0.84, 0.3), 0.75) * 1.15;
  } else if (season == 2 && !fir) {
    // Autumn: birches turn gold, the others yellow to orange and rust.
    vec3 turn = birch ? vec3(0.86, 0.68, 0.18)
                      : mix(vec3(0.84, 0.52, 0.12), vec3(0.66, 0.24, 0.08), seed);
    leaf = mix(leaf, turn, birch ? 0.9 : 0.55 + 0.4 * seed);
  } else if (season == 2) {
    leaf *= 0.9;  // firs only darken a little
  }
  return to_linear(leaf);
}

vec3 atlas_tile(int t, vec2 p) {
  vec2 cell = vec2(float(t - 4 * (t / 4)), float(t / 4));
  vec3 c = texture(boughs, (cell + fract(p) * 0.94 + 0.03) * 0.25).rgb;
  return dot(c, vec3(1.0)) < 0.003 ? vec3(0.5) : c;  // no atlas: no mottling
}

void main() {
  vec3 toward = v_world - chase_camera.xyz;
  float near = length(toward);
  if (chase_camera.w > 0.0 && near < chase_camera.w) {
    // Dithered away inside the sightline, so the player stays in view.
    if (fract(dot(gl_FragCoord.xy, vec2(0.5, 0.25))) < 0.75) discard;
  }
  vec3 n = normalize(v_normal);
  vec3 albedo = season_leaf(v_color, v_seed);
  float mottle = dot(atlas_tile(3, v_world.xz * 0.7 + v_world.y * 0.3), vec3(0.333));
  albedo *= 0.55 + 0.9 * mottle;
  if (season == 1 && v_color.r > 0.1 && dot(v_color, vec3(1.0)) < 2.4) {
    // Broadleaf and columnar trees blossom in spring: pale pink flecks over the young leaves.
    float fleck = step(0.7, fract(sin(dot(floor(v_local * 23.0), vec3(12.9898, 78.233, 37.719)) + v_seed) * 43758.5453));
    albedo = mix(albedo, vec3(1.0, 0.8, 0.86), fleck * (0.6 + 0.3 * v_seed));
  }
  // Deeper inside the crown, darker.
  albedo *= 0.7 + 0.3 * clamp(0.5 + v_local.y, 0.0, 1.0);
  if (snow) albedo = mix(albedo, vec3(0.85, 0.87, 0.91), smoothstep(0.3, 0.75, n.y) * 0.9);
  vec3 sun = length(sunlight) > 0.5 ? normalize(sunlight) : normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0));
  float wrap = max(dot(n, sun) * 0.6 + 0.4, 0.0);
  vec3 v = normalize(u_camera_position - v_world);
  float through = pow(max(dot(-v, sun), 0.0), 4.0) * clamp(daylight, 0.0, 1.0);
  vec3 color = albedo * (u_ambient + u_sun_color * wrap) + albedo * u_sun_color * through * 0.5;
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
