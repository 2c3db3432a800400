#version 300 es
// Dune grass and shore pines in their vertex colours (sRGB). The grass follows the season (0
// summer, 1 spring fresher, 2 autumn straw; missing means summer); the pines ("conifer") keep their
// green and take a needle grain from the material atlas's grass tile instead.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in float v_height;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform int season;
uniform bool conifer;
uniform sampler2D grain;       // the material atlas (pines only): tile 3 grass
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  if (dot(n, v) < 0.0) n = -n;
  vec3 srgb = v_color.rgb;
  if (conifer) {
    vec2 f = fract(v_world.xz * 1.7 + v_world.y) * 0.94 + 0.03;
    float g = texture(grain, (vec2(3.0, 0.0) + f) * 0.25).g;
    if (g > 0.001) srgb *= 0.8 + 0.4 * g;
  } else {
    float leafy = smoothstep(0.02, 0.12, srgb.g - srgb.b);
    if (season == 1) srgb = mix(srgb, srgb * vec3(0.92, 1.12, 0.85), leafy);
    if (season == 2) srgb = mix(srgb, vec3(0.80, 0.66, 0.40) * (0.55 + srgb.g), 0.65 * leafy);
  }
  vec3 base = to_linear(srgb);
  // Light passes through thin blades and needles: the back faces are not fully dark.
  float nl = max(dot(n, u_sun_direction), 0.0);
  float through = 0.25 * max(dot(-n, u_sun_direction), 0.0);
  vec3 color = base * (u_ambient + u_sun_color * (nl + through));
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
