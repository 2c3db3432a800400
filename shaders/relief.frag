#version 300 es
// The map screen's chart: the city's relief raster over the world rectangle, toned as a chart. The
// raster holds one byte a texel (its red channel here): 0 for water, else 1 + 0.75 x the height in
// metres. Water takes the map's deep ink, land a pale paper that turns a little browner with height
// and is shaded by its slope under a light from the north-west, so the hills read while the drawn
// routes, marks and labels stay legible above it. The vertex
// colour's red channel is 1 during the arrival overview, whose chart is a shade darker.
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 frag_color;

const float METRE = 0.75 / 255.0;  // one metre of height in the raster

void main() {
  float h = texture(u_texture, v_uv).r;
  float water = 1.0 - smoothstep(0.5 / 255.0, 1.5 / 255.0, h);
  // Two texels either side: the raster's whole-byte steps would stipple a narrower slope.
  vec2 texel = 2.0 / vec2(textureSize(u_texture, 0));
  float east = texture(u_texture, v_uv + vec2(texel.x, 0.0)).r - texture(u_texture, v_uv - vec2(texel.x, 0.0)).r;
  float south = texture(u_texture, v_uv + vec2(0.0, texel.y)).r - texture(u_texture, v_uv - vec2(0.0, texel.y)).r;
  // Metres of fall over four texels (100 m) toward the south-east: a slope that falls that way faces
  // away from the light and darkens, one that rises brightens.
  float shade = clamp(-(east + south) / METRE * 0.004, -0.1, 0.1);
  float high = clamp((h - 1.0 / 255.0) / METRE / 160.0, 0.0, 1.0);
  vec3 land = mix(vec3(0.86, 0.89, 0.82), vec3(0.76, 0.72, 0.62), high);
  vec3 sea = mix(vec3(0.10, 0.24, 0.34), vec3(0.05, 0.16, 0.24), v_color.r);
  vec3 colour = mix(land * (1.0 - shade * (1.0 - water)), sea, water);
  colour *= 1.0 - 0.12 * v_color.r;
  frag_color = vec4(colour, v_color.a);
}
