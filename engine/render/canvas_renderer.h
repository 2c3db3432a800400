// Draws recorded canvas commands with OpenGL ES 3.0 (WebGL 2 on the web): tessellated into one
// dynamic vertex buffer, batched by texture and clip, alpha blended over what the framebuffer holds
// (the 3D frame). Needs a current GL context for init() and draw(); no GL type leaks out of here.
#pragma once

#include "engine/render/canvas.h"
#include "engine/render/canvas_mesh.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Font;

class CanvasRenderer {
 public:
  CanvasRenderer();
  ~CanvasRenderer();
  CanvasRenderer(const CanvasRenderer&) = delete;
  CanvasRenderer& operator=(const CanvasRenderer&) = delete;

  // Compiles the canvas program and makes the buffers; false (with last_error()) when the context
  // cannot. draw() calls it on first use.
  bool init();
  bool ready() const;
  // Frees the GL objects; the context must still be current. The destructor does not touch GL.
  void shutdown();

  // The font text is drawn with; by default the shared default font.
  void set_font(Font* font);

  // Draws every layer in order over the current framebuffer (viewport width x height pixels).
  // Items with a pending redraw are re-recorded first.
  void draw(CanvasLayers& layers, int width, int height);
  void draw(const std::vector<CanvasCommand>& commands, int width, int height);
  void draw_mesh(const CanvasMesh& mesh, int width, int height);

  // A program for full-rect shader controls: a GLSL ES 3.00 fragment shader that reads
  // `in vec2 v_uv; in vec4 v_color;` and writes `out vec4 frag_color`. Unknown names draw as a
  // rectangle of the control's colour.
  bool add_shader(const std::string& name, const std::string& fragment_source);

  // Drops the cached texture of an image whose pixels changed, so the next draw uploads it again.
  // (Scene textures are uploaded again by themselves when their version changes.)
  void forget_image(const Image* image);
  // How scene textures become GL texture names: the 3D renderer's texture_handle, so that render
  // target outputs and shared textures are drawn without a second copy. Without one, the canvas
  // uploads a scene texture's image itself (render target outputs then draw nothing).
  // Where programs not added by hand are looked for: a shader batch naming a program that is missing
  // reads `root`/NAME.frag once; one that cannot be read or linked draws with the plain program and
  // says so in one line.
  void set_shader_root(const std::string& root);
  void set_texture_resolver(std::function<unsigned(const TextureRef&)> resolver);

  int last_draw_calls() const;
  size_t last_triangles() const;
  const std::string& last_error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
