#version 300 es
// Parked cars: white surfaces take a paint chosen by the car's seed; the rest keep their colour.
// Sun light with a glossy coat, glass that mirrors the sky, wet or snowy by the weather.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_color;
flat in float v_seed;
uniform vec3 u_camera_position;
uniform vec3 u_ambient;        // linear
uniform vec3 u_sun_color;      // linear
uniform vec3 u_sun_direction;  // towards the sun
uniform vec4 u_fog;            // linear colour, density
uniform vec3 sunlight;         // towards the sun, as the time of day sets it
uniform float lamps;           // 0 bright day .. 1 deep night
uniform int weather;           // 0 dry, 1 rain, 2 snow, 3 ice
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

// Eight everyday paints.
vec3 paint(float s) {
  int i = int(clamp(floor(s * 8.0), 0.0, 7.0));
  if (i == 0) return vec3(0.82, 0.83, 0.84);
  if (i == 1) return vec3(0.16, 0.17, 0.19);
  if (i == 2) return vec3(0.55, 0.12, 0.11);
  if (i == 3) return vec3(0.18, 0.28, 0.48);
  if (i == 4) return vec3(0.58, 0.60, 0.62);
  if (i == 5) return vec3(0.86, 0.84, 0.78);
  if (i == 6) return vec3(0.22, 0.36, 0.30);
  return vec3(0.62, 0.50, 0.30);
}

void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  bool coat = min(v_color.r, min(v_color.g, v_color.b)) > 0.97;
  bool glass = v_color.b > v_color.r * 1.6 && v_color.b > 0.3;
  vec3 albedo = to_linear(coat ? paint(v_seed) : v_color);
  vec3 l = length(sunlight) > 0.5 ? normalize(sunlight) : normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0));
  float nl = max(dot(n, l), 0.0);
  bool wet = weather == 1 || weather == 3;
  if (weather == 2) albedo = mix(albedo, vec3(0.86, 0.88, 0.92), smoothstep(0.75, 0.95, n.y));
  vec3 color = albedo * (u_ambient + u_sun_color * nl);
  float shine = glass ? 0.6 : (coat ? 0.35 : 0.05);
  if (wet) shine += 0.2;
  vec3 r = reflect(-v, n);
  vec3 sky = mix(vec3(0.55, 0.66, 0.78), vec3(0.06, 0.08, 0.14), clamp(lamps, 0.0, 1.0)) * (0.4 + 0.6 * smoothstep(-0.2, 0.6, r.y));
  float fresnel = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  color = mix(color, to_linear(sky), clamp(shine * (0.2 + 0.8 * fresnel), 0.0, 1.0));
  color += u_sun_color * shine * pow(max(dot(n, normalize(l + v)), 0.0), 80.0) * nl;
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
