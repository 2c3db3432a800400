#version 300 es
// The phone's own drawing: its dim, panel, plates, icons, texts and the pages' pictures. It draws
// what the canvas draws (a picture or a white texel times the colour; text from the font atlas's
// coverage), with two touches for a small dark panel read up close: the glyphs' coverage is firmed
// up a little, so thin Cyrillic strokes stay crisp when the phone is scaled down, and the colour is
// dithered by under half a level, so the large translucent dim and plates show no bands.
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
uniform int u_mode;
out vec4 frag_color;

// A 4 x 4 ordered pattern in -0.5 .. 0.5.
float pattern(vec2 pixel) {
  ivec2 p = ivec2(mod(pixel, 4.0));
  int i = p.x + p.y * 4;
  int bayer[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
  return (float(bayer[i]) + 0.5) / 16.0 - 0.5;
}

void main() {
  vec4 colour;
  if (u_mode == 1) {
    float coverage = texture(u_texture, v_uv / vec2(textureSize(u_texture, 0))).r;
    coverage = smoothstep(0.04, 0.86, coverage);
    colour = vec4(v_color.rgb, v_color.a * coverage);
  } else {
    colour = texture(u_texture, v_uv) * v_color;
  }
  colour.rgb += pattern(gl_FragCoord.xy) / 255.0;
  frag_color = colour;
}
