#version 300 es
// The figure's clothes and skin: colour slots take the outfit palette's shade in place of the vertex
// colour; the jacket's weave follows the look; the phone's screen lights the face while reading.
precision highp float;
in vec3 v_world;
in vec3 v_normal;
in vec3 v_local;
in vec3 v_local_normal;  // in the bone's space
in vec4 v_color;
in vec2 v_slot;
uniform vec3 u_camera_position;
uniform vec3 u_sun_direction;  // towards the sun
uniform vec3 u_sun_color;      // linear
uniform vec3 u_ambient;        // linear
// The parallel lights: the first is the sun above; a second one (the wardrobe mirror's fill) adds.
uniform int u_dir_count;
uniform vec3 u_dir_direction[2];  // towards the light
uniform vec4 u_dir_color[2];      // linear colour * energy, specular share
uniform vec4 u_fog;            // linear colour, density
uniform vec3 palette[6];       // sRGB: jacket, its two darker shades, trousers, lighter trousers, accent
uniform float style;           // the look, 0..4
uniform float phase;
uniform vec3 hold;
out vec4 frag_color;

vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

// A faint weave over the jacket's main shade, different for each look.
float weave(vec3 q) {
  int look = int(style + 0.5);
  q += vec3(phase * 0.37);
  if (look == 1) return 0.05 * sign(sin(q.x * 180.0));                        // fine stripes
  if (look == 2) return 0.04 * sign(sin(q.x * 70.0) * sin(q.y * 70.0));       // check
  if (look == 3) return 0.05 * abs(sin(q.y * 260.0)) - 0.025;                 // knit ribs
  if (look == 4) return 0.03 * sin(q.x * 40.0 + q.y * 25.0 + q.z * 30.0);     // brushed
  return 0.02 * sin(q.x * 310.0) * sin(q.y * 290.0);                          // plain
}

void main() {
  int slot = int(v_slot.x + 0.5);
  int region = int(v_slot.y + 0.5);
  vec3 base = slot >= 1 && slot <= 6 ? palette[slot - 1] : v_color.rgb;
  base = to_linear(base);
  if (slot == 1) base *= 1.0 + weave(v_local);
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_camera_position - v_world);
  float nl = max(dot(n, u_sun_direction), 0.0);
  // Soft wrap so the shaded side of a limb does not go flat, and a thin rim of sky light.
  float wrap = max(dot(n, u_sun_direction) * 0.8 + 0.2, 0.0);
  float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.25;
  vec3 light = u_sun_color * mix(nl, wrap, 0.35);
  if (u_dir_count > 1) {
    float fl = dot(n, u_dir_direction[1]);
    light += u_dir_color[1].rgb * mix(max(fl, 0.0), max(fl * 0.8 + 0.2, 0.0), 0.35);
  }
  vec3 color = base * (u_ambient * (1.0 + rim) + light);
  if (region == 6 || region == 1) {
    // The phone's screen, held below and in front of the face.
    float facing = max(dot(normalize(v_local_normal), normalize(vec3(0.0, -0.4, 1.0))), 0.0);
    color += hold.z * 0.012 * vec3(0.5, 0.85, 1.0) * facing;
  }
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
