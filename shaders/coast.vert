#version 300 es
// Entrance fronts, balconies, yard paving and the shore places' models: world position, normal and
// vertex colour for the fragment program. With "afloat" (the moored boats) the model rides a long,
// slow swell: a few centimetres up and down with a slight roll, the same for every point of a boat.
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform float u_time;
uniform bool afloat;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;

void main() {
  vec4 q = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  mat3 rows = mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz);
  float nl = length(a_normal);
  vec3 n = nl > 1e-6 ? a_normal / nl : vec3(0.0, 1.0, 0.0);
  vec3 wn = u_normal_matrix * (transpose(rows) * n);
  float wl = length(wn);
  v_normal = wl > 1e-6 ? wn / wl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  if (afloat) {
    // A swell some 100 m long: over a boat's few metres it lifts and tilts it as one piece.
    float wave = u_time * 1.1 + dot(world.xz, vec2(0.05, 0.035));
    world.y += 0.07 * sin(wave) + 0.03 * sin(u_time * 0.63 + world.x * 0.021);
  }
  v_world = world.xyz;
  v_color = a_color;
  gl_Position = u_view_projection * world;
}
