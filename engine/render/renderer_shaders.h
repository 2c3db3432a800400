// Sources of the renderer's built-in GLSL ES 3.00 programs. Lighting is done in linear space and the
// result written as sRGB, since the default framebuffer is not an sRGB one.
#pragma once

namespace engine::shaders {

// Holds the GLSL text of the programs that light surfaces, write depth, paint the sky, draw text
// and smooth edges. COMMON carries the version line and the lighting functions, so it must stand
// in front of STANDARD_VS and STANDARD_FS; the other programs are complete by themselves. A
// surface vertex goes through the instance rows, then u_model, then u_view_projection, and
// u_per_vertex decides which stage calls local_lights. That function starts at directional light
// 1, because light 0 is the sun, which is added separately so that sun_shadow can dim it alone.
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
  // The text between the angle brackets of the include line. expand_includes compares it exactly,
  // so case and inner spaces count.
  const char* name;
  // Pasted in as it stands and not searched for further include lines, so one piece cannot pull in
  // another.
  const char* text;
};
// expand_includes looks names up here, so a new piece needs an entry. In sun_shadow, split s picks
// a cell of a 2 x 2 atlas: s = 3 gives column 3 - 1 * 2 = 1 and row 1, each times u_shadow_tile.
// The offset along the normal grows with the split (s + 1 times u_shadow_bias). The result
// averages four comparisons around the point, then fades: with u_shadow_max 100 and depth 95 the
// fade is 0.5, so a fully shadowed point answers 0.5. Points outside the split's box count as lit.
inline constexpr ShaderChunk CHUNKS[] = {{"sun_shadow", SUN_SHADOW}};

// The cofactor columns keep normals perpendicular under uneven scale: with x stretched by 2 they
// are (1,0,0), (0,2,0) and (0,0,2), so the normal (1,1,0) becomes (1,2,0), leaning away from the
// stretched axis as it should. A mirroring instance has a negative determinant, which would turn
// the normals inwards, hence the sign flip. A normal of no length becomes straight up instead of
// dividing by zero. Vertex colours are decoded only when u_vertex_srgb says so, instance colours
// always. v_vsun travels apart from v_vdiffuse because the shadow is looked up per fragment.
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

// The include line must start at the first column and end with its bracket, or expand_includes
// passes it over. u_shadow_atlas needs a texture unit of its own even without shadows, since GL
// rejects a draw in which samplers of different types share a unit. In per-vertex mode the sun
// adds no specular. With u_specular 0.5, a non-metal reflects 0.04 of the specular light; at
// u_metallic 1 the diffuse part vanishes and the albedo tints the specular. Fog is mixed before
// to_srgb, while colours are still linear: density 0.01 at distance 100 gives 1 - exp(-1), about
// 0.63 fog.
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

// Repeats the position steps of STANDARD_VS in the same order. A change to how that program places
// vertices has to be made here too, or the depth written would belong to a different shape from
// the one seen. It takes no normals, colours or uvs, so a draw needs only positions and instance
// rows.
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

// Empty because the rasteriser supplies the depth, but still needed: a GLES program does not link
// without a fragment stage. With no discard, every covered fragment counts, so textures cut no
// holes in the shape.
inline constexpr const char* DEPTH_FS = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Setting z and w both to 1 puts each fragment at the far plane, whatever z the vertices hold.
// With depth cleared to 1, the depth test must therefore accept equal values, or no sky would
// appear. v_ndc runs from -1 to 1; EDGE_FS reads the same varying and turns it into uvs, so the
// corner (-1, 1) becomes (0, 1).
inline constexpr const char* SKY_VS = R"(#version 300 es
precision highp float;
in vec3 a_position;
out vec2 v_ndc;
void main() {
  v_ndc = a_position.xy;
  gl_Position = vec4(a_position.xy, 1.0, 1.0);
}
)";

// The view ray comes from unprojecting the pixel on the near and far planes and subtracting; each
// point needs its own divide by w first. The branch on dir.y also keeps a negative base out of
// pow, where GLSL leaves the result undefined. At dir.y 0.5 the colour is 0.5^0.6, about 0.66, of
// the way from horizon to top. Nothing is converted on output, so the sky colours must arrive in
// sRGB, like the fog colour.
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

// There is no model matrix: a_position is already in world space, so text has to be placed and
// turned before its vertices are uploaded. The fog distance is measured at the vertices and
// interpolated between them.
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

// The edge filter over the drawn 3D view, from its texture into the window: a pixel on a contrast
// edge is blended with its neighbour across the edge by how far it lies from the edge's ends along
// it (a stair step of a slanted edge thus gets a ramp of coverage, as multisampling would give),
// and a lone pixel that stands out of its eight neighbours (a sub-pixel thing) by its contrast with
// their mean. Flat areas and soft gradients pass as they are. Drawn as the sky is (SKY_VS), with the
// depth test off.
inline constexpr const char* EDGE_FS = R"(#version 300 es
precision highp float;
in vec2 v_ndc;
uniform sampler2D u_view;
uniform vec2 u_texel;  // one texel of u_view in uv
out vec4 frag_color;

const float LEAST_CONTRAST = 0.06;      // below this a pixel is left alone ...
const float RELATIVE_CONTRAST = 0.15;   // ... or below this share of its brightest neighbour
const float END_SHARE = 0.25;           // an edge ends where its contrast falls to this share
const float LONE_WEIGHT = 0.7;          // how much of a lone pixel's contrast is blended away
const int STEPS = 8;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
float at(vec2 uv) { return luma(textureLod(u_view, uv, 0.0).rgb); }

void main() {
  vec2 uv = v_ndc * 0.5 + 0.5;
  vec4 centre = textureLod(u_view, uv, 0.0);
  float m = luma(centre.rgb);
  float n = luma(textureLodOffset(u_view, uv, 0.0, ivec2(0, 1)).rgb);
  float s = luma(textureLodOffset(u_view, uv, 0.0, ivec2(0, -1)).rgb);
  float e = luma(textureLodOffset(u_view, uv, 0.0, ivec2(1, 0)).rgb);
  float w = luma(textureLodOffset(u_view, uv, 0.0, ivec2(-1, 0)).rgb);
  float hi = max(max(max(n, s), max(e, w)), m);
  float lo = min(min(min(n, s), min(e, w)), m);
  float contrast = hi - lo;
  if (contrast < max(LEAST_CONTRAST, hi * RELATIVE_CONTRAST)) {
    frag_color = centre;
    return;
  }
  float ne = luma(textureLodOffset(u_view, uv, 0.0, ivec2(1, 1)).rgb);
  float nw = luma(textureLodOffset(u_view, uv, 0.0, ivec2(-1, 1)).rgb);
  float se = luma(textureLodOffset(u_view, uv, 0.0, ivec2(1, -1)).rgb);
  float sw = luma(textureLodOffset(u_view, uv, 0.0, ivec2(-1, -1)).rgb);
  // A lone pixel: its contrast with the mean of its ring.
  float ring = (2.0 * (n + s + e + w) + ne + nw + se + sw) / 12.0;
  float lone = clamp(abs(ring - m) / contrast, 0.0, 1.0);
  lone = lone * lone * (3.0 - 2.0 * lone) * LONE_WEIGHT;
  lone *= lone;
  // Which way the edge runs: brightness changes more across rows (a level edge) or across columns.
  float across_rows = abs(n + s - 2.0 * m) * 2.0 + abs(ne + se - 2.0 * e) + abs(nw + sw - 2.0 * w);
  float across_cols = abs(e + w - 2.0 * m) * 2.0 + abs(ne + nw - 2.0 * n) + abs(se + sw - 2.0 * s);
  bool level = across_rows >= across_cols;
  // The neighbour across the edge: the side with the larger step.
  float before = level ? s : w, after = level ? n : e;
  vec2 across = level ? vec2(0.0, u_texel.y) : vec2(u_texel.x, 0.0);
  vec2 along = level ? vec2(u_texel.x, 0.0) : vec2(0.0, u_texel.y);
  float step_before = abs(before - m), step_after = abs(after - m);
  float other = step_before >= step_after ? before : after;
  if (step_before >= step_after) across = -across;
  float gradient = max(step_before, step_after);
  // Walk along the edge, halfway between this row and the other, until its mean leaves the edge's.
  float edge = 0.5 * (m + other);
  vec2 mid = uv + 0.5 * across;
  float reach = END_SHARE * gradient;
  vec2 to_neg = mid, to_pos = mid;
  float end_neg = edge, end_pos = edge;
  bool open_neg = true, open_pos = true;
  for (int i = 0; i < STEPS; ++i) {
    float stride = i < 4 ? 1.0 : (i < 6 ? 2.0 : 4.0);
    if (open_neg) {
      to_neg -= along * stride;
      end_neg = at(to_neg);
      open_neg = abs(end_neg - edge) < reach;
    }
    if (open_pos) {
      to_pos += along * stride;
      end_pos = at(to_pos);
      open_pos = abs(end_pos - edge) < reach;
    }
    if (!open_neg && !open_pos) break;
  }
  float d_neg = level ? uv.x - to_neg.x : uv.y - to_neg.y;
  float d_pos = level ? to_pos.x - uv.x : to_pos.y - uv.y;
  // Only the end nearer this pixel decides, and only when the edge turns towards this side there
  // (else this pixel is on the far side of the step and keeps its colour).
  bool nearer_neg = d_neg < d_pos;
  float end = nearer_neg ? end_neg : end_pos;
  bool centre_side = (m - edge) < 0.0;
  float blend = ((end - edge) < 0.0) != centre_side ? 0.5 - min(d_neg, d_pos) / (d_neg + d_pos) : 0.0;
  blend = max(blend, lone);
  frag_color = textureLod(u_view, uv + across * blend, 0.0);
}
)";

}  // namespace engine::shaders
