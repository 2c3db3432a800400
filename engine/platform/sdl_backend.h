// The desktop backend: an SDL2 window with an OpenGL ES 3.0 context, SDL's events translated into
// the engine's, and the frame drawn by the 3D renderer and the canvas renderer. With
// SDL_VIDEODRIVER=offscreen it renders through Mesa with no display at all (CI, sample pictures).
// No SDL type appears here: game code includes this header.
#pragma once

#include <memory>
#include <string>

#include "engine/core/backend.h"

namespace engine {

class CanvasRenderer;
class Renderer;

struct WindowOptions {
  std::string title = "Город";
  int width = 1280;
  int height = 720;
  bool resizable = true;
  bool vsync = true;
  std::string shader_root = "shaders";  // folder of the named shader programs
};

class SdlBackend final : public Backend {
 public:
  // Null, with the reason in `error`, when SDL's video, the window or a GLES 3 context cannot be had.
  static std::unique_ptr<SdlBackend> create(const WindowOptions& options, std::string* error = nullptr);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  std::string name() const override { return "gles3"; }
  bool is_headless() const override { return false; }
  // Draws the 3D scene at the render scale, then the canvas layers under the tree's root.
  // Touches are reported with small finger indices (the lowest free one at the press); mouse,
  // touch and wheel positions are in drawable pixels. Focus loss first cancels every held touch
  // (touch_cancel each) and forgets the held keys, whose releases will not arrive.
  void poll_events(std::vector<InputEvent>& out) override;
  bool is_key_held(Key key) const override;
  int viewport_width() const override;
  int viewport_height() const override;
  void draw(SceneTree& tree) override;
  void present() override;

  // The renderers drawing into this window (null when the context cannot run them; draw() then
  // only clears): stats, frame read-back, freeing GPU memory.
  Renderer* renderer();
  CanvasRenderer* canvas_renderer();

  int held_touches() const;
  std::string video_driver() const;  // SDL's driver: "x11", "wayland", "offscreen", ...
  std::string gl_renderer() const;   // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
  std::string gl_version() const;    // GL_VERSION

 private:
  struct Impl;
  explicit SdlBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The SDL backend, or, when no video device opens at all, the headless backend at the requested
// size; the fallback says so in one line on stderr.
std::unique_ptr<Backend> make_backend(const WindowOptions& options = {});

}  // namespace engine
