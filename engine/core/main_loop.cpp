#include "engine/core/main_loop.h"

#include <cmath>
#include <time.h>

namespace engine {

namespace {

// Frame timestamps jitter by a fraction of a millisecond (the browser's frame callback above
// all); a frame that comes within a tenth of the capped interval counts as on time, or a 60 fps
// cap on a 60 Hz display would halve the rate.
constexpr double kCapTolerance = 0.1;

// A step that comes within this much of a whole step counts as whole, so that a simulated
// second of frames gives exactly its steps despite rounding in the summed frame times.
constexpr double kStepEpsilon = 1e-9;

void real_sleep(int64_t usec) {
  if (usec <= 0) return;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(usec / 1000000);
  ts.tv_nsec = static_cast<long>((usec % 1000000) * 1000);
  nanosleep(&ts, nullptr);
}

}  // namespace

void MainLoop::set_max_fps(double fps) {
  settings.max_fps = (std::isfinite(fps) && fps > 0.0) ? fps : 0.0;
}

void MainLoop::set_physics_ticks_per_second(double ticks) {
  if (!std::isfinite(ticks)) return;
  settings.physics_ticks_per_second = ticks < 1.0 ? 1.0 : (ticks > 1000.0 ? 1000.0 : ticks);
}

double MainLoop::physics_fraction() const {
  const double step = physics_step_seconds();
  const double f = accumulator_ / step;
  return f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
}

bool MainLoop::frame_due(double now) const {
  if (!started_ || !(settings.max_fps > 0.0)) return true;
  const double interval = 1.0 / settings.max_fps;
  return now >= next_frame_time_ - interval * kCapTolerance;
}

double MainLoop::seconds_until_next_frame(double now_seconds) const {
  if (!std::isfinite(now_seconds) || frame_due(now_seconds)) return 0.0;
  return next_frame_time_ - now_seconds;
}

bool MainLoop::iterate(double now) {
  if (ended_ || !std::isfinite(now)) return false;
  if (!frame_due(now)) return false;

  // Settings may have been written directly; keep them usable.
  if (!(settings.physics_ticks_per_second >= 1.0) || !std::isfinite(settings.physics_ticks_per_second)) {
    settings.physics_ticks_per_second = 60.0;
  }
  const int max_steps = settings.max_physics_steps_per_iteration < 1 ? 1 : settings.max_physics_steps_per_iteration;

  // Elapsed time; a clock that jumps back gives a zero-length frame, not a negative one.
  double dt = 0.0;
  if (started_) dt = now > last_time_ ? now - last_time_ : 0.0;
  last_time_ = now;
  last_dt_ = dt;
  elapsed_ += dt;

  // Frame-rate cap: the next slot follows this one; after a long stall it restarts from now
  // instead of letting a burst of frames catch up.
  if (settings.max_fps > 0.0) {
    const double interval = 1.0 / settings.max_fps;
    if (!started_ || now > next_frame_time_ + interval) {
      next_frame_time_ = now + interval;
    } else {
      next_frame_time_ += interval;
    }
  }
  started_ = true;
  ++iterations_;

  // 1. Events.
  events_.clear();
  backend_.poll_events(events_);
  for (const InputEvent& e : events_) {
    if (on_event) on_event(e);
    if (e.type == EventType::quit && settings.exit_on_quit_event) exit_.request(0);
  }

  // 2. Fixed physics steps from accumulated real time, at most max_steps of them.
  const double step = physics_step_seconds();
  accumulator_ += dt;
  int steps = 0;
  while (accumulator_ + kStepEpsilon >= step && steps < max_steps) {
    accumulator_ -= step;
    if (accumulator_ < 0.0) accumulator_ = 0.0;
    ++steps;
    ++physics_steps_;
    if (on_physics) on_physics(step);
    tree_.physics_process(step);
  }
  if (accumulator_ + kStepEpsilon >= step) {
    // Behind by more than the cap allows: drop whole steps, keep the fraction.
    const double behind = std::floor((accumulator_ + kStepEpsilon) / step);
    dropped_steps_ += static_cast<uint64_t>(behind);
    accumulator_ -= behind * step;
    if (accumulator_ < 0.0) accumulator_ = 0.0;
  }
  last_physics_steps_ = steps;

  // 3. Frame update.
  if (on_frame) on_frame(dt);
  tree_.process(dt);

  // 4. Drawing. With the render loop off nothing is drawn, so the callbacks waiting for a drawn
  // frame keep waiting.
  if (settings.render_loop) {
    backend_.draw(tree_);
    if (before_present) before_present();
    backend_.present();
    ++tree_.frames_drawn;
    if (on_frame_drawn) on_frame_drawn();
    tree_.run_after_frame_callbacks();
  }

  // 5. Deferred frees, then an exit request made anywhere in this iteration.
  tree_.flush_deletions();
  if (exit_.requested()) ended_ = true;
  return true;
}

int MainLoop::run(const Clock& clock, const std::function<void(int64_t usec)>& sleep_usec) {
  while (!ended_) {
    const double now = clock.now_seconds();
    if (iterate(now)) continue;
    if (ended_) break;
    // Too early for the cap: sleep the remainder (at least a tenth of a millisecond).
    int64_t wait = static_cast<int64_t>(std::ceil(seconds_until_next_frame(now) * 1e6));
    if (wait < 100) wait = 100;
    if (sleep_usec) {
      sleep_usec(wait);
    } else {
      real_sleep(wait);
    }
  }
  return exit_.code();
}

}  // namespace engine
