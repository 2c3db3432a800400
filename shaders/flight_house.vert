#version 300 es
// Aerial houses: walls and roofs with both UV sets (the roof tag and the wall's seed) for the
// fragment program.
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec2 a_uv;
in vec2 a_uv2;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec2 v_uv2;

void main() {
  vec4 q = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  vec3 n = u_normal_matrix * a_normal;
  float nl = length(n);
  v_normal = nl > 1e-6 ? n / nl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_uv = a_uv;
  v_uv2 = a_uv2;
  gl_Position = u_view_projection * world;
}
