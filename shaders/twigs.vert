#version 300 es
// Twig clusters at the rim of the crowns: the district mesh in the crown's frame, placed by the
// crown's instance transform; the instance colour tells the species (black fir, green birch,
// white the others). Each cluster gets a steady random value from where its crown stands.
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec2 a_uv;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
in vec4 a_instance_color;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec3 v_color;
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
  v_uv = a_uv;
  v_color = a_instance_color.rgb;
  vec3 centre = vec3(a_instance_row0.w, a_instance_row1.w, a_instance_row2.w);
  v_seed = fract(sin(dot(floor(centre.xz * 0.5), vec2(12.9898, 78.233))) * 43758.5453);
  gl_Position = u_view_projection * world;
}
