#include "core/motion_budget.h"

namespace city {

void motion_budget::configure(engine::vec2 /*viewport*/) {}

void motion_budget::choose_rate(int rate, engine::vec2 /*viewport*/) {
  high_refresh = rate == FAST;
  saver = rate == PARKED;
}

void motion_budget::set_system(int level, engine::vec2 /*viewport*/) {
  if (level < 0 || level > 3 || level == system_level) return;
  system_level = level;
}

bool motion_budget::reduced() const {
  return enabled && (compact || saver || pressured || sustained || system_level > 0 || idle >= 2.0);
}

void motion_budget::resize(engine::vec2 /*viewport*/) {}

double motion_budget::ambient_delta(double dt, bool /*online*/) { return dt > 0.0 ? dt : 0.0; }

bool motion_budget::due(long long /*now_usec*/, int /*target*/) const { return true; }

void motion_budget::wake_map() { idle = 0.0; }

void motion_budget::tick(drive& /*game*/, double /*dt*/) {}

void motion_budget::restore() {}

}  // namespace city
