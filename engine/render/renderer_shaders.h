// Sources of the renderer's built-in GLSL ES 3.00 programs. Lighting is done in linear space and the
// result written as sRGB, since the default framebuffer is not an sRGB one.
#pragma once

namespace engine::shaders {

inline constexpr const char* COMMON = R"(#version 300 es
precision highp float;
precision highp int;
#define MAX_LIGHTS 8
#define MAX_DIR 2
uniform vec3 u_camera_position;
uniform vec3 u_ambient;
uniform int u_dir_count;
uniform vec3 u_dir_direction[MAX_DIR];   // towards the light
uniform vec4 u_dir_color[MAX_DIR];       // linear colour * energy, specular share
uniform int u_light_count;
uniform vec4 u_light_position[MAX_LIGHTS];  // xyz, range
uniform vec4 u_light_color[MAX_LIGHTS];     // linear colour * energy, specular share
uniform vec4 u_light_spot[MAX_LIGHTS];      // direction the cone points, cos(angle) (-2: point light)
uniform vec2 u_light_falloff[MAX_LIGHTS];   // distance attenuation, cone attenuation
uniform float u_roughness;
uniform float u_metallic;
uniform float u_specular;

vec3 to_linear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
vec3 to_srgb(vec3 c) { return pow(max(c, vec3(0.0)), vec3(1.0 / 2.2)); }

// Diffuse and specular weights for a light arriving along l (towards the light).
vec2 brdf(vec3 n, vec3 v, vec3 l) {
  float nl = max(dot(n, l), 0.0);
  if (nl <= 0.0) return vec2(0.0);
  vec3 h = normalize(l + v);
  float shininess = mix(256.0, 2.0, clamp(u_roughness, 0.0, 1.0));
  float spec = pow(max(dot(n, h), 0.0), shininess) * (shininess + 8.0) / 25.13 * nl;
  return vec2(nl, spec);
}

// Everything but the shadowed sun: ambient, second directional light, point and spot lights.
// The diffuse sum goes to .rgb of `diffuse`, specular to `specular`.
void local_lights(vec3 world, vec3 n, vec3 v, out vec3 diffuse, out vec3 specular) {
  diffuse = u_ambient;
  specular = vec3(0.0);
  for (int i = 1; i < MAX_DIR; ++i) {
    if (i >= u_dir_count) break;
    vec2 w = brdf(n, v, u_dir_direction[i]);
    diffuse += u_dir_color[i].rgb * w.x;
    specular += u_dir_color[i].rgb * w.y * u_dir_color[i].a;
  }
  for (int i = 0; i < MAX_LIGHTS; ++i) {
    if (i >= u_light_count) break;
    vec3 d = u_light_position[i].xyz - world;
    float dist = length(d);
    float range = u_light_position[i].w;
    if (dist >= range) continue;
    vec3 l = d / max(dist, 1e-4);
    float att = pow(max(1.0 - dist / range, 0.0), max(u_light_falloff[i].x, 0.01));
    if (u_light_spot[i].w > -1.5) {
      float c = dot(-l, u_light_spot[i].xyz);
      float edge = u_light_spot[i].w;
      if (c <= edge) continue;
      att *= pow(clamp((c - edge) / max(1.0 - edge, 1e-4), 0.0, 1.0), max(u_light_falloff[i].y, 0.01));
    }
    vec2 w = brdf(n, v, l);
    diffuse += u_light_color[i].rgb * w.x * att;
    specular += u_light_color[i].rgb * w.y * att * u_light_color[i].a;
  }
}
)";

// The sun's shadow, shared by the standard material and the named programs: a fragment source line
// `#include <sun_shadow>` is replaced by this text when the program is built (see
// ShaderProgram::build). The includer declares `uniform vec3 u_camera_position;` before it. The
// renderer sets the uniforms for every program that declares them; `sun_shadow` answers 1 in full
// sun and falls towards 0 in shadow, and is meant to scale only the sun's diffuse and specular
// share, never the ambient, the second directional light or the lamps.
inline constexpr const char* SUN_SHADOW = R"(uniform highp sampler2DShadow u_shadow_atlas;
uniform int u_shadow_splits;      // 0: no shadow map this frame
uniform mat4 u_shadow_matrix[4];  // world to each split's [0, 1] light space
uniform vec4 u_split_far;         // the splits' far ends along the view
uniform float u_shadow_max;
uniform float u_shadow_tile;
uniform float u_shadow_texel;
uniform float u_shadow_bias;
uniform vec3 u_camera_forward;

// The sun's share that reaches `world` (normal `n`, towards the viewer's side): 1 lit .. 0 shadowed.
float sun_shadow(vec3 world, vec3 n) {
  if (u_shadow_splits == 0) return 1.0;
  float depth = dot(world - u_camera_position, u_camera_forward);
  if (depth > u_shadow_max) return 1.0;
  int s = 0;
  if (depth > u_split_far.x) s = 1;
  if (depth > u_split_far.y) s = 2;
  if (depth > u_split_far.z) s = 3;
  s = min(s, u_shadow_splits - 1);
  vec4 sc = u_shadow_matrix[s] * vec4(world + n * u_shadow_bias * float(s + 1), 1.0);
  vec3 c = sc.xyz / sc.w;
  if (c.x <= 0.0 || c.y <= 0.0 || c.x >= 1.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
  vec2 tile = vec2(float(s - (s / 2) * 2), float(s / 2)) * u_shadow_tile;
  vec2 uv = tile + c.xy * u_shadow_tile;
  float t = u_shadow_texel;
  float sum = texture(u_shadow_atlas, vec3(uv + vec2(-t, -t), c.z)) + texture(u_shadow_atlas, vec3(uv + vec2(t, -t), c.z)) +
              texture(u_shadow_atlas, vec3(uv + vec2(-t, t), c.z)) + texture(u_shadow_atlas, vec3(uv + vec2(t, t), c.z));
  float lit = sum * 0.25;
  // Fade out over the last tenth of the shadow distance.
  float fade = clamp((u_shadow_max - depth) / (u_shadow_max * 0.1), 0.0, 1.0);
  return mix(1.0, lit, fade);
}
)";

// Built-in pieces a program source may pull in with a line `#include <name>`.
struct ShaderChunk {
  const char* name;
  const char* text;
};
inline constexpr ShaderChunk CHUNKS[] = {{"sun_shadow", SUN_SHADOW}};

inline constexpr const char* STANDARD_VS = R"(
in vec3 a_position;
in vec3 a_normal;
in vec4 a_color;
in vec2 a_uv;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
in vec4 a_instance_color;
uniform mat4 u_model;
uniform mat3 u_normal_matrix;
uniform mat4 u_view_projection;
uniform int u_per_vertex;
uniform int u_vertex_srgb;
uniform int u_use_vertex_color;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec2 v_uv;
out vec3 v_vdiffuse;
out vec3 v_vspecular;
out vec3 v_vsun;
void main() {
  vec4 p = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, p), dot(a_instance_row1, p), dot(a_instance_row2, p));
  vec4 world = u_model * vec4(local, 1.0);
  // Normals through the instance's cofactor matrix (the inverse transpose up to scale).
  vec3 c0 = vec3(a_instance_row0.x, a_instance_row1.x, a_instance_row2.x);
  vec3 c1 = vec3(a_instance_row0.y, a_instance_row1.y, a_instance_row2.y);
  vec3 c2 = vec3(a_instance_row0.z, a_instance_row1.z, a_instance_row2.z);
  vec3 n = cross(c1, c2) * a_normal.x + cross(c2, c0) * a_normal.y + cross(c0, c1) * a_normal.z;
  if (dot(c0, cross(c1, c2)) < 0.0) n = -n;
  n = u_normal_matrix * n;
  float nl = length(n);
  n = nl > 1e-8 ? n / nl : vec3(0.0, 1.0, 0.0);
  v_world = world.xyz;
  v_normal = n;
  vec4 vc = a_color;
  if (u_vertex_srgb == 1) vc.rgb = to_linear(vc.rgb);
  v_color = (u_use_vertex_color == 1 ? vc : vec4(1.0)) * vec4(to_linear(a_instance_color.rgb), a_instance_color.a);
  v_uv = a_uv;
  v_vdiffuse = vec3(0.0);
  v_vspecular = vec3(0.0);
  v_vsun = vec3(0.0);
  if (u_per_vertex == 1) {
    vec3 v = normalize(u_camera_position - world.xyz);
    local_lights(world.xyz, n, v, v_vdiffuse, v_vspecular);
    if (u_dir_count > 0) v_vsun = u_dir_color[0].rgb * max(dot(n, u_dir_direction[0]), 0.0);
  }
  gl_Position = u_view_projection * world;
}
)";

inline constexpr const char* STANDARD_FS = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec2 v_uv;
in vec3 v_vdiffuse;
in vec3 v_vspecular;
in vec3 v_vsun;
uniform vec4 u_albedo;          // linear
uniform vec3 u_emission;        // linear * energy
uniform int u_unshaded;
uniform int u_per_vertex;
uniform int u_use_texture;
uniform sampler2D u_albedo_texture;
#include <sun_shadow>
uniform vec4 u_fog;             // linear colour, density
out vec4 frag_color;

void main() {
  vec4 albedo = u_albedo * v_color;
  if (u_use_texture == 1) {
    vec4 t = texture(u_albedo_texture, v_uv);
    albedo *= vec4(to_linear(t.rgb), t.a);
  }
  vec3 color;
  if (u_unshaded == 1) {
    color = albedo.rgb;
  } else {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(u_camera_position - v_world);
    vec3 diffuse;
    vec3 specular;
    float sh = u_dir_count > 0 ? sun_shadow(v_world, n) : 1.0;
    if (u_per_vertex == 1) {
      diffuse = v_vdiffuse + v_vsun * sh;
      specular = v_vspecular;
    } else {
      local_lights(v_world, n, v, diffuse, specular);
      if (u_dir_count > 0) {
        vec2 w = brdf(n, v, u_dir_direction[0]);
        diffuse += u_dir_color[0].rgb * w.x * sh;
        specular += u_dir_color[0].rgb * w.y * u_dir_color[0].a * sh;
      }
    }
    vec3 f0 = mix(vec3(0.04) * u_specular * 2.0, albedo.rgb, u_metallic);
    color = albedo.rgb * diffuse * (1.0 - u_metallic) + specular * f0;
  }
  color += u_emission;
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * length(v_world - u_camera_position));
    color = mix(color, u_fog.rgb, f);
  }
  frag_color = vec4(to_srgb(color), albedo.a);
}
)";

inline constexpr const char* DEPTH_VS = R"(#version 300 es
precision highp float;
in vec3 a_position;
in vec4 a_instance_row0;
in vec4 a_instance_row1;
in vec4 a_instance_row2;
uniform mat4 u_model;
uniform mat4 u_view_projection;
void main() {
  vec4 p = vec4(a_position, 1.0);
  vec3 local = vec3(dot(a_instance_row0, p), dot(a_instance_row1, p), dot(a_instance_row2, p));
  gl_Position = u_view_projection * (u_model * vec4(local, 1.0));
}
)";

inline constexpr const char* DEPTH_FS = R"(#version 300 es
precision mediump float;
void main() {}
)";

inline constexpr const char* SKY_VS = R"(#version 300 es
precision highp float;
in vec3 a_position;
out vec2 v_ndc;
void main() {
  v_ndc = a_position.xy;
  gl_Position = vec4(a_position.xy, 1.0, 1.0);
}
)";

inline constexpr const char* SKY_FS = R"(#version 300 es
precision highp float;
in vec2 v_ndc;
uniform mat4 u_inv_view_projection;
uniform vec3 u_camera_position;
uniform vec3 u_sky_top;
uniform vec3 u_sky_horizon;
uniform vec3 u_ground_bottom;
uniform vec4 u_fog_sky;  // sRGB fog colour, share
out vec4 frag_color;
void main() {
  vec4 far = u_inv_view_projection * vec4(v_ndc, 1.0, 1.0);
  vec4 near = u_inv_view_projection * vec4(v_ndc, -1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
  vec3 c = dir.y >= 0.0 ? mix(u_sky_horizon, u_sky_top, pow(dir.y, 0.6)) : mix(u_sky_horizon, u_ground_bottom, pow(-dir.y, 0.4));
  c = mix(c, u_fog_sky.rgb, u_fog_sky.a);
  frag_color = vec4(c, 1.0);
}
)";

inline constexpr const char* LABEL_VS = R"(#version 300 es
precision highp float;
in vec3 a_position;
in vec4 a_color;
in vec2 a_uv;
uniform mat4 u_view_projection;
uniform vec3 u_camera_position;
out vec4 v_color;
out vec2 v_uv;
out float v_distance;
void main() {
  v_color = a_color;
  v_uv = a_uv;
  v_distance = length(a_position - u_camera_position);
  gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)";

inline constexpr const char* LABEL_FS = R"(#version 300 es
precision highp float;
in vec4 v_color;
in vec2 v_uv;
in float v_distance;
uniform sampler2D u_atlas;
uniform vec4 u_fog;  // linear colour, density
out vec4 frag_color;
void main() {
  float a = texture(u_atlas, v_uv).r * v_color.a;
  if (a < 0.02) discard;
  vec3 c = v_color.rgb;
  if (u_fog.w > 0.0) {
    float f = 1.0 - exp(-u_fog.w * v_distance);
    c = mix(c, pow(u_fog.rgb, vec3(1.0 / 2.2)), f);
  }
  frag_color = vec4(c, a);
}
)";

}  // namespace engine::shaders
