#version 300 es
// Skid marks: dark rubber whose strength follows the mark's force and fades with its age
// ("elapsed" minus the birth time) to nothing within "life" seconds. The edges across the travel
// are soft and a faint tread streaks along it.
precision highp float;
in vec3 v_world;
in vec2 v_uv;
flat in vec2 v_mark;
uniform vec3 u_camera_position;
uniform vec3 u_ambient;
uniform vec3 u_sun_color;
uniform vec4 u_fog;
uniform float elapsed;
uniform float life;
out vec4 frag_color;

vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

void main() {
  float span = max(life, 0.001);
  float age = clamp((elapsed - v_mark.x) / span, 0.0, 1.0);
  float fade = 1.0 - age * age * (3.0 - 2.0 * age);  // holds, then goes out smoothly
  float across = abs(v_uv.x - 0.5) * 2.0;               // 0 at the middle, 1 at the edges
  float edge = 1.0 - smoothstep(0.62, 1.0, across);
  float tread = 0.82 + 0.18 * sin(v_uv.x * 43.98);      // seven streaks along the travel
  float strength = 1.0 - exp(-3.2 * max(v_mark.y, 0.0));  // dry 0.82, rain 0.59, snow 0.88, ice 0.47
  float alpha = strength * fade * edge * tread;
  if (alpha < 0.004) discard;
  vec3 color = vec3(0.0022, 0.0021, 0.002) * (u_ambient + u_sun_color * 0.4);  // near black, even on dark asphalt
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
    alpha *= 1.0 - 0.6 * f;
  }
  frag_color = vec4(to_srgb(color), alpha);
}
