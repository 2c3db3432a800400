#version 300 es
// Surf strips: the 1 x 1 m strip placed by the instance transform (its length along x, its width
// across the shore along z, the land side at uv.y 1). The strip lies at the sea's own height, so it
// is drawn a hair nearer the camera than the water under it.
precision highp float;
in vec3 a_position;
in vec2 a_uv;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat4 u_view_projection;
out vec3 v_world;
out vec2 v_uv;
out float v_length;

void main() {
  vec4 q = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_uv = a_uv;
  v_length = length(vec3(a_instance_row0.x, a_instance_row1.x, a_instance_row2.x));
  gl_Position = u_view_projection * world;
  gl_Position.z -= 0.0004 * gl_Position.w;
}
