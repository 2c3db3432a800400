// The power and frame budget, held by the main object as `power`: the frame-rate target and the 3D
// render resolution, the ambient simulation's time step. For now it only keeps its state: the
// target stays unlimited, the resolution untouched and every step goes to the ambient simulation.
// It does decide the 3D view's multisampling, which start-up applies: none while the budget acts.
#pragma once

#include "engine/core/math.h"

#include <array>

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
  // Samples per pixel of the 3D view while the budget is off; a budgeted view renders without.
  static constexpr int SAMPLES = 4;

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

  // Once at start-up, with the viewport size in pixels.
  void configure(engine::vec2 viewport);
  // The player's frame-rate choice: 60 high refresh, 20 power saving, 30 neither.
  void choose_rate(int rate, engine::vec2 viewport);
  // The host's pressure level 0..3; other values and the current level are ignored.
  void set_system(int level, engine::vec2 viewport);
  bool reduced() const;
  // The 3D view's multisampling: none while the budget acts, else SAMPLES.
  int multisample() const { return enabled ? 0 : SAMPLES; }
  void resize(engine::vec2 viewport);
  // Seconds of ambient simulation for this physics step (0 skips it).
  double ambient_delta(double dt, bool online);
  bool due(long long now_usec, int target) const;
  void wake_map();
  void tick(drive& game, double dt);
  void restore();
};

}  // namespace city
