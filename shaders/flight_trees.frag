#version 300 es
// Aerial trees: foliage tinted by the instance's red channel (0.18 .. 0.86) and shaded a little per
// lobe, brown trunks, and the ground shadow drawn as a screen-door half tone.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in float v_part;
in float v_tint;
in float v_height;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform sampler2D leaves;      // the district's material atlas, for grain
uniform int flight_phase;      // 0 dawn, 1 day, 2 sunset, 3 night
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

void main() {
  if (v_part > 5.5) {
    // Half the pixels of the shadow: the ground shows through the rest.
    if (mod(floor(gl_FragCoord.x) + floor(gl_FragCoord.y), 2.0) < 1.0) discard;
    frag_color = vec4(0.08, 0.10, 0.07, 1.0);
    return;
  }
  vec3 n = normalize(v_normal);
  vec3 l = normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0));
  vec3 albedo;
  float light;
  if (v_part < -1.0) {
    albedo = to_linear(vec3(0.33, 0.25, 0.18));
    light = max(dot(n, l), 0.0);
  } else {
    vec3 c = mix(vec3(0.13, 0.25, 0.09), vec3(0.36, 0.47, 0.17), v_tint);
    c *= 0.92 + 0.04 * v_part;
    vec3 g = texture(leaves, fract(v_world.xz * 0.19) * 0.25 + vec2(0.75, 0.0)).rgb;
    if (dot(g, vec3(1.0)) > 0.01) c *= 0.85 + 0.3 * g.g;
    albedo = to_linear(c) * (0.75 + 0.25 * v_height);
    // Light wraps around a leafy crown.
    light = clamp(0.35 + 0.65 * dot(n, l), 0.0, 1.0);
  }
  vec3 color = albedo * (u_ambient + u_sun_color * light);
  if (flight_phase == 0) color *= vec3(1.0, 0.86, 0.8);
  if (flight_phase == 2) color *= vec3(1.05, 0.78, 0.62);
  if (flight_phase == 3) color *= vec3(0.22, 0.26, 0.42);
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
