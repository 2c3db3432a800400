#version 300 es
// Surf: bands of foam rolling in toward the land side of the strip and thinning out to sea, broken
// up by the sand tile of the material atlas, fading at the strip's ends. Brighter by day.
precision highp float;
in vec3 v_world;
in vec2 v_uv;
in float v_length;
uniform vec3 u_camera_position;
uniform vec4 u_fog;            // linear colour, density
uniform sampler2D pattern;     // the material atlas: tile 7 sand
uniform float daylight;        // 0 night .. 1 full sun
uniform float u_time;
out vec4 frag_color;

void main() {
  float across = v_uv.y;  // 0 out at sea .. 1 up the beach
  float along = v_uv.x * v_length;
  vec2 f = fract(v_world.xz * 0.35) * 0.94 + 0.03;
  float grain = texture(pattern, (vec2(3.0, 1.0) + f) * 0.25).r;
  if (grain < 0.001) grain = 0.6;
  // Three waves a cycle roll up the strip; each breaks into foam and runs out.
  float wave = fract(across * 1.6 - u_time * 0.12 + 0.07 * sin(along * 0.21));
  float band = smoothstep(0.0, 0.08, wave) * (1.0 - smoothstep(0.1, 0.55, wave));
  // The strip's middle lies a little out from the waterline: the foam thickens toward it, where
  // the waves break on the beach, and thins out to sea.
  float breaking = smoothstep(0.3, 0.52, across) * (0.35 + 0.45 * grain) * (0.75 + 0.25 * sin(along * 0.9 - u_time * 0.8));
  float edge = smoothstep(0.0, 0.25, across) * (1.0 - smoothstep(0.8, 1.0, across));
  float ends = smoothstep(0.0, 0.06, v_uv.x) * (1.0 - smoothstep(0.94, 1.0, v_uv.x));
  float foam = clamp(max(band * (0.55 + 0.6 * grain), breaking), 0.0, 1.0);
  float alpha = foam * edge * ends * 0.9;
  float light = 0.25 + 0.75 * clamp(daylight, 0.0, 1.0);
  vec3 color = vec3(0.93, 0.95, 0.96) * light;
  if (u_fog.w > 0.0) {
    float d = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, sqrt(max(u_fog.rgb, vec3(0.0))), d);
  }
  frag_color = vec4(color, alpha);
}
