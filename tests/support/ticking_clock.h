// A clock that moves on by a fixed step each time it is read: time passes only as work looks at
// it, so a deadline passes after a known number of looks on any machine. And the scope that puts a
// clock in for the engine and takes it out again.
#pragma once

#include <cstdint>

#include "engine/core/clock.h"

namespace city_test {

class ticking_clock final : public engine::Clock {
 public:
  explicit ticking_clock(int64_t step_usec, int64_t start_usec = 1000000) : step_(step_usec), now_(start_usec) {}
  int64_t now_usec() const override { return now_ += step_; }

 private:
  int64_t step_;
  mutable int64_t now_;
};

class clock_scope {
 public:
  explicit clock_scope(const engine::Clock* c) { engine::set_clock(c); }
  ~clock_scope() { engine::set_clock(nullptr); }
  clock_scope(const clock_scope&) = delete;
  clock_scope& operator=(const clock_scope&) = delete;
};

}  // namespace city_test
