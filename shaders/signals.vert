#version 300 es
// Traffic-light lenses: one flattened sphere per lens, placed by the instance transform. The custom
// data carry the junction, the approach (0 main road, 1 cross street) and the colour (0 red,
// 0.5 amber, 1 green).
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
in vec4 a_instance_custom;
uniform mat4 u_model;
uniform mat4 u_view_projection;
out vec3 v_world;
out vec3 v_normal;
flat out vec4 v_lens;

void main() {
  vec4 q = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  vec4 world = u_model * vec4(local, 1.0);
  mat3 rows = mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz);
  v_normal = normalize(mat3(u_model) * (transpose(rows) * a_normal));
  v_world = world.xyz;
  v_lens = a_instance_custom;
  gl_Position = u_view_projection * world;
}
