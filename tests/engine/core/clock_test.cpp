#include "engine/core/clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

TEST(Clock, SteadyIsMonotonicAndUnitsAgree) {
  SteadyClock c;
  int64_t prev = c.now_usec();
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = c.now_usec();
    ASSERT_GE(now, prev);
    prev = now;
  }
  const int64_t us = c.now_usec();
  const int64_t ms = c.now_msec();
  EXPECT_GE(ms, us / 1000);
  EXPECT_LE(ms, us / 1000 + 1000);  // within a second of each other
}

TEST(Clock, ManualClockNeverGoesBackAndTheSeamSwaps) {
  ManualClock m(5'000'000);
  m.advance_usec(-100);
  m.set_usec(1);
  m.advance_seconds(-1.0);
  m.advance_seconds(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(m.now_usec(), 5'000'000);
  m.advance_seconds(0.25);
  EXPECT_EQ(m.now_usec(), 5'250'000);
  EXPECT_EQ(m.now_msec(), 5250);
  m.advance_seconds(1e300);  // saturates instead of overflowing
  EXPECT_EQ(m.now_usec(), std::numeric_limits<int64_t>::max());

  ManualClock seam(42'000);
  set_clock(&seam);
  EXPECT_EQ(ticks_usec(), 42'000);
  EXPECT_EQ(ticks_msec(), 42);
  set_clock(nullptr);
  EXPECT_NE(&clock(), &seam);
}

TEST(Deadline, PassesAtItsEnd) {
  ManualClock m(1000);
  const Deadline d(950, m);
  EXPECT_FALSE(d.passed());
  EXPECT_EQ(d.remaining_usec(), 950);
  m.advance_usec(949);
  EXPECT_FALSE(d.passed());
  m.advance_usec(1);
  EXPECT_TRUE(d.passed());
  EXPECT_EQ(d.remaining_usec(), 0);

  // A zero or negative budget has passed at once; a huge one does not overflow into the past.
  EXPECT_TRUE(Deadline(0, m).passed());
  EXPECT_TRUE(Deadline(-5, m).passed());
  EXPECT_FALSE(Deadline(std::numeric_limits<int64_t>::max(), m).passed());
}

TEST(Deadline, TimeSlicedWorkRunsWholeStepsAndResumes) {
  // The pattern of every budgeted job: test the deadline after each step, never inside one.
  ManualClock m;
  int done = 0;
  const int total = 10;
  int calls = 0;
  while (done < total) {
    ++calls;
    const Deadline d(1000, m);
    do {
      m.advance_usec(400);  // one step's work
      ++done;
    } while (done < total && !d.passed());
  }
  EXPECT_EQ(done, total);
  EXPECT_EQ(calls, 4);  // three steps per 1000 µs call (400, 800, 1200), then the last one
}

TEST(TimeSlice, StartsOnlyStepsThatFitButAlwaysTheFirst) {
  ManualClock m(1000);
  set_clock(&m);
  struct Case {
    const char* name;
    int64_t deadline, cost;
    bool progressed, admitted;
  };
  const Case cases[] = {
      {"no deadline", 0, 1000000, true, true},
      {"the call's first step, even past the deadline", 900, 500, false, true},
      {"fits", 1500, 500, true, true},
      {"would overrun by one", 1500, 501, true, false},
      {"deadline passed", 1000, 0, true, false},
  };
  for (const Case& c : cases) {
    TimeSlice slice(c.deadline);
    if (c.progressed) slice.progressed();
    EXPECT_EQ(slice.admits(c.cost), c.admitted) << c.name;
  }
  set_clock(nullptr);
}

TEST(StepCost, FollowsTheLatestStepsPerUnit) {
  StepCost cost;
  EXPECT_FALSE(cost.measured());
  // Nothing seen yet: more than any slice holds, so only a call's first step is taken.
  EXPECT_EQ(cost.estimate(768), std::numeric_limits<int64_t>::max());
  EXPECT_FALSE([] {
    TimeSlice slice(std::numeric_limits<int64_t>::max() - 1);
    slice.progressed();
    return slice.admits(StepCost().estimate(1));
  }());
  cost.add(100, 200);                // 2 us a unit
  EXPECT_EQ(cost.estimate(768), 1536);
  cost.add(0, 5000);  // no units: nothing learnt
  EXPECT_EQ(cost.estimate(10), 20);
  // One slow step moves the estimate a quarter of the way; the ones after bring it back.
  cost.add(100, 1000);
  EXPECT_EQ(cost.estimate(100), 400);
  for (int k = 0; k < 30; ++k) cost.add(100, 200);
  EXPECT_NEAR(static_cast<double>(cost.estimate(100)), 200.0, 1.0);
}

}  // namespace
}  // namespace engine
