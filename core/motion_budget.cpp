/*
 * Turns the state of the game into a frame-rate target and a render scale. On each tick, read()
 * condenses the game into a Scene, step() updates the running idle, load and slow-frame counters
 * and picks a target, and tick() applies it by gating draws on the web or by a frame cap
 * elsewhere. The load flags set in step() join the player's, page's and host's choices in
 * pixels(), and recompute() passes the resulting scale to the loop.
 */
#include "core/motion_budget.h"

#include "core/drive.h"
#include "engine/core/clock.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"

#include <algorithm>
#include <cmath>

namespace city {

namespace {

constexpr double IDLE_CAP = 12.0;
constexpr double PARKED_IDLE = 2.0;   // s without movement: 20 frames a second
constexpr double DOZING_IDLE = 9.0;   // ... 12 frames a second
constexpr double CONTINUOUS_CAP = 90.0;
// Must stay below CONTINUOUS_CAP: the counter is clamped there, so a higher threshold could never
// be reached.
constexpr double SUSTAINED_AT = 89.99;
constexpr double SUSTAINED_REST = 35.0;
constexpr double SLOW_FRAME = 0.048;
constexpr double PRESSURE_AT = 1.35;
constexpr double STABLE_FOR = 20.0;
constexpr double MISSED_FRAME = 0.023;
constexpr double FAST_COOLDOWN = 30.0;

// Infinity would pass the size comparisons, so finiteness is tested too. The minimum of one keeps
// the division in scale_for() away from zero.
bool has_area(engine::vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y) && v.x >= 1.0f && v.y >= 1.0f; }

}  // namespace

// ---- budget and render scale --------------------------------------------------------------------

double motion_budget::pixels() const {
  const int level = std::clamp(system_level, 0, 3);
  if (compact) {
    // Sustained load counts as at least level 1 here, so it changes nothing once the host reports
    // 1 or more.
    double b = COMPACT_PIXELS[static_cast<size_t>(std::max(level, sustained ? 1 : 0))];
    if (saver || pressured) b = std::min(b, COMPACT_LOW_PIXELS);
    return b;
  }
  double b = NORMAL_PIXELS;
  if (sustained) b = SUSTAINED_PIXELS;
  // Overrides the sustained budget rather than combining with it; the host level below can then
  // only lower the result.
  if (saver || pressured) b = LOW_PIXELS;
  return std::min(b, LEVEL_PIXELS[static_cast<size_t>(level)]);
}

// The budget is an area and the scale applies per axis, hence the square root: a budget of a
// quarter of the viewport gives 0.5. MIN_SCALE wins over the budget on very large viewports.
float motion_budget::scale_for(double pixels, engine::vec2 viewport) {
  if (!has_area(viewport)) return 1.0f;
  const double area = static_cast<double>(viewport.x) * static_cast<double>(viewport.y);
  return static_cast<float>(std::clamp(std::sqrt(pixels / area), static_cast<double>(MIN_SCALE), 1.0));
}

void motion_budget::recompute() {
  // Must come before resize(), which derives the scale from the stored budget.
  budget = pixels();
  resize(window_);
}

void motion_budget::resize(engine::vec2 viewport) {
  if (!enabled || !has_area(viewport)) return;
  window_ = viewport;
  scale = scale_for(budget, viewport);
  if (loop != nullptr) {
    loop->set_render_scale(scale);
    loop->set_multisample(0);
    loop->set_edge_filter(smooth_edges());
  }
}

// ---- choices from the page, the player and the host ---------------------------------------------

void motion_budget::configure(engine::vec2 viewport, engine::PageBridge* page) {
  if (has_area(viewport)) window_ = viewport;
  if (web && page != nullptr) {
    compact = page->read("cityCompact").is_true();
    const engine::PageValue rate = page->read("cityPreferredRate");
    // Any other number is ignored and leaves the current rate flags alone.
    if (rate.is_number() && (rate.number == PARKED || rate.number == ACTIVE || rate.number == FAST)) {
      choose_rate(static_cast<int>(rate.number), viewport);
      return;
    }
  }
  if (compact) recompute();
}

void motion_budget::choose_rate(int rate, engine::vec2 viewport) {
  if (has_area(viewport)) window_ = viewport;
  // Both flags come from the one rate, so choosing ACTIVE clears them both.
  high_refresh = rate == FAST;
  saver = rate == PARKED;
  recompute();
}

void motion_budget::set_system(int level, engine::vec2 viewport) {
  if (level < 0 || level > 3 || level == system_level) return;
  if (has_area(viewport)) window_ = viewport;
  system_level = level;
  recompute();
}

bool motion_budget::reduced() const {
  return enabled && (compact || saver || pressured || sustained || system_level > 0 || idle >= PARKED_IDLE);
}

// ---- ambient simulation -------------------------------------------------------------------------

double motion_budget::ambient_delta(double dt, bool online) {
  // Withheld time is kept, not dropped. With a hold of 0.032, two calls of 0.020 return 0 and then
  // 0.040, so the simulation still receives the full elapsed time.
  if (std::isfinite(dt) && dt > 0.0) accumulated += dt;
  if (enabled && !online) {
    // Each hold stands on its own; where several apply the longest wins.
    double hold = 0.0;
    if (compact || saver || pressured || sustained || system_level > 0) hold = 0.032;
    if (idle >= PARKED_IDLE) hold = std::max(hold, 0.049);
    if (idle >= DOZING_IDLE) hold = std::max(hold, 0.081);
    if (accumulated < hold) return 0.0;
  }
  const double owed = accumulated;
  accumulated = 0.0;
  return owed;
}

// ---- pacing ---------------------------------------------------------------------------------------

bool motion_budget::due(long long now_usec, int target) {
  if (target != fps) {
    // A new target makes the next draw due at once instead of waiting out the old interval.
    fps = target;
    deadline = now_usec;
  }
  if (target <= 0) return true;
  if (now_usec + SLACK_USEC < deadline) return false;
  const long long interval = std::llround(1000000.0 / target);
  // Stepping from the old deadline stops small delays from adding up; being more than one interval
  // late restarts from now, which avoids a burst of catch-up draws. At 20 a second, a deadline of
  // 100000 met at 110000 moves to 150000, but met at 160000 it moves to 210000.
  deadline = now_usec > deadline + interval ? now_usec + interval : deadline + interval;
  return true;
}

void motion_budget::wake_map() {
  if (!web) return;
  idle = 0.0;
  // A zero deadline lets the next due() draw immediately even if the target stays the same.
  if (fps < MENU) deadline = 0;
}

bool motion_budget::high_rate(double dt, bool driving) {
  cooldown = std::max(0.0, cooldown - std::min(dt, 0.1));
  if (!high_refresh || saver || pressured || system_level > 0 || sustained || !driving) {
    missed = 0.0;
    return false;
  }
  if (fps == FAST) {
    // Long frames fill the score and good ones drain it at about a third of their length. With
    // each frame capped at 0.125, one hitch cannot end the high rate; it takes at least eight long
    // frames to reach 1.0.
    missed = std::clamp(dt > MISSED_FRAME ? missed + std::min(dt, 0.125) : missed - 0.35 * dt, 0.0, 1.5);
    if (missed >= 1.0) {
      cooldown = FAST_COOLDOWN;
      missed = 0.0;
    }
  }
  return cooldown <= 0.0;
}

int motion_budget::map_rate(const Scene& s) const {
  if (!web || !s.map_view) return idle >= 8.0 ? 8 : MENU;
  // The wider the span shown, the slower an idle map redraws: 3000 gives 3, 2000 gives 6 and 500
  // gives 8.
  if (idle < 4.0 || s.map_busy) return MENU;
  if (s.map_span > 2900.0) return 3;
  return s.map_span >= 1100.0 ? 6 : 8;
}

int motion_budget::step(const Scene& s, double dt) {
  // A NaN would otherwise stick in the running counters.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // 2. Idle time.
  idle = (s.moving || s.interacting || s.assembling) ? 0.0 : std::min(IDLE_CAP, idle + dt);
  // 3, 4. Continuous activity and sustained load.
  if (!s.assembling && !s.suspended && (s.interacting || s.moving)) {
    continuous = std::min(CONTINUOUS_CAP, continuous + std::min(dt, 0.1));
    rest = 0.0;
  } else {
    rest += std::min(dt, 0.25);
    // Pauses drain the load slowly, so a 10 s stop takes off only 4.2 s and stop-and-go play still
    // builds up to sustained.
    continuous = std::max(0.0, continuous - 0.42 * dt);
  }
  if (!sustained && continuous >= SUSTAINED_AT) {
    sustained = true;
    // Outside compact mode the saver or pressure budget hides the sustained one, so there is
    // nothing to recompute until those end.
    if (!saver && !pressured) recompute();
  } else if (sustained && rest >= SUSTAINED_REST) {
    sustained = false;
    continuous = 0.0;
    if (!saver && !pressured) recompute();
  }
  // 5. The target from what the screen shows.
  int target = ACTIVE;
  // The order is the priority: suspension beats everything, and an overlay is paced by map_rate()
  // before the general idle steps are considered. A target of 0 means no limit.
  if (s.suspended) {
    target = 8;
  } else if (s.assembling) {
    target = 0;
  } else if (s.overlay && !s.interacting) {
    target = map_rate(s);
  } else if (idle >= DOZING_IDLE) {
    target = 12;
  } else if (idle >= PARKED_IDLE) {
    target = PARKED;
  }
  // 6. Slow frames, scored only where 30 frames a second is what the budget expects.
  if (target == ACTIVE && !s.overlay && !saver && system_level < 2) {
    // Frames of 0.05 s need about 27 in a row to reach PRESSURE_AT, while a single 1.4 s stall is
    // enough alone. Outside these conditions the score is held, not drained.
    slow = std::clamp(dt > SLOW_FRAME ? slow + dt : slow - 0.4 * dt, 0.0, 2.0);
  }
  // 7. Pressure on and off.
  if (!pressured) {
    if (slow >= PRESSURE_AT || s.low_memory) {
      pressured = true;
      stable = 0.0;
      recompute();
    }
  } else {
    // Pressure lifts only after 20 s of good frames in motion. A frame of 0.045 s takes back 0.135
    // s of that, and any frame that is not healthy, such as standing still, starts it over.
    const bool healthy = target == ACTIVE && !s.overlay && s.moving && !saver && system_level == 0 && !s.low_memory;
    if (healthy && slow <= 0.1) {
      stable = std::max(0.0, dt <= 0.04 ? stable + dt : stable - 3.0 * dt);
    } else {
      stable = 0.0;
    }
    if (stable >= STABLE_FOR) {
      pressured = false;
      stable = 0.0;
      recompute();
    }
  }
  // 8. The high rate.
  const bool fast = high_rate(dt, s.driving);
  if (fast && target == ACTIVE && !s.overlay && s.moving && !s.low_memory) target = FAST;
  // 9. Power saving.
  if (saver && target >= MENU) target = target == ACTIVE ? PARKED : 12;
  // 10. Host pressure.
  if (system_level >= 2 && !s.suspended) {
    int limit = system_level == 2 ? 20 : 15;
    if (s.overlay && !s.interacting && !s.assembling) limit = 10;
    // Zero stands for unlimited, so a plain minimum would let it escape the limit.
    target = target == 0 ? limit : std::min(target, limit);
  }
  return target;
}

// ---- the frame ------------------------------------------------------------------------------------

motion_budget::Scene motion_budget::read(drive& game) {
  Scene s;
  s.suspended = game.suspended;
  s.low_memory = game.low_memory_seconds > 0.0;
  // Before the game starts, only suspension and low memory are reported; the rest keeps its
  // defaults.
  if (!game.started) return s;
  const vista& map = *game.vista;
  const bool primed_tab = map.tab != nullptr && map.tab->primed;
  s.assembling = map.arriving && !primed_tab;
  s.covered = map.waiting_for_entry && !map.requested.empty();
  const lens& photo = *game.lens;
  s.overlay = game.handset->visible || game.editor->visible || map.visible || (photo.visible && photo.index >= 0);
  // A finger or touch value of -2 is treated as nothing held, here and for the room below.
  s.interacting = !game.touches.empty() || game.pad->finger != -2 || !game.chase.fingers.empty() ||
                  (map.visible && !map.fingers.empty()) || map.blend.remaining > 0.0;
  if (!s.overlay) {
    const driver& body = *game.person;
    if (photo.visible) {
      s.moving = photo.capturing || !photo.fingers.empty() || photo.moving;
    } else if (game.room->active) {
      const interior& room = *game.room;
      const city::visit& visit = game.party.visit;
      s.moving = room.touch != -2 || std::fabs(room.slide) > 0.01f || (room.bend > 0.0f && room.bend < 1.0f) ||
                 room.showering() || (visit.joined && (visit.greeting || visit.wave_left > 0.0));
    } else if (game.party.driver != 0) {
      const auto peer = game.party.peers.find(game.party.driver);
      // When another player drives, movement follows that peer's speed; a peer not in the list
      // counts as still.
      if (peer != game.party.peers.end()) s.moving = std::fabs(peer->second.speed) > 0.1;
    } else if (body.walking && (body.air > 0.01f || (body.avatar != nullptr && body.avatar->gesture != 0))) {
      s.moving = true;
    } else {
      s.moving = std::fabs(game.speed) > 0.3f || std::fabs(body.step_speed) > 0.05f || body.in_door_move() ||
                 game.party.race.active;
    }
  }
  s.driving = !game.person->walking && game.party.driver == 0;
  if (game.services().web && game.survey_only && map.visible && map.arriving && primed_tab) {
    s.map_view = true;
    s.map_busy = map.sky != nullptr && !map.sky->queue.empty();
    s.map_span = static_cast<double>(map.metres) * std::max(map.size.x, map.size.y);
  }
  return s;
}

void motion_budget::tick(drive& game, double dt) {
  if (!enabled) return;
  const Scene scene = read(game);
  const int target = step(scene, dt);
  // 11. Apply.
  if (loop == nullptr) {
    // high_rate() and due() compare against fps, so it is tracked even with no loop attached.
    fps = target;
    return;
  }
  if (web) {
    // Evaluated before the covered test so that the deadline and fps keep advancing while the view
    // is hidden.
    const bool draw = due(engine::ticks_usec(), target);
    loop->set_render_loop_enabled(!scene.covered && draw);
  } else if (target != fps) {
    // Called only on a change of target; 0 gives back the original cap.
    loop->set_max_fps(target > 0 ? static_cast<double>(target) : original_fps);
    fps = target;
  }
}

void motion_budget::restore() {
  if (!enabled || loop == nullptr) return;
  if (web) {
    loop->set_render_loop_enabled(true);
  } else {
    loop->set_max_fps(original_fps);
  }
}

}  // namespace city
