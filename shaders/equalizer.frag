#version 300 es
// The stage's screen: 24 level bars over a dark glass. While a show plays ("live" 1) the bars jump
// to the show's clock ("cursor", seconds, wrapping every 120 s) in mint turning amber at the top,
// with a beat pulse and a progress line along the bottom; off air they rest low and dim.
precision highp float;
in vec2 v_uv;
in float v_depth;
uniform float live;
uniform float cursor;
uniform vec4 u_fog;  // linear colour, density
out vec4 frag_color;

const float BARS = 24.0;

float hash(float n) { return fract(sin(n * 12.9898) * 43758.5453); }

void main() {
  vec2 uv = clamp(v_uv, 0.0, 1.0);
  float on = clamp(live, 0.0, 1.0);
  float column = floor(uv.x * BARS);
  float within = fract(uv.x * BARS);
  float beat = cursor * 2.0;
  float step_of = floor(beat * 2.0);
  float level = mix(0.08 + 0.05 * sin(column * 0.7),
                    0.15 + 0.75 * mix(hash(column + step_of * 31.0), hash(column + step_of * 31.0 + 31.0),
                                      fract(beat * 2.0)) * (0.55 + 0.45 * abs(sin(column * 0.31 + beat))),
                    on);
  float y = 1.0 - uv.y;  // up the panel
  float bar = step(0.12, within) * step(within, 0.88) * step(y, level) * step(0.06, y);
  vec3 glass = vec3(0.03, 0.05, 0.08);
  vec3 mint = vec3(0.47, 0.96, 0.84);
  vec3 amber = vec3(1.0, 0.75, 0.45);
  vec3 ink = mix(mint, amber, smoothstep(0.45, 0.9, y)) * mix(0.25, 1.0 + 0.25 * pow(abs(sin(beat * 3.14159)), 8.0), on);
  vec3 colour = mix(glass, ink, bar);
  float progress = step(y, 0.035) * step(uv.x, mod(cursor, 120.0) / 120.0) * on;
  colour = mix(colour, amber, progress);
  if (u_fog.w > 0.0) colour = mix(sqrt(max(u_fog.rgb, vec3(0.0))), colour, exp(-u_fog.w * v_depth));
  frag_color = vec4(colour, 1.0);
}
