#version 300 es
// Lamp halos: a bright warm core inside a soft round glow, both as strong as "strength" (the
// street lighting level: faint by day, full at night). Fog thins the glow with distance.
precision highp float;
in vec2 v_corner;
in float v_depth;
uniform float strength;
uniform vec4 u_fog;  // linear colour, density
out vec4 frag_color;

void main() {
  float r = length(v_corner);
  if (r >= 1.0) discard;
  float core = exp(-r * r * 22.0);
  float glow = pow(1.0 - r, 1.3);
  float level = clamp(strength, 0.0, 1.0);
  float seen = u_fog.w > 0.0 ? mix(1.0, exp(-u_fog.w * v_depth), 0.6) : 1.0;
  vec3 color = mix(vec3(1.0, 0.80, 0.52), vec3(1.0, 0.97, 0.9), core);
  float alpha = clamp((0.9 * glow + core) * level * seen, 0.0, 1.0);
  frag_color = vec4(color, alpha);
}
