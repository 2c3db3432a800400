#version 300 es
// Bark: the instance colour over a grain that runs along the limb; a white bark (birch) gets its
// dark bands. Snow settles on the upper side of the limbs.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_local;
in vec3 v_color;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
uniform vec4 u_fog;            // linear colour, density
uniform bool snow;
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

void main() {
  vec3 n = normalize(v_normal);
  vec3 albedo = to_linear(v_color);
  float around = atan(v_local.z, v_local.x);
  float grain = hash(vec2(floor(around * 6.0), floor(v_local.y * 3.0)));
  float white = step(2.4, dot(v_color, vec3(1.0)));
  if (white > 0.5) {
    // Birch: pale bark with short dark dashes across it.
    float band = step(0.82, hash(vec2(floor(around * 3.0), floor(v_local.y * 14.0))));
    albedo = mix(vec3(0.78, 0.77, 0.72), vec3(0.06, 0.05, 0.05), band);
  } else {
    albedo *= 0.8 + 0.4 * grain;
  }
  if (snow) albedo = mix(albedo, vec3(0.86, 0.88, 0.92), smoothstep(0.35, 0.8, n.y));
  float nl = max(dot(n, normalize(u_sun_direction + vec3(0.0, 1e-4, 0.0))), 0.0);
  vec3 color = albedo * (u_ambient + u_sun_color * nl);
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
