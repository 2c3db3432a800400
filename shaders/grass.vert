#version 300 es
// Meadow and roadside tufts: the tuft mesh placed by the instance transform. The first UV's x
// tells the kind of part (0 blade, 1 petal, 0.5 stalk leaf, -3 shrub frond, -2 shrub body, -1 small
// mound, -4 roadside blade, -5 roadside flower), its y the petal colour or the height along the part.
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec2 a_uv;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform float u_time;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out float v_height;
flat out float v_seed;

void main() {
  vec3 p = a_position;
  // Blades and stalks sway a little, more at the top.
  if (a_uv.x >= 0.0 || a_uv.x < -3.5) p.xz += vec2(sin(u_time * 1.7 + p.x * 3.0), cos(u_time * 1.3 + p.z * 3.0)) * 0.025 * p.y;
  vec4 q = vec4(p, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  mat3 basis = transpose(mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz));
  vec3 n = u_normal_matrix * (transpose(inverse(basis)) * a_normal);
  float nl = length(n);
  v_normal = nl > 1e-6 ? n / nl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_uv = a_uv;
  v_height = a_position.y;
  vec3 base = vec3(a_instance_row0.w, a_instance_row1.w, a_instance_row2.w);
  v_seed = fract(sin(dot(base.xz, vec2(12.9898, 78.233))) * 43758.5453);
  gl_Position = u_view_projection * world;
}
