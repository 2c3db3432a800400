#version 300 es
// The wing mirror's glass on the heads-up layer: the wing camera's picture, mirrored left-right,
// inside a rounded glass that narrows toward the car's body, with a dark housing rim and a faint
// sky sheen. The side comes in the vertex colour's red channel: 0 the left glass, 1 the right.
// The picture is a render target, its rows stored bottom-up.
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 frag_color;

// Signed distance to a rounded box of half size b and corner radius r.
float rounded(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + vec2(r);
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

void main() {
  float side = v_color.r > 0.5 ? 1.0 : -1.0;
  // Outward is toward the screen edge: x runs 0 at the car's side to 1 at the glass's outer edge.
  float outward = side > 0.0 ? v_uv.x : 1.0 - v_uv.x;
  vec2 p = v_uv * 2.0 - 1.0;
  // The glass tapers: shorter at the car's side than at the outer edge.
  float taper = mix(0.74, 1.0, outward);
  vec2 q = vec2(p.x, p.y / taper);
  float edge = rounded(q, vec2(0.97, 0.93), 0.42);
  float inside = 1.0 - smoothstep(-0.01, 0.02, edge);
  if (inside <= 0.0) discard;
  // A mirror: the picture flipped left-right, and read bottom-up.
  vec3 view = texture(u_texture, vec2(1.0 - v_uv.x, 1.0 - v_uv.y)).rgb;
  // The housing rim and a soft sheen across the top of the glass.
  float rim = smoothstep(-0.12, -0.03, edge);
  float sheen = 0.07 * smoothstep(0.2, -0.9, p.y) * (1.0 - outward * 0.5);
  vec3 colour = mix(view * 0.94 + vec3(sheen), vec3(0.055, 0.075, 0.09), rim);
  frag_color = vec4(colour, inside * v_color.a);
}
