// The 3D renderer on OpenGL ES 3.0 / WebGL 2 (it reports itself as "gl_compatibility"): forward shading with
// one directional light and its shadow maps, a few point and spot lights per draw, sky, ambient and
// fog, instanced batches, CPU particles, 3D text and off-screen render targets. It needs a current
// GLES 3 context for every call after construction.
//
// Shader materials name a program `<root>/<name>.vert` + `.frag` (`#version 300 es`). Inputs are
// bound by name: a_position, a_normal, a_color, a_uv, a_uv2, and per instance a_instance_row0..2
// (the 3x4 transform rows; identity rows for a single mesh), a_instance_color, a_instance_custom.
// Uniforms set when the program declares them: u_view, u_projection, u_view_projection,
// u_inv_view_projection, u_camera_position, u_time, u_sun_direction (towards the sun), u_sun_color
// (colour * energy, linear), u_ambient (linear), u_fog_color, u_fog_density, u_fog_sky_affect, every
// global shader parameter and every material parameter under its own name. Textures take units in
// order from 0; the sun's shadow atlas sits on unit 15. A fragment source line `#include <sun_shadow>`
// pulls in the shared `sun_shadow(world, normal)` and its uniforms (u_shadow_*, u_split_far,
// u_camera_forward), set for every program as for the standard material. A sky program is drawn
// over the whole view (a camera with a sky floor: over the grid cells of the view above it) with
// a_position in clip space (z = 1), after the opaque surfaces that write depth, over the pixels
// they left at the far plane.
//
// What is drawn comes from the scene tree's render list (SceneTree::render_list), so a frame visits
// only what draws and its holders. Batches that cull their instances (MultiMeshInstance::
// cull_instances) are culled and range-tested instance by instance, and alike ones (same mesh,
// material, layers, range, shadow rule and layout) are drawn as one, whichever nodes hold them: the
// instances a pass keeps go out in one call. A shadow cascade draws only the casters that leave a
// shadow in it: wide enough for its texels (MIN_CASTER_TEXELS) and near enough to the part of the
// view whose shadows it holds for theirs to reach it.
#pragma once

#include "engine/core/math.h"
#include "engine/data/image.h"
#include "engine/scene/texture.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class SceneTree;
class ShaderGlobals;

struct RenderStats {
  int draw_calls = 0;           // in the last frame, every pass and render target included
  int objects_drawn = 0;        // visible meshes, batches, particle systems, labels
  uint64_t triangles = 0;       // in the last frame's draw calls (instances counted one by one)
  uint64_t shadow_triangles = 0;  // ... of them, in its shadow cascades
  uint64_t texture_bytes = 0;   // video memory held in textures and renderbuffers now
  uint64_t buffer_bytes = 0;    // held in vertex and index buffers now
};

class Renderer {
 public:
  static constexpr const char* KIND = "gl_compatibility";
  static constexpr int SHADOW_ATLAS_SIZE = 2048;
  static constexpr int MAX_LIGHTS_PER_DRAW = 8;
  // A shadow caster whose bounds are narrower than this many texels of a cascade (their middle
  // edge, so a pole counts by its thickness and a slab by its width) is left out of that cascade:
  // small things cast into the near cascades only, where their shadows show.
  static constexpr float MIN_CASTER_TEXELS = 3.0f;

  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Builds the built-in programs in the current context; false (and draw() does nothing) when the
  // context cannot run them. `shader_root` is the folder of the named shader programs.
  bool init(const std::string& shader_root = "shaders");
  bool ready() const;
  const char* kind() const { return KIND; }
  std::string driver_name() const;

  void set_shader_root(const std::string& root);
  // The table of global shader parameters (null: none). Must outlive its use by the renderer.
  void set_shader_globals(const ShaderGlobals* globals);
  // The 3D scene is drawn at this share of the window size and scaled up (0.25..1).
  void set_render_scale(float scale);
  float render_scale() const;
  // The 3D scene is drawn with this many samples per pixel and resolved (0 or 1: no
  // multisampling). `multisample()` answers the count in use: the one asked for, lowered to what
  // the context offers, 0 when it offers none.
  void set_multisample(int samples);
  int multisample() const;
  // The 3D view goes to the window through an edge filter (one pass over its pixels that blends
  // the pixels of contrast edges along them, and lone sub-pixel specks with their surroundings),
  // instead of being copied. Only while the view is neither multisampled nor scaled; `edge_filter()`
  // answers whether the last frame used it.
  void set_edge_filter(bool on);
  bool edge_filter() const;
  // Seconds since the start, handed to programs as u_time.
  void set_time(double seconds);

  // Draws the render targets that ask for it, then the tree's current scene through its current
  // camera into the default framebuffer of width x height pixels. Without a camera the frame is
  // only cleared.
  void draw(SceneTree& tree, int width, int height);

  // The pixels of the default framebuffer as drawn so far this frame (call after draw() and
  // before presenting), RGBA8, top row first.
  Image read_pixels() const;
  // The same, written as a PNG; false on failure.
  bool save_png(const std::string& path) const;

  const RenderStats& stats() const;
  int draw_calls() const { return stats().draw_calls; }
  uint64_t video_memory_bytes() const { return stats().texture_bytes + stats().buffer_bytes; }

  // The GL texture name of a texture (uploading it when needed; render target outputs once
  // drawn); 0 when there is none. For the 2D canvas, which draws the same textures.
  unsigned texture_handle(const TextureRef& texture);
  // Frees every GPU object (e.g. on a memory warning); they come back as needed.
  void release_resources();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
