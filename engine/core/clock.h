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

// One call's share of time-sliced work on the engine clock: its deadline (0 = none) and whether
// the call has done a step yet. A step that would not end by the deadline is left to the next
// call, except the call's first step, so that the work always moves on.
class TimeSlice {
 public:
  explicit TimeSlice(int64_t deadline_usec = 0) : deadline_(deadline_usec) {}
  int64_t deadline_usec() const { return deadline_; }
  // Whether a step expected to take `cost_usec` may start.
  bool admits(int64_t cost_usec) const;
  bool passed() const { return deadline_ != 0 && ticks_usec() >= deadline_; }
  void progressed() { progressed_ = true; }
  bool has_progressed() const { return progressed_; }

 private:
  int64_t deadline_;
  bool progressed_ = false;
};

// What a kind of step has cost per unit of its work (triangles, points), measured on the engine
// clock: a moving average that follows the latest steps, so that one slow step (the thread put
// aside) is soon forgotten.
class StepCost {
 public:
  void add(int64_t units, int64_t usec);
  // Microseconds that `units` should take. Before any step is measured the cost is unknown and
  // counts as more than any slice holds: only a call's first step takes it on.
  int64_t estimate(int64_t units) const;
  bool measured() const { return measured_; }

 private:
  double per_unit_ = 0.0;
  bool measured_ = false;
};

}  // namespace engine
