// The web backend: a WebGL 2 context on the page's canvas, the browser's touch, mouse, key, focus and
// resize events (html5.h) translated into the engine's, and the frame drawn into the canvas: the 3D
// scene at the render scale, then the canvas layers under the tree's root. The browser shows the
// frame when the frame callback returns, so present() has nothing to do, and pixels can be read
// back between draw() and the end of the callback.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/backend.h"

namespace engine {

class CanvasRenderer;
class Renderer;

class WebBackend final : public Backend {
 public:
  // Null, with the reason in `error`, when the page has no such canvas or no WebGL 2.
  // The 3D renderer's named shader programs are read from `shader_root` (preloaded with the page).
  static std::unique_ptr<WebBackend> create(const std::string& canvas_selector = "#canvas",
                                            std::string* error = nullptr,
                                            const std::string& shader_root = "shaders");
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  std::string name() const override { return "webgl2"; }
  bool is_headless() const override { return false; }
  // Touches get small finger indices (the lowest free one at the press); positions are in canvas
  // pixels. Losing focus or hiding the page cancels every held touch (touch_cancel each) and forgets
  // the held keys, whose releases will not arrive.
  void poll_events(std::vector<InputEvent>& out) override;
  bool is_key_held(Key key) const override;
  int viewport_width() const override;
  int viewport_height() const override;
  void draw(SceneTree& tree) override;
  void present() override {}

  int held_touches() const;
  // The 3D renderer that draw() uses; null when the context could not run its programs (the frame
  // is then only cleared).
  Renderer* renderer();
  // The 2D canvas renderer that draws the canvas layers over the 3D frame; null when it cannot run.
  CanvasRenderer* canvas_renderer();
  // Canvas pixels per CSS pixel (the device pixel ratio the canvas was sized with).
  float pixel_scale() const;
  std::string gl_renderer() const;
  std::string gl_version() const;

 private:
  struct Impl;
  explicit WebBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// KeyboardEvent.code ("KeyA", "ArrowUp", ...) as the engine's physical key; unknown for the rest.
Key key_from_code(std::string_view code);
// The character a KeyboardEvent.key names when it is exactly one code point ("a", "ж"), else 0.
int32_t logical_from_key(std::string_view key);

}  // namespace engine
