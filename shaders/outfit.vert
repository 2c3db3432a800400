#version 300 es
// The figure's merged meshes. UV x is the colour slot (1..6 recoloured from the palette, 0 fixed),
// UV y the region: 1 eyes, 2 mouth, 3 brows, 4 right fingers, 5 left fingers, 6 face, 7 head hair.
// The expression and the hands move here, in the space of the bone the mesh hangs on.
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec2 a_uv;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform float u_time;
uniform float joy;    // 0..1 smile
uniform vec3 hold;    // right grip, left grip (negative: open wave), phone-reading weight
uniform float phase;  // per-figure offset
out vec3 v_world;
out vec3 v_normal;
out vec3 v_local;
out vec3 v_local_normal;
out vec4 v_color;
out vec2 v_slot;

const float EYE_LINE = 0.145;    // height of the eyes in head space
const float KNUCKLES = -0.05;    // where the fingers leave the palm, in hand space

// How far the eyelids are shut: a quick blink every few seconds, offset per figure.
float blink(float t) {
  float c = fract((t + phase * 3.1) / 3.7);
  return smoothstep(0.0, 0.025, c) * (1.0 - smoothstep(0.025, 0.05, c));
}

vec2 turned(vec2 v, float a) {
  float c = cos(a), s = sin(a);
  return vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

void main() {
  vec3 p = a_position;
  vec3 n = a_normal;
  int region = int(a_uv.y + 0.5);
  if (region == 1) {
    // Eyes narrow a little in a smile and shut when blinking.
    float shut = max(0.22 * joy, 0.92 * blink(u_time));
    p.y = EYE_LINE + (p.y - EYE_LINE) * (1.0 - shut);
  } else if (region == 2) {
    // The mouth corners rise and the lips widen.
    float across = p.x / 0.035;
    p.y += joy * (0.0065 * across * across - 0.0015);
    p.x *= 1.0 + 0.09 * joy;
  } else if (region == 3) {
    p.y += 0.004 * joy;
  } else if ((region == 4 || region == 5) && p.y < KNUCKLES) {
    // Fingers curl toward the palm (which faces the body) about the knuckle line.
    float grip = region == 4 ? hold.x : hold.y;
    float toward = region == 4 ? 1.0 : -1.0;
    float bend = toward * (grip > 0.0 ? 1.25 * grip : 0.35 * grip);
    vec2 pivot = vec2(0.012 * toward, KNUCKLES);
    p.xy = pivot + turned(p.xy - pivot, bend);
    n.xy = turned(n.xy, bend);
  }
  float nl = length(n);
  n = nl > 1e-6 ? n / nl : vec3(0.0, 1.0, 0.0);
  vec3 wn = u_normal_matrix * n;
  float wl = length(wn);
  v_normal = wl > 1e-6 ? wn / wl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(p, 1.0);
  v_world = world.xyz;
  v_local = a_position;
  v_local_normal = n;
  v_color = a_color;
  v_slot = a_uv;
  gl_Position = u_view_projection * world;
}
