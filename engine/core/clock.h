// Monotonic clocks in milliseconds and microseconds, with a seam for a hand-driven clock, and the
// deadline that time-sliced work checks after each of its steps.
#pragma once

#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds since an arbitrary fixed start; never goes backwards.
  virtual int64_t now_usec() const = 0;
  int64_t now_msec() const { return now_usec() / 1000; }
  double now_seconds() const { return static_cast<double>(now_usec()) * 1e-6; }
};

// The system's monotonic clock, counted from the first time any SteadyClock is read.
class SteadyClock final : public Clock {
 public:
  int64_t now_usec() const override;
};

// A clock that moves only when told to (tests, and the main loop under a simulated time).
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t start_usec = 0) : now_(start_usec) {}
  int64_t now_usec() const override { return now_; }
  // Negative amounts are ignored: a monotonic clock never goes back.
  void advance_usec(int64_t usec) {
    if (usec > 0) now_ += usec;
  }
  void advance_seconds(double seconds);
  void set_usec(int64_t usec) {
    if (usec > now_) now_ = usec;
  }

 private:
  int64_t now_;
};

// The clock the engine reads. Defaults to a SteadyClock; `set_clock(&manual)` swaps in another
// one (the caller keeps it alive), `set_clock(nullptr)` restores the steady one.
const Clock& clock();
void set_clock(const Clock* clock);
inline int64_t ticks_msec() { return clock().now_msec(); }
inline int64_t ticks_usec() { return clock().now_usec(); }

// A point `budget_usec` microseconds from now on a clock. Time-sliced work tests `passed()` after
// each whole step, so every call makes progress even with a zero budget.
class Deadline {
 public:
  explicit Deadline(int64_t budget_usec) : Deadline(budget_usec, clock()) {}
  Deadline(int64_t budget_usec, const Clock& on);
  bool passed() const { return clock_->now_usec() >= end_; }
  int64_t remaining_usec() const;
  int64_t end_usec() const { return end_; }

 private:
  const Clock* clock_;
  int64_t end_;
};

}  // namespace engine
