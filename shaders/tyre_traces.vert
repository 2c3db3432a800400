#version 300 es
// Skid marks: a flat unit square per mark, placed by the instance transform. The custom data carry
// the mark's birth time on the traffic clock and its strength.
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
flat out vec2 v_mark;  // birth time, strength

void main() {
  vec4 q = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_uv = a_uv;
  v_mark = a_instance_custom.xy;
  gl_Position = u_view_projection * world;
}
