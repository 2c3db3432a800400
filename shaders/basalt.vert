#version 300 es
// Shore rocks: the flat-shaded rock placed by the instance transform; the fragment program gets the
// world position, the face normal and the rock's own position for its grain.
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_local;
flat out float v_seed;

void main() {
  vec4 q = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  mat3 basis = transpose(mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz));
  vec3 n = u_normal_matrix * (transpose(inverse(basis)) * a_normal);
  float nl = length(n);
  v_normal = nl > 1e-6 ? n / nl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_local = a_position;
  vec3 centre = vec3(a_instance_row0.w, a_instance_row1.w, a_instance_row2.w);
  v_seed = fract(sin(dot(centre.xz, vec2(12.9898, 78.233))) * 43758.5453);
  gl_Position = u_view_projection * world;
}
