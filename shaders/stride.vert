#version 300 es
// A far pedestrian: a few rigid pieces in the mesh's own colours whose legs and arms swing in a
// walking gait. "parts" holds the first leg vertex and the first arm vertex (the legs run up to the
// arms, the arms to the end); "stride" the gait phase in radians and the swing amplitude 0..1.
precision highp float;
in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform ivec2 parts;
uniform vec2 stride;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;

const float HIP = 0.974;       // height of the hip pivot
const float SHOULDER = 1.369;  // height of the shoulder pivot
const float LEG_SWING = 0.42;  // rad at full amplitude
const float ARM_SWING = 0.34;

// Turns p about the x axis through height `pivot` by `angle` (positive swings the lower end forward).
vec3 swing(vec3 p, float pivot, float angle) {
  float c = cos(angle), s = sin(angle);
  float y = p.y - pivot;
  return vec3(p.x, pivot + y * c - p.z * s, p.z * c + y * s);
}

vec3 swing_normal(vec3 n, float angle) {
  float c = cos(angle), s = sin(angle);
  return vec3(n.x, n.y * c - n.z * s, n.z * c + n.y * s);
}

void main() {
  vec3 p = a_position;
  vec3 n = a_normal;
  int id = gl_VertexID;
  // The right side (x < 0) leads with the phase, the left side follows half a cycle later; each arm
  // swings against the leg of its side.
  float side = p.x < 0.0 ? 1.0 : -1.0;
  float wave = sin(stride.x) * clamp(stride.y, 0.0, 1.0) * side;
  if (id >= parts.x && id < parts.y) {
    float a = -LEG_SWING * wave;
    p = swing(p, HIP, a);
    n = swing_normal(n, a);
  } else if (id >= parts.y) {
    float a = ARM_SWING * wave;
    p = swing(p, SHOULDER, a);
    n = swing_normal(n, a);
  }
  vec4 q = vec4(p, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  mat3 rows = mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz);
  float nl = length(n);
  vec3 nn = nl > 1e-6 ? n / nl : vec3(0.0, 1.0, 0.0);
  vec3 wn = u_normal_matrix * (transpose(rows) * nn);
  float wl = length(wn);
  v_normal = wl > 1e-6 ? wn / wl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  v_world = world.xyz;
  v_color = a_color;
  gl_Position = u_view_projection * world;
}
