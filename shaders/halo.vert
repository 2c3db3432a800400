#version 300 es
// Lamp halos: each instance is a glow sprite turned to face the camera, centred on the instance's
// position and as wide as the instance's scale, but never wider on the screen than 0.6 of its
// distance (about 33 degrees), so a lamp passed close by does not wash the view out. The sprite is
// drawn a little toward the camera so the lamp head it sits on does not cut it in half.
precision highp float;
in vec3 a_position;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat4 u_view;
uniform mat4 u_projection;
out vec2 v_corner;   // -1..1 across the sprite
out float v_depth;   // distance from the camera, metres

void main() {
  vec3 centre = vec3(a_instance_row0.w, a_instance_row1.w, a_instance_row2.w);
  float size = length(vec3(a_instance_row0.x, a_instance_row1.x, a_instance_row2.x)) * length(u_model[0].xyz);
  vec4 eye = u_view * (u_model * vec4(centre, 1.0));
  float depth = length(eye.xyz);
  v_depth = depth;
  size = min(size, 0.6 * depth);
  // Moved toward the camera and shrunk in step, so it keeps its size on the screen.
  float keep = depth > 1e-4 ? 1.0 - min(0.4 * size, 0.5 * depth) / depth : 1.0;
  eye.xyz *= keep;
  eye.xy += a_position.xy * size * keep;
  v_corner = a_position.xy * 2.0;
  gl_Position = u_projection * eye;
}
