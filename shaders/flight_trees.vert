#version 300 es
// Aerial trees: the unit tree placed, sized and tinted per instance. Texture x names the part: 0 to
// 4 a foliage lobe, -2 trunk and branches, 6 to 8 the flat octagon, which is laid on the relief
// under the tree as its shadow.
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
uniform sampler2D terrain;  // the relief: 961 x 1281, 25 m a sample from (-10000, -20000)
out vec3 v_world;
out vec3 v_normal;
out float v_part;
out float v_tint;
out float v_height;  // 0 at the crown's foot .. 1 at its top

float relief(vec2 xz) {
  vec2 at = ((xz + vec2(10000.0, 20000.0)) / 25.0 + 0.5) / vec2(961.0, 1281.0);
  return max(0.0, (255.0 * textureLod(terrain, at, 0.0).r - 1.0) / 0.75);
}

void main() {
  vec4 q = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  mat3 basis = transpose(mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz));
  vec3 n = u_normal_matrix * (transpose(inverse(basis)) * a_normal);
  float nl = length(n);
  v_normal = nl > 1e-6 ? n / nl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  v_part = a_uv.x;
  if (a_uv.x > 5.5) world.y = relief(world.xz) + 0.35;
  v_world = world.xyz;
  v_tint = a_instance_color.r;
  v_height = clamp(a_position.y * 0.6 + 0.55, 0.0, 1.0);
  gl_Position = u_view_projection * world;
}
