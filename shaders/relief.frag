#version 300 es
// The map screen's chart: the city's relief image over the world rectangle, toned as a chart (land
// lifted toward a pale paper, water deepened toward the map's ink) so the drawn routes, marks and
// labels read above it. The vertex colour's red channel is 1 during the arrival overview, whose
// chart keeps more of the relief's own colour.
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 frag_color;

void main() {
  vec3 relief = texture(u_texture, v_uv).rgb;
  float light = dot(relief, vec3(0.299, 0.587, 0.114));
  // Water in the relief is blue-dominant and dark.
  float water = smoothstep(0.02, 0.12, relief.b - max(relief.r, relief.g)) * (1.0 - smoothstep(0.45, 0.7, light));
  vec3 land = mix(vec3(0.80, 0.84, 0.78), relief, 0.35 + 0.35 * v_color.r) * (0.75 + 0.35 * light);
  vec3 sea = mix(vec3(0.05, 0.16, 0.24), relief, 0.25);
  frag_color = vec4(mix(land, sea, water), v_color.a);
}
