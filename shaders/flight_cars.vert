#version 300 es
// The bridge cars: each drives its lane from one end of its bridge's run to the other, from its
// phase (custom x) and the time at a speed of its own (custom y), on the deck heights sampled when
// the cars were attached ("decks": a row per bridge, centimetres as red high and green low bytes).
// Custom z is the lane (0 near the axis, 1 outer), w the bridge.
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
in vec4 a_instance_color;
in vec4 a_instance_custom;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform float u_time;
uniform sampler2D decks;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_color;
flat out float v_seed;

const int SAMPLES = 64;

float deck_height(int bridge, float u) {
  float x = clamp(u, 0.0, 1.0) * float(SAMPLES - 1);
  int i = int(floor(x));
  int j = min(i + 1, SAMPLES - 1);
  vec4 a = texelFetch(decks, ivec2(i, bridge), 0);
  vec4 b = texelFetch(decks, ivec2(j, bridge), 0);
  float ha = (a.r * 255.0 * 256.0 + a.g * 255.0) / 100.0;
  float hb = (b.r * 255.0 * 256.0 + b.g * 255.0) / 100.0;
  return mix(ha, hb, x - float(i));
}

void main() {
  int bridge = int(a_instance_custom.w + 0.5);
  vec2 axis = bridge == 0 ? vec2(0.015, -0.99989) : vec2(0.745, -0.667);
  vec2 middle = bridge == 0 ? vec2(0.0, 0.0) : vec2(960.0, 5036.0);
  float span = bridge == 0 ? 713.0 : 921.0;
  float speed = 12.5 + 5.0 * a_instance_custom.y;
  float f = fract(a_instance_custom.x + u_time * speed / (2.0 * span));
  // Cars enter and leave the run small, so none pops in at the ends.
  float grow = smoothstep(0.0, 0.015, f) * (1.0 - smoothstep(0.985, 1.0, f));
  vec4 q = vec4(a_position * grow + vec3(0.0, 0.0, -(2.0 * f - 1.0) * span), 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  float along = dot(local.xz - middle, axis);
  local.y += deck_height(bridge, (along / span + 1.0) * 0.5) + 0.05;
  mat3 basis = transpose(mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz));
  vec3 n = u_normal_matrix * (transpose(inverse(basis)) * a_normal);
  float nl = length(n);
  v_normal = nl > 1e-6 ? n / nl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_color = a_color.rgb;
  v_seed = a_instance_custom.y;
  gl_Position = u_view_projection * world;
}
