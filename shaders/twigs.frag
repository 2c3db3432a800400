#version 300 es
// Twig clusters: the district's twig pictures, cut out by their alpha, in the leaf colour of the
// species told by the instance colour (black fir needles, green birch leaves, white broadleaf),
// turned by the season (0 summer, 1 spring, 2 autumn; missing means summer) and whitened under
// snow. Lit like the crowns, with light through the leaves against the sun.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec3 v_color;
flat in float v_seed;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform sampler2D cluster;     // 2 x 2 twig pictures with alpha
uniform int season;
uniform bool snow;
uniform vec3 sunlight;         // towards the sun
uniform float daylight;        // 0..1
uniform vec4 chase_camera;     // camera position, depth of the sightline to the player
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

void main() {
  vec4 pic = texture(cluster, v_uv);
  if (pic.a < 0.5) discard;
  if (chase_camera.w > 0.0 && length(v_world - chase_camera.xyz) < chase_camera.w) {
    if (fract(dot(gl_FragCoord.xy, vec2(0.5, 0.25))) < 0.75) discard;
  }
  bool fir = v_color.r < 0.5 && v_color.g < 0.5;
  bool birch = v_color.r < 0.5 && v_color.g > 0.5;
  // The picture's own shading, its hue replaced by the species' leaf colour.
  float shade = clamp(dot(pic.rgb, vec3(0.6, 1.2, 0.4)) * 1.1, 0.2, 1.3);
  vec3 leaf = fir ? vec3(0.05, 0.30, 0.24) : birch ? vec3(0.50, 0.66, 0.28) : vec3(0.38, 0.58, 0.30);
  bool stem = pic.r > pic.g;  // the brown twig under the leaves
  if (season == 1 && !fir) {
    leaf = mix(leaf, vec3(0.62, 0.84, 0.3), 0.75) * 1.15;
  } else if (season == 2 && !fir) {
    vec3 turn = birch ? vec3(0.90, 0.72, 0.20) : mix(vec3(0.88, 0.55, 0.12), vec3(0.70, 0.26, 0.08), v_seed);
    leaf = mix(leaf, turn, birch ? 0.9 : 0.6 + 0.35 * v_seed);
  } else if (season == 2) {
    leaf *= 0.9;
  }
  vec3 albedo = stem ? to_linear(pic.rgb) : to_linear(leaf) * shade;
  vec3 n = normalize(v_normal);
  if (snow) albedo = mix(albedo, vec3(0.85, 0.87, 0.91), smoothstep(0.2, 0.7, n.y) * 0.9);
  vec3 sun = length(sunlight) > 0.5 ? normalize(sunlight) : normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0));
  float wrap = max(dot(n, sun) * 0.6 + 0.4, 0.0);
  vec3 v = normalize(u_camera_position - v_world);
  float through = pow(max(dot(-v, sun), 0.0), 4.0) * clamp(daylight, 0.0, 1.0);
  vec3 color = albedo * (u_ambient + u_sun_color * wrap) + albedo * u_sun_color * through * 0.6;
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
