#version 300 es
// The backdrop hills: the flat square (centred under the camera, in 100 m steps) raised by the
// heightmap, read in world space so the hills stay where they are while the square moves. Near the
// camera the square stays well under the sea; the hills rise only beyond the streamed city.
precision highp float;
in vec3 a_position;
uniform mat4 u_model;
uniform mat4 u_view_projection;
uniform vec3 u_camera_position;
uniform sampler2D heightmap;   // one channel, 0..1, repeating every 7400 m
out vec3 v_world;
out vec3 v_normal;
out float v_height;

const float PEAK = 260.0;      // metres at a full heightmap value
const float BELOW = -30.0;     // the square's level where no hill rises
const float REPEAT = 7400.0;

float rise(vec2 p) {
  float d = length(p - u_camera_position.xz);
  return smoothstep(1900.0, 3300.0, d);
}

float height(vec2 p) {
  float h = texture(heightmap, p / REPEAT).r;
  return mix(BELOW, PEAK * h * h + 8.0, rise(p));
}

void main() {
  vec3 world = (u_model * vec4(a_position, 1.0)).xyz;
  float h = height(world.xz);
  // The slope from one neighbour along each axis, a grid square away.
  float e = 50.0;
  float hx = height(world.xz + vec2(e, 0.0)) - h;
  float hz = height(world.xz + vec2(0.0, e)) - h;
  v_normal = normalize(vec3(-hx, e, -hz));
  world.y = h;
  v_world = world;
  v_height = h;
  gl_Position = u_view_projection * vec4(world, 1.0);
}
