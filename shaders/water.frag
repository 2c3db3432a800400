#version 300 es
// The sea: moving waves on a deep water colour of the time of day, the sky's colours mirrored at a
// grazing view, the sun's glint, lighter shallows along the coast (read from the skyline raster's
// relief channel), foam in the two ferries' wakes, and the fog.
precision highp float;
in vec3 v_world;
uniform vec3 u_camera_position;
uniform vec3 u_sun_color;      // linear
uniform vec4 u_fog;            // linear colour, density
uniform float u_time;
uniform int period;            // 0 dawn, 1 day, 2 sunset, 3 night
uniform float glare;           // 0 overcast .. 1 clear: how strongly sun and sky are mirrored
uniform vec3 light_dir;        // towards the sun
uniform sampler2D detail;      // the material atlas: tile 7 sand under the shallows
uniform sampler2D skyline;     // red: the relief on a 25 m grid from (-10000, -20000), 0 is sea
uniform vec4 ship0;            // the large ferry: x, z, sine and cosine of its heading
uniform vec4 ship1;            // the small ferry
uniform bool bird_view;        // seen from the air in an arrival: no fine chop, the shelf by the coast
uniform sampler2D coast_distance;  // 128 + d / 4, d metres to the waterline (inland positive); bound in an arrival
uniform float ground_reach;    // how far round the camera the streamed ground is whole (0: unknown)
out vec4 frag_color;

vec3 srgb(vec3 c) { return c * c; }

// The slope of a few long swells and a finer chop, as the normal of the sea surface.
vec3 waves(vec2 p, float t, float far) {
  vec2 d = vec2(0.0);
  const vec4 w0 = vec4(0.8, 0.6, 0.11, 1.1);   // direction x, z, spatial frequency, speed
  const vec4 w1 = vec4(-0.5, 0.86, 0.19, 1.5);
  const vec4 w2 = vec4(0.95, -0.3, 0.37, 2.1);
  const vec4 w3 = vec4(-0.2, -0.98, 0.71, 2.9);
  vec4 ws[4] = vec4[4](w0, w1, w2, w3);
  for (int i = 0; i < 4; ++i) {
    vec4 w = ws[i];
    float phase = dot(w.xy, p) * w.z + t * w.w;
    // Fine ripples fade with distance instead of flickering.
    float amp = (i < 2 ? 0.05 : 0.03) * (i >= 2 ? 1.0 - far : 1.0);
    d += w.xy * w.z * cos(phase) * amp / max(w.z, 0.001);
  }
  return normalize(vec3(-d.x, 1.0, -d.y));
}

// Foam behind a ferry at `ship` of length scale `s`: a widening wake and its two arms.
float wake(vec2 p, vec4 ship, float s) {
  vec2 bow = ship.zw;
  if (dot(bow, bow) < 0.25) return 0.0;
  vec2 rel = p - ship.xy;
  float behind = -dot(rel, bow) - 7.0 * s;
  float across = abs(dot(rel, vec2(bow.y, -bow.x)));
  if (behind < -4.0 * s || behind > 260.0 * s) return 0.0;
  float width = 2.2 * s + 0.1 * max(behind, 0.0);
  float core = (1.0 - smoothstep(0.5 * width, width, across)) * smoothstep(-4.0 * s, 0.0, behind);
  float arm = 1.0 - smoothstep(0.0, 1.2 * s, abs(across - 0.36 * max(behind, 0.0)));
  return (core * 0.8 + arm * 0.35) * exp(-max(behind, 0.0) / (70.0 * s));
}

vec3 fogged(vec3 color, float dist) {
  if (u_fog.w > 0.0) {
    float fog = 1.0 - exp(-u_fog.w * dist);
    color = mix(color, u_fog.rgb, fog);
  }
  return color;
}

// The covered water is shaded plain no further off than this, the streamed cells' reach.
const float NEAR_GROUND = 800.0;

// The ground stands well above the sea round a point (`cell`, in relief samples): all four relief
// samples about it are 1.3 m up or more (a sample holds 1 + 0.75 h of height h). Where the streamed
// ground is in the scene, it covers the water there.
bool under_ground(vec2 cell) {
  ivec2 size = textureSize(skyline, 0);
  ivec2 at = ivec2(floor(cell - 0.5));
  if (size.x < 2 || at.x < 0 || at.y < 0 || at.x + 1 >= size.x || at.y + 1 >= size.y) return false;
  float low = min(min(texelFetch(skyline, at, 0).r, texelFetch(skyline, at + ivec2(1, 0), 0).r),
                  min(texelFetch(skyline, at + ivec2(0, 1), 0).r, texelFetch(skyline, at + ivec2(1, 1), 0).r));
  return low * 255.0 > 1.5;
}

void main() {
  vec3 deep[4] = vec3[4](vec3(0.16, 0.24, 0.30), vec3(0.07, 0.26, 0.34), vec3(0.16, 0.19, 0.27), vec3(0.02, 0.04, 0.08));
  vec3 horizon[4] = vec3[4](vec3(0.98, 0.78, 0.66), vec3(0.72, 0.84, 0.95), vec3(0.98, 0.72, 0.55), vec3(0.10, 0.14, 0.24));
  vec3 zenith[4] = vec3[4](vec3(0.36, 0.47, 0.68), vec3(0.30, 0.52, 0.86), vec3(0.30, 0.38, 0.62), vec3(0.03, 0.05, 0.12));
  int k = clamp(period, 0, 3);
  vec3 to_eye = u_camera_position - v_world;
  float dist = length(to_eye);
  vec3 v = to_eye / max(dist, 0.001);
  float far = clamp(dist / 600.0, 0.0, 1.0);
  if (bird_view) far = 1.0;

  // Shallows near the coast: the relief, filtered between its 25 m samples, rises off zero there.
  vec2 cell = (v_world.xz + vec2(10000.0, 20000.0)) / 25.0 + 0.5;
  float shallow = clamp(texture(skyline, cell / vec2(961.0, 1281.0)).r * 60.0, 0.0, 1.0);
  // The sand tile's mean colour, seen through the water.
  vec3 sand = srgb(textureLod(detail, vec2(3.5, 1.5) * 0.25, 8.0).rgb);
  if (dot(sand, vec3(1.0)) < 0.003) sand = vec3(0.5, 0.45, 0.33);
  vec3 body = srgb(deep[k]);
  body = mix(body, sand * 0.45 + vec3(0.0, 0.04, 0.05), 0.35 * shallow * (k == 3 ? 0.3 : 1.0));
  // Within the streamed ground's reach, where it covers the water, the water is shaded plain: the depth test
  // drops these fragments, but a software rasteriser shades them all the same.
  if (!bird_view && dist < min(ground_reach, NEAR_GROUND) && under_ground(cell)) {
    frag_color = vec4(sqrt(max(fogged(body, dist), vec3(0.0))), 1.0);
    return;
  }

  vec3 n = waves(v_world.xz, u_time, far);
  n = normalize(mix(n, vec3(0.0, 1.0, 0.0), 0.6 * far));
  if (bird_view) {
    // From the air the shelf shows: lighter water within about 250 m of the coast.
    float coded = texture(coast_distance, (v_world.xz - vec2(-10000.0, -20000.0)) / vec2(24000.0, 32000.0)).r;
    float to_coast = coded > 0.001 ? (coded * 255.0 - 128.0) * 4.0 : -400.0;
    body = mix(body * 1.4 + vec3(0.01, 0.03, 0.025), body, 1.0 - smoothstep(-260.0, -10.0, to_coast));
  }

  // The sky mirrored: more of it at a grazing view.
  vec3 r = reflect(-v, n);
  vec3 sky = mix(srgb(horizon[k]), srgb(zenith[k]), pow(clamp(r.y, 0.0, 1.0), 0.55));
  float cosine = clamp(dot(n, v), 0.0, 1.0);
  float fresnel = 0.03 + 0.97 * pow(1.0 - cosine, 5.0);
  float mirror = clamp(glare, 0.0, 1.0);
  vec3 color = mix(body, sky, fresnel * (0.35 + 0.6 * mirror));

  // The sun's (by night the moon's) glint.
  vec3 l = length(light_dir) > 0.5 ? normalize(light_dir) : vec3(0.97, 0.17, 0.19);
  float glint = pow(max(dot(r, l), 0.0), 220.0) * 3.0 + pow(max(dot(r, l), 0.0), 24.0) * 0.12;
  color += u_sun_color * glint * mirror * (k == 3 ? 0.4 : 1.0);

  // Wakes.
  float foam = clamp(wake(v_world.xz, ship0, 1.7) + wake(v_world.xz, ship1, 0.8), 0.0, 1.0);
  foam *= 0.6 + 0.4 * sin(v_world.x * 1.3 + u_time) * sin(v_world.z * 1.1 - u_time * 0.7);
  color = mix(color, vec3(0.8, 0.84, 0.86) * (k == 3 ? 0.15 : 1.0), clamp(foam, 0.0, 1.0) * 0.7);

  frag_color = vec4(sqrt(max(fogged(color, dist), vec3(0.0))), 1.0);
}
