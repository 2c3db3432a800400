/*
 * Supplies the engine's time from one replaceable global clock and builds budget checks on top of
 * it. A Deadline stays with the clock it was given, while a TimeSlice reads the global one at each
 * check. StepCost turns measured step times into an estimate in the microseconds that
 * TimeSlice::admits takes.
 */
#include "engine/core/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace engine {

namespace {
const SteadyClock& steady() {
  static const SteadyClock c;
  return c;
}
const Clock* g_clock = nullptr;

int64_t saturating_add(int64_t a, int64_t b) {
  // Compares against the limit minus b, because adding first could already overflow, which is
  // undefined for signed integers.
  if (b > 0 && a > std::numeric_limits<int64_t>::max() - b) return std::numeric_limits<int64_t>::max();
  if (b < 0 && a < std::numeric_limits<int64_t>::min() - b) return std::numeric_limits<int64_t>::min();
  return a + b;
}
}  // namespace

int64_t SteadyClock::now_usec() const {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return duration_cast<microseconds>(steady_clock::now() - start).count();
}

void ManualClock::advance_seconds(double seconds) {
  // Non-finite or negative amounts are ignored; huge ones saturate.
  if (!std::isfinite(seconds) || seconds <= 0.0) return;
  const double us = std::round(seconds * 1e6);
  // This bound lies just under the int64_t maximum of about 9.22e18, so the cast below stays in
  // range.
  if (us >= 9.2e18) {
    now_ = std::numeric_limits<int64_t>::max();
    return;
  }
  now_ = saturating_add(now_, static_cast<int64_t>(us));
}

const Clock& clock() { return g_clock != nullptr ? *g_clock : steady(); }

void set_clock(const Clock* c) { g_clock = c; }

Deadline::Deadline(int64_t budget_usec, const Clock& on)
    : clock_(&on), end_(saturating_add(on.now_usec(), budget_usec < 0 ? 0 : budget_usec)) {}

int64_t Deadline::remaining_usec() const {
  const int64_t now = clock_->now_usec();
  return now >= end_ ? 0 : end_ - now;
}

bool TimeSlice::admits(int64_t cost_usec) const {
  if (deadline_ == 0 || !progressed_) return true;
  const int64_t now = ticks_usec();
  return now < deadline_ && cost_usec <= deadline_ - now;
}

void StepCost::add(int64_t units, int64_t usec) {
  if (units <= 0) return;
  const double sample = static_cast<double>(std::max<int64_t>(usec, 0)) / static_cast<double>(units);
  // The first sample is taken whole; later ones close a quarter of the gap, so an average of 8
  // followed by a sample of 4 becomes 7.
  per_unit_ = measured_ ? per_unit_ + (sample - per_unit_) / 4.0 : sample;
  measured_ = true;
}

int64_t StepCost::estimate(int64_t units) const {
  if (units <= 0) return 0;
  if (!measured_) return std::numeric_limits<int64_t>::max();
  const double usec = std::ceil(per_unit_ * static_cast<double>(units));
  return usec >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(usec);
}

}  // namespace engine
