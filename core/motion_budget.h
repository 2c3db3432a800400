// The power and frame budget, held by the main object as `power`. Each rendered frame it picks a
// frame-rate target (60, 30, 20, 15, 12, 10, 8, 6, 3 or unlimited) from what is happening on
// screen, and sizes the 3D view from a pixel budget that follows power saving, the host's pressure
// level, sustained load and runs of slow frames. It also throttles the ambient simulation (traffic
// and pedestrians) into fewer, longer steps while nothing needs it smooth.
//
// Off on the desktop unless `--mobile-budget` asks for it: then `tick`, `resize` and `restore` do
// nothing and `ambient_delta` hands every step's time on. Pacing differs by platform: the web keeps
// its loop running each browser frame and only switches drawing on or off (`due`); elsewhere the
// main loop's frame-rate cap becomes the target.
//
// The decisions use running scores, not histories: `tick` allocates nothing. `tick` reads the
// game into a `Scene` and hands it to `step`, which holds every rule and needs no game, so the rules
// are checked on tables of scenes.
#pragma once

#include "engine/core/math.h"

#include <array>

namespace engine {
class MainLoop;
class PageBridge;
}  // namespace engine

namespace city {

class drive;

class motion_budget {
 public:
  static constexpr int FAST = 60;
  static constexpr int ACTIVE = 30;
  static constexpr int PARKED = 20;
  static constexpr int MENU = 15;
  static constexpr double NORMAL_PIXELS = 930000.0;
  static constexpr double LOW_PIXELS = 660000.0;
  static constexpr std::array<double, 4> COMPACT_PIXELS{535000.0, 445000.0, 375000.0, 315000.0};
  static constexpr double SUSTAINED_PIXELS = 760000.0;
  // An ordinary device's ceiling at host level 1, 2, 3 (index 0 is no ceiling).
  static constexpr std::array<double, 4> LEVEL_PIXELS{NORMAL_PIXELS, 760000.0, 595000.0, 435000.0};
  static constexpr double COMPACT_LOW_PIXELS = 405000.0;
  static constexpr float MIN_SCALE = 0.42f;
  // Web pacing: a frame this early still draws.
  static constexpr long long SLACK_USEC = 1500;

  // What one frame shows, as `tick` reads it off the game.
  struct Scene {
    bool suspended = false;
    bool assembling = false;   // the arrival overview is being prepared
    bool overlay = false;      // phone, layout editor, map screen or an album shot
    bool moving = false;       // no overlay and the scene moves
    bool interacting = false;  // a finger holds a control, the camera or the map; a map zoom eases
    bool driving = false;      // the player drives the own vehicle
    bool low_memory = false;   // a low-memory period runs
    bool covered = false;      // web: a covered landing is being prepared (draw nothing)
    bool map_view = false;     // web: the live map tab's arrival view with its first view posted
    bool map_busy = false;     // ... and aerial tiles or scenery pages still wait
    double map_span = 0.0;     // ... and its view spans this many metres
  };

  bool enabled = false;
  bool web = false;
  bool compact = false;
  bool high_refresh = false;
  bool saver = false;
  bool pressured = false;
  bool sustained = false;
  int system_level = 0;
  double budget = NORMAL_PIXELS;
  int fps = 0;
  double idle = 0.0;
  double continuous = 0.0;
  double rest = 0.0;
  double slow = 0.0;
  double stable = 0.0;
  double missed = 0.0;
  double cooldown = 0.0;
  double accumulated = 0.0;
  long long deadline = 0;
  double original_fps = 0.0;
  // The render scale last worked out for the 3D view (1 until the budget sizes it).
  float scale = 1.0f;
  // The loop whose frame cap, drawing switch and render scale the budget sets; none in tests.
  engine::MainLoop* loop = nullptr;

  // Once at start-up, with the viewport size in pixels. The web reads `cityCompact` and
  // `cityPreferredRate` from the page.
  void configure(engine::vec2 viewport, engine::PageBridge* page = nullptr);
  // The player's frame-rate choice: 60 high refresh, 20 power saving, 30 neither.
  void choose_rate(int rate, engine::vec2 viewport);
  // The host's pressure level 0..3; other values and the current level are ignored.
  void set_system(int level, engine::vec2 viewport);
  bool reduced() const;
  // The 3D view's edges are smoothed (the renderer's edge filter, a pass over the drawn view that
  // costs a fraction of multisampling's fragment work and none of its buffers) while the budget is
  // off; a budgeted view goes without. The view is never multisampled.
  bool smooth_edges() const { return !enabled; }
  // Applies the render scale for this window (nothing when off or the window has no area).
  void resize(engine::vec2 viewport);
  // Seconds of ambient simulation for this physics step (0 skips it).
  double ambient_delta(double dt, bool online);
  // Web pacing: whether the frame at `now_usec` is drawn for this target.
  bool due(long long now_usec, int target);
  void wake_map();
  void tick(drive& game, double dt);
  void restore();

  // What the budget reads of the game for one frame.
  static Scene read(drive& game);
  // The rules of one frame on a read scene: updates the scores and returns the frame-rate target
  // (0 unlimited). `tick` is `step` on the game's scene, then the pacing.
  int step(const Scene& scene, double dt);
  // The pixel budget the flags give.
  double pixels() const;
  // clamp(sqrt(budget / area), MIN_SCALE, 1); 1 for a window without area.
  static float scale_for(double pixels, engine::vec2 viewport);
  // Whether the high rate may run this frame (updates the missed-frame score and the cooldown).
  bool high_rate(double dt, bool driving);

 private:
  void recompute();
  int map_rate(const Scene& scene) const;

  engine::vec2 window_{0.0f};
};

}  // namespace city
