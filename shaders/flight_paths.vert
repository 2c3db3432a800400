#version 300 es
// The aerial traffic: route cars and walkers, the mirrored street actors and the bus. Custom data:
// x a seed, y the kind (0 walker, 1 car, 2 bus), z the fade (route vehicles) or the street detail
// (street actors), w the walker's gait phase (0 .. 1, -1 standing) or the bus door's opening.
// Instances placed at height 0 stand on the relief. A walker's ground disc (vertex blue 1, red 0)
// and the models grow with distance so that the traffic still reads from the air; fading shrinks a
// model into the ground.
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
uniform vec3 u_camera_position;
uniform sampler2D terrain;  // the relief: 961 x 1281, 25 m a sample from (-10000, -20000)
uniform float street_detail;
out vec3 v_world;
out vec3 v_normal;
out vec3 v_color;
flat out float v_seed;
flat out float v_kind;
out float v_fade;
out float v_disc;

const float TAU = 6.2831853;

float relief(vec2 xz) {
  vec2 at = ((xz + vec2(10000.0, 20000.0)) / 25.0 + 0.5) / vec2(961.0, 1281.0);
  return max(0.0, (255.0 * textureLod(terrain, at, 0.0).r - 1.0) / 0.75);
}

void main() {
  vec3 p = a_position;
  float kind = a_instance_custom.y;
  float fade = clamp(a_instance_custom.z, 0.0, 1.0);
  float gait = a_instance_custom.w;
  bool disc = a_color.b > 0.99 && a_color.r < 0.01 && a_color.g < 0.32;
  vec3 origin = vec3(a_instance_row0.w, a_instance_row1.w, a_instance_row2.w);
  float far = length(origin - u_camera_position);
  // Seen from far off, route traffic grows (up to 2.5 times) so that it still reads as traffic.
  float grow = 1.0 + (1.0 - street_detail) * clamp((far - 200.0) / 330.0, 0.0, 1.5);
  if (kind < 0.5) {
    if (disc) {
      p.xz *= 1.0 + (1.0 - street_detail) * clamp(far / 260.0, 0.0, 3.0);
    } else if (gait >= 0.0) {
      // Legs and arms swing about the hip and the shoulder, each side against the other.
      float swing = sin(TAU * gait) * (p.x > 0.0 ? 1.0 : -1.0);
      if (p.y < 0.94) p.z += swing * (0.94 - p.y) * 0.45;
      else if (abs(p.x) > 0.24 && p.y < 1.42) p.z -= swing * (1.42 - p.y) * 0.35;
    }
  } else if (kind > 1.5 && a_color.r > 0.99 && a_color.b > 0.99 && a_color.g < 0.01) {
    // The bus door's leaves slide open along the body.
    p.z += clamp(gait, 0.0, 1.0) * 0.55 * (p.z > 0.0 ? 1.0 : -1.0);
  }
  if (kind < 1.5) p *= fade * (disc ? 1.0 : grow);
  vec4 q = vec4(p, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  mat3 basis = transpose(mat3(a_instance_row0.xyz, a_instance_row1.xyz, a_instance_row2.xyz));
  vec3 n = u_normal_matrix * (transpose(inverse(basis)) * a_normal);
  float nl = length(n);
  v_normal = nl > 1e-6 ? n / nl : vec3(0.0, 1.0, 0.0);
  vec4 world = u_model * vec4(local, 1.0);
  if (origin.y <= 0.001) world.y += relief(origin.xz) + 0.15;
  v_world = world.xyz;
  v_color = a_color.rgb;
  v_seed = a_instance_custom.x;
  v_kind = kind;
  v_fade = fade;
  v_disc = disc ? 1.0 - a_color.g / 0.31 : -1.0;
  gl_Position = u_view_projection * world;
}
