#version 300 es
// The sky: one full-screen triangle at the far plane; the fragment stage finds the view ray.
precision highp float;
in vec3 a_position;
out vec2 v_ndc;
void main() {
  v_ndc = a_position.xy;
  gl_Position = vec4(a_position.xy, 1.0, 1.0);
}
