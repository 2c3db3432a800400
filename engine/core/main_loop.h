// The main loop: one iteration polls events, runs the fixed physics steps that real time has
// accumulated, updates the frame, draws and presents, runs the after-frame callbacks and frees
// the nodes queued for deletion. The desktop calls `run`; the web calls `iterate` from the
// browser's frame callback.
#pragma once

#include "engine/core/app_args.h"
#include "engine/core/backend.h"
#include "engine/core/clock.h"
#include "engine/scene/scene_tree.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

struct MainLoopSettings {
  double physics_ticks_per_second = 60.0;  // fixed steps per second
  int max_physics_steps_per_iteration = 8;  // catch-up cap; time beyond it is dropped
  double max_fps = 0.0;                     // frame-rate cap; 0 = none
  bool render_loop = true;                  // false: callbacks go on, nothing is drawn or presented
  bool exit_on_quit_event = true;           // a window close request ends the loop with code 0
};

class MainLoop {
 public:
  MainLoop(Backend& backend, SceneTree& tree) : backend_(backend), tree_(tree) {}

  // Callbacks of the game's main object; any of them may be empty.
  std::function<void(const InputEvent&)> on_event;
  std::function<void(double step)> on_physics;  // before the tree's physics_process, per step
  std::function<void(double dt)> on_frame;      // before the tree's process
  std::function<void()> on_frame_drawn;         // after a frame has been presented
  // After a frame has been drawn and before it is presented: the drawn pixels can still be read.
  std::function<void()> before_present;

  // Runs one iteration at `now_seconds` on a monotonic time line. Returns false, having done
  // nothing, when the frame-rate cap says it is too early, when the time is not finite, or once
  // the loop has ended.
  bool iterate(double now_seconds);
  // The desktop loop: iterates until an exit request is honoured, sleeping through the time the
  // frame-rate cap leaves between iterations. `sleep_usec` defaults to a real sleep; tests pass a
  // function that advances a ManualClock.
  int run(const Clock& clock, const std::function<void(int64_t usec)>& sleep_usec = {});
  // Seconds from `now_seconds` until the frame-rate cap lets the next iteration run (0: now).
  double seconds_until_next_frame(double now_seconds) const;

  // ---- settings ----
  MainLoopSettings settings;
  void set_max_fps(double fps);  // negative or non-finite: no cap
  void set_physics_ticks_per_second(double ticks);  // kept within [1, 1000]
  void set_render_loop_enabled(bool on) { settings.render_loop = on; }
  void set_render_scale(float scale) { backend_.set_render_scale(scale); }
  float render_scale() const { return backend_.render_scale(); }
  void set_multisample(int samples) { backend_.set_multisample(samples); }
  int multisample() const { return backend_.multisample(); }
  void set_edge_filter(bool on) { backend_.set_edge_filter(on); }
  bool edge_filter() const { return backend_.edge_filter(); }
  // Pauses the whole scene; nodes with ProcessMode::always keep processing.
  void set_paused(bool paused) { tree_.paused = paused; }
  bool paused() const { return tree_.paused; }

  // ---- exit ----
  void request_exit(int code) { exit_.request(code); }
  // True once a request has been honoured at the end of an iteration.
  bool exit_requested() const { return ended_; }
  int exit_code() const { return exit_.code(); }

  // ---- counters ----
  uint64_t iterations() const { return iterations_; }
  uint64_t physics_steps() const { return physics_steps_; }
  int last_physics_steps() const { return last_physics_steps_; }
  uint64_t dropped_physics_steps() const { return dropped_steps_; }
  double last_frame_dt() const { return last_dt_; }
  // Time the loop has accounted since its first iteration (the sum of the frames' elapsed time).
  double elapsed_seconds() const { return elapsed_; }
  // Fraction of a physics step accumulated but not yet run (for interpolating drawn positions).
  double physics_fraction() const;
  double physics_step_seconds() const { return 1.0 / settings.physics_ticks_per_second; }

  Backend& backend() { return backend_; }
  SceneTree& tree() { return tree_; }

 private:
  bool frame_due(double now) const;

  Backend& backend_;
  SceneTree& tree_;
  ExitRequest exit_;
  bool ended_ = false;
  bool started_ = false;
  double last_time_ = 0.0;        // time of the previous iteration that ran
  double next_frame_time_ = 0.0;  // earliest time the cap lets the next iteration run
  double accumulator_ = 0.0;      // real time not yet consumed by physics steps
  double last_dt_ = 0.0;
  uint64_t iterations_ = 0;
  uint64_t physics_steps_ = 0;
  uint64_t dropped_steps_ = 0;
  double elapsed_ = 0.0;
  int last_physics_steps_ = 0;
  std::vector<InputEvent> events_;
};

}  // namespace engine
