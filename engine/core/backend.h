// What the main loop needs of a platform: events, held keys, the viewport, drawing and presenting.
// Implemented by the headless backend (tests, no display), the SDL2 + GLES 3 backend and the web one.
#pragma once

#include "engine/core/input.h"

#include <cmath>
#include <string>
#include <vector>

namespace engine {

class SceneTree;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string name() const = 0;  // "headless", "gles3", "webgl2"
  virtual bool is_headless() const = 0;
  // Appends the events that arrived since the last call.
  virtual void poll_events(std::vector<InputEvent>& out) = 0;
  virtual bool is_key_held(Key key) const = 0;
  virtual int viewport_width() const = 0;
  virtual int viewport_height() const = 0;
  // Draws the tree's current frame (3D scene through its current camera, then the canvas layers).
  virtual void draw(SceneTree& tree) = 0;
  // Shows the drawn frame (swaps buffers); the headless backend only counts it.
  virtual void present() = 0;

  // The 3D render scale (fraction of the viewport's pixels the 3D scene is drawn at), a plain
  // setting the main loop writes and a backend reads when it draws. Kept within [0.1, 4];
  // non-finite values are ignored.
  float render_scale() const { return render_scale_; }
  void set_render_scale(float scale) {
    if (!std::isfinite(scale)) return;
    render_scale_ = scale < 0.1f ? 0.1f : (scale > 4.0f ? 4.0f : scale);
  }
  // Samples per pixel of the 3D scene (0 or 1: no multisampling), another plain setting of the
  // main loop; kept within [0, 16]. The renderer lowers it to what the context offers.
  int multisample() const { return multisample_; }
  void set_multisample(int samples) { multisample_ = samples < 0 ? 0 : (samples > 16 ? 16 : samples); }
  // Whether the 3D scene's edges are smoothed by a filter over the drawn view (one pass over its
  // pixels, far cheaper than multisampling in a software rasteriser). Off when the view is
  // multisampled or drawn below the window's size.
  bool edge_filter() const { return edge_filter_; }
  void set_edge_filter(bool on) { edge_filter_ = on; }

 private:
  float render_scale_ = 1.0f;
  int multisample_ = 0;
  bool edge_filter_ = false;
};

}  // namespace engine
