#version 300 es
// Shop window panes: the theme's row of the shop atlas (eight pictures across, three themes down)
// behind glass that reflects the sky; rain streaks the glass.
precision highp float;
in vec3 v_world;
in vec2 v_uv;
in vec3 v_facing;
flat in vec2 v_picture;
flat in float v_bays;
uniform vec3 u_camera_position;
uniform vec3 u_sun_color;
uniform vec3 u_ambient;
uniform vec4 u_fog;
uniform sampler2D atlas;
uniform int weather;  // 0 dry, 1 rain, 2 snow, 3 ice
out vec4 frag_color;

vec3 to_linear(vec3 c) { return c * c; }
vec3 to_srgb(vec3 c) { return sqrt(max(c, vec3(0.0))); }

void main() {
  // Bay by bay across the pane, each with the next picture of the theme's row. The level of detail
  // comes from the unbroken coordinate, so the seams between bays do not flicker to a coarse level.
  vec2 along = vec2(clamp(v_uv.x, 0.0, 1.0) * v_bays, clamp(v_uv.y, 0.0, 1.0));
  float bay = min(floor(along.x), v_bays - 1.0);
  float variant = mod(v_picture.y + bay, 8.0);
  vec2 cell = vec2((variant + along.x - bay) / 8.0, (v_picture.x + along.y) / 3.0);
  vec2 unbroken = vec2(along.x / 8.0, along.y / 3.0);
  vec3 inside = to_linear(textureGrad(atlas, cell, dFdx(unbroken), dFdy(unbroken)).rgb);
  // Lit from within, so the picture shows in the shade too.
  vec3 color = inside * (0.55 + 0.45 * (u_ambient + u_sun_color * 0.25));
  vec3 v = normalize(u_camera_position - v_world);
  float fresnel = 0.04 + 0.5 * pow(1.0 - abs(dot(v_facing, v)), 4.0);
  color = mix(color, vec3(0.55, 0.62, 0.7) * (u_ambient + u_sun_color * 0.3), fresnel);
  if (weather == 1) {
    float streak = step(0.92, fract(sin(floor(v_uv.x * 40.0) * 91.7) * 437.5 + v_uv.y * 0.3));
    // Streaks narrower than a pixel give way to their mean cover.
    float w = abs(dFdx(v_uv.x * 40.0)) + abs(dFdy(v_uv.x * 40.0));
    streak = mix(streak, 0.08, smoothstep(0.3, 0.8, w));
    color = mix(color, vec3(0.7, 0.75, 0.8), streak * 0.25);
  }
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), 1.0);
}
