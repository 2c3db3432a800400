#version 300 es
// Block details: sun and sky light on the vertex colour, foliage turned by the season, wet or
// snowy by the weather, and the warm lamp heads glowing at night.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_color;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform sampler2D materials;   // the district atlas (tile 0: plaster) for a little grain
uniform float lamps;           // 0 bright day .. 1 deep night
uniform int season;            // 0 summer, 1 spring, 2 autumn; missing = summer
uniform int weather;           // 0 dry, 1 rain, 2 snow, 3 ice
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

bool leafy(vec3 c) { return c.g > c.r * 1.08 && c.g > c.b * 1.12; }
// The lamp heads and bollard caps: a warm pale yellow.
bool lamp(vec3 c) { return c.r > 0.93 && c.g > 0.8 && c.b > 0.5 && c.b < 0.65; }

void main() {
  vec3 n = normalize(v_normal);
  vec3 c = v_color;
  if (leafy(c)) {
    if (season == 1) c = mix(c, vec3(0.55, 0.72, 0.34), 0.35);
    else if (season == 2) c = mix(c, vec3(0.72, 0.46, 0.18), 0.55);
  }
  vec3 albedo = to_linear(c);
  vec3 grain = texture(materials, fract(v_world.xz * 0.37) * 0.25).rgb;
  if (dot(grain, vec3(1.0)) > 0.003) albedo *= 0.9 + 0.2 * grain.g;
  bool wet = weather == 1 || weather == 3;
  if (wet) albedo *= 0.74;
  if (weather == 2) albedo = mix(albedo, vec3(0.86, 0.88, 0.92), smoothstep(0.55, 0.9, n.y));
  if (weather == 3) albedo = mix(albedo, vec3(0.62, 0.70, 0.78), 0.3 * smoothstep(0.55, 0.9, n.y));

  vec3 l = normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0));
  float nl = max(dot(n, l), 0.0);
  vec3 color = albedo * (u_ambient + u_sun_color * nl);
  vec3 v = normalize(u_camera_position - v_world);
  float gloss = wet ? 0.35 : 0.04;
  color += u_sun_color * gloss * pow(max(dot(n, normalize(l + v)), 0.0), 50.0) * nl;
  if (lamp(v_color)) color = mix(color, vec3(1.0, 0.78, 0.42) * 1.6, clamp(lamps, 0.0, 1.0));

  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
