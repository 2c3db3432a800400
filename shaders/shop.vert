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
flat out float v_bays;    // pictures side by side across the pane

// Width over height of one picture of the atlas (128 x 341 texels), and how far a picture may be
// widened before the pane takes another one beside it.
const float PICTURE_ASPECT = 0.375;
const float MOST_WIDENED = 2.4;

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
  // A wide pane shows several pictures rather than one stretched across it.
  float wide = length(vec3(a_instance_row0.x, a_instance_row1.x, a_instance_row2.x));
  float high = length(vec3(a_instance_row0.y, a_instance_row1.y, a_instance_row2.y));
  v_bays = high > 1e-6 ? clamp(floor(wide / (high * PICTURE_ASPECT * MOST_WIDENED) + 0.5), 1.0, 8.0) : 1.0;
  gl_Position = u_view_projection * world;
}
