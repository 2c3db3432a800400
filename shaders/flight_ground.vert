#version 300 es
// The aerial ground grid and the aerial road strips: both are flat (y = 0) and raised here onto the
// relief, the roads a little above it.
precision highp float;
in vec3 a_position;
in vec2 a_uv;
in vec2 a_uv2;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat4 u_view_projection;
uniform sampler2D terrain;  // the relief: 961 x 1281, 25 m a sample from (-10000, -20000)
uniform bool lane;          // road strips
out vec3 v_world;
out vec2 v_uv;
out vec2 v_uv2;
out float v_relief;

const vec2 ORIGIN = vec2(-10000.0, -20000.0);
const vec2 SAMPLES = vec2(961.0, 1281.0);

// Byte 0 and 1 are sea level, each further step 4/3 m.
float relief(vec2 xz) {
  vec2 at = ((xz - ORIGIN) / 25.0 + 0.5) / SAMPLES;
  return max(0.0, (255.0 * textureLod(terrain, at, 0.0).r - 1.0) / 0.75);
}

void main() {
  vec4 q = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, q), dot(a_instance_row1, q), dot(a_instance_row2, q));
  vec4 world = u_model * vec4(local, 1.0);
  float h = relief(world.xz);
  v_relief = h;
  world.y += h + (lane ? 0.5 : 0.0);
  v_world = world.xyz;
  v_uv = a_uv;
  v_uv2 = a_uv2;
  gl_Position = u_view_projection * world;
}
