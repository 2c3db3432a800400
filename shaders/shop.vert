#version 300 es
// Shop window panes: one unit quad per window, placed by the instance transform; the custom data
// carry the theme (times one half) and the picture variant.
precision highp float;
in vec3 a_position;
in vec2 a_uv;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
in vec4 a_instance_custom;
uniform mat4 u_model;
uniform mat4 u_view_projection;
out vec3 v_world;
out vec2 v_uv;
out vec3 v_facing;
flat out vec2 v_picture;  // theme 0..2, variant 0..7

void main() {
  vec4 q = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_uv = a_uv;
  vec3 z = vec3(a_instance_row0.z, a_instance_row1.z, a_instance_row2.z);
  float zl = length(z);
  v_facing = zl > 1e-6 ? z / zl : vec3(0.0, 0.0, 1.0);
  v_picture = vec2(clamp(floor(a_instance_custom.x * 2.0 + 0.5), 0.0, 2.0),
                   clamp(floor(a_instance_custom.y * 8.0 + 0.5), 0.0, 7.0));
  gl_Position = u_view_projection * world;
}
