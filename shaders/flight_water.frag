#version 300 es
// The sea seen from the air in the map tab: deep water darkening away from the coast (from the
// coast-distance raster once the aerial views bind it), the sun's glint, the ferries' wakes and a
// haze that thins as the view closes in. The light follows "flight_phase" (0 day, 1 sunset,
// 2 night) while the aerial views set it, else the time of day's "period".
precision highp float;
in vec3 v_world;
uniform vec3 u_camera_position;
uniform vec3 u_sun_color;      // linear
uniform vec4 u_fog;            // linear colour, density
uniform float u_time;
uniform int period;            // 0 dawn, 1 day, 2 sunset, 3 night
uniform float glare;           // 0 overcast .. 1 clear
uniform vec3 light_dir;        // towards the sun
uniform sampler2D coast_distance;  // 128 + d / 4, d metres to the waterline (inland positive)
uniform bool bird_view;        // seen from far above: no fine ripples
uniform int flight_phase;      // 0 day, 1 sunset, 2 night; 0 also when unset
uniform float haze_scale;      // 0..1, how much of the distance haze to keep
uniform vec4 ship0;            // the large ferry: x, z, sine and cosine of its heading
uniform vec4 ship1;            // the small ferry
out vec4 frag_color;

vec3 srgb(vec3 c) { return c * c; }

float wake(vec2 p, vec4 ship, float s) {
  vec2 bow = ship.zw;
  if (dot(bow, bow) < 0.25) return 0.0;
  vec2 rel = p - ship.xy;
  float behind = -dot(rel, bow) - 7.0 * s;
  float across = abs(dot(rel, vec2(bow.y, -bow.x)));
  if (behind < 0.0 || behind > 300.0 * s) return 0.0;
  float width = 3.0 * s + 0.12 * behind;
  return (1.0 - smoothstep(0.4 * width, width, across)) * exp(-behind / (90.0 * s));
}

void main() {
  vec3 deep[4] = vec3[4](vec3(0.14, 0.24, 0.31), vec3(0.08, 0.28, 0.37), vec3(0.16, 0.20, 0.28), vec3(0.02, 0.04, 0.08));
  int k = flight_phase > 0 ? clamp(flight_phase + 1, 1, 3) : clamp(period, 0, 3);
  // Coast distance over the relief extent (-10000..14000, -20000..12000).
  vec2 uv = (v_world.xz - vec2(-10000.0, -20000.0)) / vec2(24000.0, 32000.0);
  float coded = texture(coast_distance, uv).r;
  float to_coast = coded > 0.001 ? (coded * 255.0 - 128.0) * 4.0 : -200.0;
  float shelf = 1.0 - smoothstep(-260.0, -10.0, to_coast);
  vec3 color = mix(srgb(deep[k]) * 1.5 + vec3(0.02, 0.06, 0.05), srgb(deep[k]), shelf);
  vec3 n = vec3(0.0, 1.0, 0.0);
  if (!bird_view) {
    n = normalize(vec3(0.04 * sin(v_world.x * 0.21 + u_time * 1.3), 1.0, 0.04 * cos(v_world.z * 0.17 + u_time)));
  }
  vec3 v = normalize(u_camera_position - v_world);
  vec3 l = length(light_dir) > 0.5 ? normalize(light_dir) : vec3(0.52, 0.75, -0.4);
  float glint = pow(max(dot(reflect(-v, n), l), 0.0), 60.0);
  color += u_sun_color * glint * 0.5 * clamp(glare, 0.0, 1.0) * (k == 3 ? 0.3 : 1.0);
  float foam = clamp(wake(v_world.xz, ship0, 1.7) + wake(v_world.xz, ship1, 0.8), 0.0, 1.0);
  color = mix(color, vec3(0.78, 0.82, 0.84) * (k == 3 ? 0.2 : 1.0), foam * 0.6);
  if (u_fog.w > 0.0) {
    float fog = (1.0 - exp(-u_fog.w * length(u_camera_position - v_world))) * clamp(haze_scale > 0.0 ? haze_scale : 1.0, 0.0, 1.0);
    color = mix(color, u_fog.rgb, fog);
  }
  frag_color = vec4(sqrt(max(color, vec3(0.0))), 1.0);
}
