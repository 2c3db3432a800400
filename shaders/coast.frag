#version 300 es
// Entrance fronts, balconies and the shore places' models in their vertex colours (sRGB); with
// "yard" the paving of the parking yards, whose flat faces show a faint slab joint pattern in world
// space. Rain darkens, snow settles.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec4 u_fog;
uniform bool yard;
uniform int weather;  // 0 dry, 1 rain, 2 snow, 3 ice
out vec4 frag_color;

vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  if (dot(n, v) < 0.0) n = -n;
  vec3 base = to_linear(v_color.rgb);
  if (yard && n.y > 0.9) {
    // 0.6 m slabs with thin joints, fading out with distance so they never shimmer.
    vec2 cell = fract(v_world.xz / 0.6);
    vec2 edge = min(cell, 1.0 - cell);
    float joint = 1.0 - smoothstep(0.0, 0.03, min(edge.x, edge.y));
    float fade = 1.0 - smoothstep(15.0, 40.0, length(v_world - u_camera_position));
    base *= 1.0 - 0.18 * joint * fade;
  }
  bool wet = weather == 1 || weather == 3;
  if (wet) base *= 0.72;
  if (weather == 2) base = mix(base, vec3(0.86, 0.88, 0.92), smoothstep(0.6, 0.9, n.y));
  float nl = max(dot(n, u_sun_direction), 0.0);
  vec3 color = base * (u_ambient + u_sun_color * nl);
  if (wet) {
    vec3 h = normalize(u_sun_direction + v);
    color += u_sun_color * pow(max(dot(n, h), 0.0), 60.0) * (yard ? 0.45 : 0.2);
  }
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
