#version 300 es
// Dune grass and shore pines: the plant placed by the instance transform, swaying a little in the
// sea wind, more toward the top; each plant sways on its own beat.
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
uniform bool conifer;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out float v_height;

void main() {
  vec3 centre = vec3(a_instance_row0.w, a_instance_row1.w, a_instance_row2.w);
  float beat = dot(centre.xz, vec2(0.37, 0.61));
  vec3 p = a_position;
  float bend = conifer ? 0.012 * max(p.y, 0.0) : 0.06 * max(p.y + 0.15, 0.0);
  p.xz += vec2(sin(u_time * 1.9 + beat), cos(u_time * 1.4 + beat * 1.3)) * bend;
  vec4 q = vec4(p, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  mat3 basis = transpose(mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz));
  vec3 n = u_normal_matrix * (transpose(inverse(basis)) * a_normal);
  float nl = length(n);
  v_normal = nl > 1e-6 ? n / nl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_color = a_color;
  v_height = a_position.y;
  gl_Position = u_view_projection * world;
}
