#version 300 es
// Traffic-light lenses: a lens glows when its junction's light for its approach shows its colour
// ("state": per junction the main-road and cross-street values, 0 red, 1 amber, 2 green), and is
// a dark tinted glass otherwise.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
flat in vec4 v_lens;
uniform vec3 u_camera_position;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec4 u_fog;
uniform vec4 state[16];
out vec4 frag_color;

vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

void main() {
  int junction = clamp(int(floor(v_lens.x + 0.5)), 0, 15);
  float colour = clamp(floor(v_lens.z * 2.0 + 0.5), 0.0, 2.0);
  vec4 s = state[junction];
  float shown = v_lens.y > 0.5 ? s.y : s.x;
  bool lit = abs(shown - colour) < 0.5;
  vec3 hue = colour < 0.5 ? vec3(1.0, 0.06, 0.03) : (colour < 1.5 ? vec3(1.0, 0.52, 0.02) : vec3(0.08, 1.0, 0.32));
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  float facing = max(dot(n, v), 0.0);
  vec3 color;
  if (lit) {
    color = hue * (1.6 + 1.4 * facing);
  } else {
    color = hue * 0.07 * (u_ambient + u_sun_color * 0.2) + vec3(0.02);
  }
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f * (lit ? 0.35 : 1.0));
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
