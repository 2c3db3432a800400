// The map tab's eased zoom and its cross-fade from the aerial model to the streamed street city.
//
// The eased zoom moves the scale geometrically toward `destination` over ZOOM_TIME s; zooms during
// it compound on the destination. The cross-fade follows the span: closer than CLOSE_IN the view
// is close, wider than CLOSE_OUT it is not (in between it keeps its state), wider than RESET
// everything is reset at once. While close and the street is ready the street share `detail`
// rises to 1 in FADE_TIME s, and falls back when the view leaves. Between 0 and 1 the main camera
// draws the street city and an off-screen picture of the aerial model (at most TARGET_MOST px on
// its longer side, from the same viewpoint) is laid over it behind the map's canvas, fading out as
// the detail grows. During a low-memory period a fade is a jump.
#pragma once

#include "engine/scene/camera.h"
#include "engine/scene/render_target.h"

namespace engine {
class Canvas;
}

namespace city {

class vista;

class flight_blend {
 public:
  static constexpr float CLOSE_IN = 264.0f, CLOSE_OUT = 298.0f, RESET = 470.0f;
  static constexpr double ZOOM_TIME = 0.32, FADE_TIME = 0.34, LONGEST_STEP = 0.05;
  static constexpr int TARGET_MOST = 896;
  static constexpr float LEAST_SHADOW = 145.0f, SHADOW_PER_SPAN = 1.76f, AERIAL_SHADOW = 3200.0f;

  vista* map = nullptr;
  float detail = 0.0f;                   // the street share of the picture
  bool close = false;                    // the view is close enough for the street city
  float destination = 0.0f;              // the eased zoom's scale, metres per canvas pixel
  double remaining = 0.0;                // seconds left of the eased zoom
  engine::RenderTarget* port = nullptr;  // made on the first fade
  engine::Camera* aerial = nullptr;
  bool overlay = false;  // the picture is laid behind the map's canvas
  float opacity = 0.0f;  // ... with this opacity
  bool paused = true;    // the render target does not update

  // Starts the eased zoom by `factor` or lengthens a running one.
  void zoom(float factor);
  // One eased step.
  void ease(double dt);
  // After every camera placement in the map tab.
  void position(float span);
  // The fade step outside the live map tab; `ready`: the street city is there to fade into.
  void tick(double dt, float span, bool ready);
  // The live map tab's detail: toward 1 while close and the street is ready, else toward 0.
  void live_step(double dt, bool ready);
  // Far again: not close, detail 0, the render target paused.
  void reset();
  void pause();
  // The aerial picture behind the map's canvas of `size` canvas pixels, while a fade runs.
  void draw_overlay(engine::Canvas& canvas, engine::vec2 size) const;

 private:
  // One detail step toward `goal`, a jump during a low-memory period.
  void step_toward(float goal, double dt);
};

}  // namespace city
