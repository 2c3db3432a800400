#version 300 es
// The stage's screen: one flat panel, its UV across (x) and up (y).
precision highp float;
in vec3 a_position;
in vec2 a_uv;
uniform mat4 u_model;
uniform mat4 u_view_projection;
uniform vec3 u_camera_position;
out vec2 v_uv;
out float v_depth;

void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_uv = a_uv;
  v_depth = length(world.xyz - u_camera_position);
  gl_Position = u_view_projection * world;
}
