#version 300 es
// The sea disc of the map tab: flat at the sea's height; the fragment program works in world
// space, so the pattern stays put while the disc moves.
precision highp float;
in vec3 a_position;
uniform mat4 u_model;
uniform mat4 u_view_projection;
out vec3 v_world;

void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_world = world.xyz;
  gl_Position = u_view_projection * world;
}
