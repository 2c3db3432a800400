#include "vehicles/powertrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace city {
namespace {

constexpr float STEP = 1.0f / 60.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

struct Shift {
  float speed;
  int from;
  int to;
  float time;
};

// Sweeps the speed linearly from `from` to `to` over `seconds` and records every gear change.
std::vector<Shift> sweep(powertrain& box, int style, float from, float to, float seconds, bool gas) {
  std::vector<Shift> shifts;
  const int steps = static_cast<int>(seconds / STEP);
  for (int i = 0; i <= steps; ++i) {
    const float speed = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
    const int before = box.gear;
    box.tick(STEP, style, speed, gas, false, 1.0f, false);
    if (box.gear != before) shifts.push_back({speed, before, box.gear, static_cast<float>(i) * STEP});
  }
  return shifts;
}

TEST(PowertrainGearbox, UpshiftsInOrderWithATorqueCutDuringEachShift) {
  for (int row = 0; row < powertrain::ROWS; ++row) {
    powertrain box;
    box.tick(STEP, row, 0.0f, true, false, 1.0f, false);
    float deepest = 1.0f;
    std::vector<Shift> shifts;
    for (int i = 0; i <= 600; ++i) {
      const float speed = 25.0f * static_cast<float>(i) / 600.0f;
      const int before = box.gear;
      box.tick(STEP, row, speed, true, false, 1.0f, false);
      deepest = std::fmin(deepest, box.torque);
      if (box.gear != before) shifts.push_back({speed, before, box.gear, 0.0f});
    }
    ASSERT_EQ(shifts.size(), 3u) << row;
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(shifts[k].from, static_cast<int>(k) + 1);
      EXPECT_EQ(shifts[k].to, static_cast<int>(k) + 2);
      EXPECT_GE(shifts[k].speed, powertrain::UPSHIFT[row][k]);
      EXPECT_LT(shifts[k].speed, powertrain::UPSHIFT[row][k] + 0.1f);
    }
    // The cut reaches about half the torque mid-shift and is gone once the shift is over.
    EXPECT_LT(deepest, 0.55f) << row;
    EXPECT_EQ(box.torque, 1.0f);
    EXPECT_EQ(box.shift_cut, 0.0f);
  }
}

TEST(PowertrainGearbox, NoUpshiftWithoutGasOrWhileBraking) {
  struct Case {
    bool gas, braking, locked;
  } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
  for (const Case& c : cases) {
    powertrain box;
    box.tick(STEP, 0, 3.0f, true, false, 1.0f, false);
    ASSERT_EQ(box.gear, 1);
    for (int i = 0; i < 120; ++i) box.tick(STEP, 0, 9.0f, c.gas, c.braking, 1.0f, c.locked);
    EXPECT_EQ(box.gear, 1) << c.gas << c.braking << c.locked;
  }
}

TEST(PowertrainGearbox, DownshiftsWithHysteresisOneGearAtATime) {
  powertrain box;
  sweep(box, 0, 0.0f, 21.0f, 6.0f, true);
  ASSERT_EQ(box.gear, 4);
  // Gas lifted at 19 m/s: no downshift until below 0.74 × 20 = 14.8 m/s.
  const std::vector<Shift> hold = sweep(box, 0, 19.0f, 14.85f, 2.0f, false);
  EXPECT_TRUE(hold.empty());
  EXPECT_EQ(box.gear, 4);

  // A violent stop: every change is one gear down, below its threshold, and no new shift starts
  // before the last one has run its 0.78 × 0.16 s.
  const std::vector<Shift> down = sweep(box, 0, 14.85f, 0.5f, 0.3f, false);
  ASSERT_EQ(down.size(), 3u);
  const float wait = 0.78f * powertrain::DURATION[0];
  for (size_t k = 0; k < down.size(); ++k) {
    EXPECT_EQ(down[k].to, down[k].from - 1);
    EXPECT_LT(down[k].speed, 0.74f * powertrain::UPSHIFT[0][static_cast<size_t>(down[k].to) - 1]);
    if (k > 0) {
      EXPECT_GE(down[k].time - down[k - 1].time, wait - 1e-4f);
    }
  }
  // Slowing that fast, the later downshifts lag behind their thresholds.
  EXPECT_LT(down[2].speed, 0.74f * powertrain::UPSHIFT[0][0] - 0.5f);
}

TEST(PowertrainGearbox, ReverseAndRowChangesChooseTheGearAfresh) {
  powertrain box;
  box.tick(STEP, 0, 16.0f, true, false, 1.0f, false);
  EXPECT_EQ(box.gear, 3);  // 16 m/s lies between the second and third upshift of row 0
  // The motorcycle's row: same speed, picked at once, no shift in progress.
  box.tick(STEP, powertrain::MOTORCYCLE, 22.0f, true, false, 1.0f, false);
  EXPECT_EQ(box.gear, 4);
  EXPECT_EQ(box.shift_left, 0.0f);
  EXPECT_EQ(box.last_style, powertrain::MOTORCYCLE);

  // Reversing: gear R and an rpm band of |speed| / 10.
  for (int i = 0; i < 120; ++i) box.tick(STEP, 0, -2.5f, false, true, 1.0f, false);
  EXPECT_EQ(box.gear, powertrain::REVERSE);
  EXPECT_NEAR(box.revs, 0.25f, 1e-3f);
  EXPECT_NEAR(box.rpm, powertrain::IDLE + 0.25f * (powertrain::REDLINE[0] - powertrain::IDLE), 1.0f);
  // Rolling forward again starts from first gear.
  box.tick(STEP, 0, 0.3f, true, false, 1.0f, false);
  EXPECT_EQ(box.gear, 1);

  box.reset();
  EXPECT_EQ(box.gear, 1);
  EXPECT_EQ(box.rpm, powertrain::IDLE);
  EXPECT_EQ(box.last_style, -1);
}

TEST(PowertrainEngine, RevsRiseWithSpeedInAGearAndStayInRange) {
  powertrain box;
  box.tick(STEP, 2, 0.0f, false, false, 1.0f, false);
  for (int i = 0; i < 60; ++i) box.tick(STEP, 2, 0.0f, false, false, 1.0f, false);
  EXPECT_NEAR(box.rpm, powertrain::IDLE, 1.0f);
  // Blipping the throttle at rest lifts the revs a little.
  for (int i = 0; i < 60; ++i) box.tick(STEP, 2, 0.0f, true, false, 1.0f, false);
  EXPECT_NEAR(box.revs, 0.121f, 2e-3f);

  float last = -1.0f;
  for (float speed : {2.0f, 4.0f, 6.0f, 8.0f}) {  // all in first gear of row 2 (up to 8.1 m/s)
    for (int i = 0; i < 60; ++i) box.tick(STEP, 2, speed, false, false, 1.0f, false);
    ASSERT_EQ(box.gear, 1);
    EXPECT_GT(box.revs, last);
    last = box.revs;
  }
  // Flat out in top gear the needle stops at the redline.
  for (int i = 0; i < 600; ++i) box.tick(STEP, 2, 60.0f, true, false, 1.0f, false);
  EXPECT_NEAR(box.revs, 1.0f, 1e-3f);
  EXPECT_LE(box.rpm, powertrain::REDLINE[2] + 0.01f);
}

TEST(PowertrainEngine, WheelsSpinOnlyWhenPullingAwayOnLooseGround) {
  struct Case {
    float grip;
    float speed;
    bool gas, braking;
    bool spins;
  } cases[] = {
      {1.0f, 1.0f, true, false, false},    // dry
      {0.86f, 1.0f, true, false, false},   // just grippy enough
      {0.33f, 1.0f, true, false, true},    // ice
      {0.58f, 2.0f, true, false, true},    // snow
      {0.33f, 16.0f, true, false, false},  // fast enough that the tyres hook up
      {0.33f, 1.0f, false, false, false},  // no gas
      {0.33f, 1.0f, true, true, false},    // gas against the brake
      {0.33f, -1.0f, true, false, false},  // reversing
  };
  for (const Case& c : cases) {
    powertrain box;
    for (int i = 0; i < 60; ++i) box.tick(STEP, 0, c.speed, c.gas, c.braking, c.grip, false);
    if (c.spins) {
      EXPECT_GT(box.spin, 0.5f) << c.grip << " " << c.speed;
    } else {
      EXPECT_NEAR(box.spin, 0.0f, 1e-6f) << c.grip << " " << c.speed;
    }
  }
  // Spinning wheels run the engine faster than the road speed alone.
  powertrain dry, ice;
  for (int i = 0; i < 60; ++i) {
    dry.tick(STEP, 0, 3.0f, true, false, 1.0f, false);
    ice.tick(STEP, 0, 3.0f, true, false, 0.33f, false);
  }
  EXPECT_GT(ice.rpm, dry.rpm + 100.0f);
}

TEST(PowertrainRobustness, NonFiniteOrOutOfRangeInputsStayFinite) {
  powertrain box;
  box.tick(STEP, 0, 10.0f, true, false, 1.0f, false);
  box.tick(NaN, 0, 10.0f, true, false, 1.0f, false);
  box.tick(STEP, 0, NaN, true, false, NaN, false);
  box.tick(STEP, 42, 10.0f, true, false, 1.0f, false);
  box.tick(STEP, -5, 10.0f, true, false, 1.0f, false);
  box.tick(-1.0f, 0, 10.0f, true, false, 1.0f, false);
  box.gear = 9;  // a stray value from outside is pulled back into range
  box.tick(STEP, 0, 10.0f, true, false, 1.0f, false);
  EXPECT_GE(box.gear, 0);
  EXPECT_LE(box.gear, 4);
  for (float v : {box.rpm, box.revs, box.shift_left, box.shift_cut, box.torque, box.spin}) {
    EXPECT_TRUE(std::isfinite(v));
  }
}

}  // namespace
}  // namespace city
