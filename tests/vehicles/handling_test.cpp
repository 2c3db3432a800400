#include "vehicles/handling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace city {
namespace {

constexpr float STEP = 1.0f / 60.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Holds the controls for `seconds` and returns the last yaw rate; the side speed is fed back as the
// physics step does (drift = lateral).
float hold(handling& h, float seconds, int style, float speed, float turn, float grip = 1.0f,
           bool braking = false, bool handbrake = false) {
  float rate = 0.0f;
  for (float t = 0.0f; t < seconds; t += STEP) {
    rate = h.corner(STEP, style, speed, h.lateral, turn, grip, braking, handbrake);
  }
  return rate;
}

TEST(HandlingSteering, TurningAtAStandstillMovesTheRackButNeverYaws) {
  handling h;
  hold(h, 1.0f, 0, 0.1f, 1.0f);
  EXPECT_NEAR(h.rack, 1.0f, 1e-3f);
  EXPECT_NEAR(h.angle, handling::LOCK[0], 1e-3f);
  EXPECT_EQ(h.rate, 0.0f);
  EXPECT_EQ(h.lateral, 0.0f);
}

TEST(HandlingSteering, HalfInputIsSoftenedAndTheRackCentresFasterThanItWindsOut) {
  handling h;
  hold(h, 2.0f, 0, 0.0f, 0.5f);
  EXPECT_NEAR(h.rack, 0.43f, 1e-3f);

  // Time to go from centre to 90 % of full lock, and from full lock back to 10 %.
  handling wind;
  int out = 0;
  while (wind.rack < 0.9f && out < 600) {
    wind.corner(STEP, 0, 0.0f, 0.0f, 1.0f, 1.0f, false, false);
    ++out;
  }
  int back = 0;
  while (wind.rack > 0.1f && back < 600) {
    wind.corner(STEP, 0, 0.0f, 0.0f, 0.0f, 1.0f, false, false);
    ++back;
  }
  EXPECT_LT(back, out);
}

TEST(HandlingSteering, YawFollowsTheSignOfSpeedTimesAngle) {
  struct Case {
    float speed;
    float turn;
    float sign;  // of the yaw rate
  } cases[] = {
      {8.0f, 1.0f, 1.0f},    // forward, left lock: nose left
      {8.0f, -1.0f, -1.0f},  // forward, right lock: nose right
      {-2.0f, 1.0f, -1.0f},  // reversing, left lock: nose swings right
      {-2.0f, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    handling h;
    const float rate = hold(h, 1.0f, 0, c.speed, c.turn);
    EXPECT_GT(rate * c.sign, 0.05f) << c.speed << " " << c.turn;
    EXPECT_FLOAT_EQ(h.demand, rate * c.speed);
  }
  // Going forward in a left turn the body slides outward (to the right).
  handling h;
  hold(h, 1.0f, 0, 15.0f, 1.0f);
  EXPECT_LT(h.lateral, -0.05f);
  EXPECT_LE(std::fabs(h.lateral), 0.72f * 15.0f);
}

TEST(HandlingSteering, LateralAccelerationNeverExceedsTheGripLimit) {
  // Full lock held long enough for the yaw to settle, on every style, surface and speed.
  for (int style = 0; style < handling::STYLES; ++style) {
    for (float grip : {1.0f, 0.79f, 0.33f, 0.1f}) {
      for (float speed : {5.0f, 12.0f, 25.0f, -7.0f}) {
        handling h;
        const float surface = std::fmax(grip, 0.25f);
        float peak = 0.0f;
        for (int i = 0; i < 240; ++i) {
          h.corner(STEP, style, speed, h.lateral, 1.0f, grip, false, false);
          peak = std::fmax(peak, std::fabs(h.demand));
        }
        EXPECT_LT(peak, handling::CORNER[style] * surface) << style << " " << grip << " " << speed;
        EXPECT_LE(h.load, 1.0f);
        EXPECT_GT(h.load, 0.3f);  // a full lock does use the grip
      }
    }
  }
  // At 25 m/s the lock is cut to 31 %.
  handling h;
  hold(h, 4.0f, 3, 25.0f, 1.0f, 0.33f);
  EXPECT_NEAR(h.angle, 0.31f * handling::LOCK[3], 1e-3f);
}

TEST(HandlingSteering, BrakingForwardLowersTheGripLimit) {
  handling free_roll, braking;
  hold(free_roll, 3.0f, 0, 20.0f, 1.0f, 1.0f, false);
  hold(braking, 3.0f, 0, 20.0f, 1.0f, 1.0f, true);
  EXPECT_LT(std::fabs(braking.demand), 0.76f * handling::CORNER[0]);
  EXPECT_LT(std::fabs(braking.rate), std::fabs(free_roll.rate));
  EXPECT_NEAR(braking.load, free_roll.load, 0.05f);  // both ride near the (own) limit
}

TEST(HandlingHandbrake, LocksTheRearAddsYawAndLetsTheSlideLinger) {
  handling h;
  hold(h, 0.125f + STEP, 0, 12.0f, 0.0f, 1.0f, false, true);
  EXPECT_EQ(h.rear_lock, 1.0f);
  EXPECT_TRUE(h.rear_locked);
  hold(h, 0.25f, 0, 12.0f, 0.0f);
  EXPECT_EQ(h.rear_lock, 0.0f);
  EXPECT_FALSE(h.rear_locked);

  handling plain, locked;
  const float a = hold(plain, 1.5f, 0, 12.0f, 0.6f);
  const float b = hold(locked, 1.5f, 0, 12.0f, 0.6f, 1.0f, false, true);
  EXPECT_GT(b, 1.3f * a);
  EXPECT_LT(b, 1.66f * a);

  // A sideways slide dies away far more slowly with the rear locked.
  handling grip, slide;
  slide.rear_lock = 1.0f;
  const float g = grip.corner(STEP, 0, 12.0f, 3.0f, 0.0f, 1.0f, false, false);
  const float s = slide.corner(STEP, 0, 12.0f, 3.0f, 0.0f, 1.0f, false, true);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_LT(grip.lateral, slide.lateral);
  EXPECT_LT(3.0f - slide.lateral, 0.25f * (3.0f - grip.lateral));
}

TEST(HandlingDriveForce, FallsOffWithSpeedAndCorneringLoad) {
  handling h;
  EXPECT_FLOAT_EQ(h.drive_force(0, 0.0f, 8.0f), 8.0f);
  EXPECT_NEAR(h.drive_force(0, 24.99f, 8.0f), 8.0f * (1.0f - 0.32f), 0.01f);
  EXPECT_FLOAT_EQ(h.drive_force(0, 40.0f, 8.0f), h.drive_force(0, -25.0f, 8.0f));
  const float straight = h.drive_force(2, 15.0f, 9.55f);
  hold(h, 3.0f, 2, 15.0f, 1.0f);
  ASSERT_GT(h.load, 0.5f);
  const float cornering = h.drive_force(2, 15.0f, 9.55f);
  EXPECT_LT(cornering, straight);
  EXPECT_GE(cornering, 0.81f * straight - 1e-4f);
}

TEST(HandlingPivot, SlowCarsTurnAboutTheRearAxle) {
  handling h;
  hold(h, 1.0f, 0, 2.0f, 1.0f);
  ASSERT_GT(h.rate, 0.1f);
  // Below 3 m/s the centre slides at the yaw rate times half the wheelbase (less half a step).
  EXPECT_NEAR(h.centre_side(2.0f, STEP), h.rate * (1.4f - STEP), 1e-5f);
  // The rear axle then stays on its line: centre side speed minus yaw × half wheelbase.
  EXPECT_NEAR(h.centre_side(2.0f, 0.0f) - h.rate * 1.4f, 0.0f, 1e-5f);
  // Fast, or with the rear locked, it is the body's own slide.
  EXPECT_EQ(h.centre_side(8.0f, STEP), h.lateral);
  h.rear_lock = 1.0f;
  EXPECT_EQ(h.centre_side(2.0f, STEP), h.lateral);
}

TEST(HandlingGeometry, ReversingPathIsAnArcSweptByTheBumperCorner) {
  // Straight: directly behind.
  const engine::vec3 straight = handling::backing_path(3.0f, 0.0f, 0.9f);
  EXPECT_NEAR(straight.x, 0.9f, 1e-6f);
  EXPECT_NEAR(straight.z, -5.26f, 1e-6f);

  for (float lock : {0.3f, -0.45f}) {
    const float curve = std::tan(lock) / handling::BASE;
    // The body turns about a point on the rear-axle line; every body point keeps its distance to it.
    const engine::vec3 pole(1.0f / curve, 0.0f, -0.5f * handling::BASE);
    const engine::vec3 start = handling::backing_path(0.0f, lock, -0.9f);
    EXPECT_NEAR(start.x, -0.9f, 1e-5f);
    EXPECT_NEAR(start.z, -2.26f, 1e-5f);
    const float radius = glm::length(start - pole);
    for (float d : {0.5f, 2.0f, 6.0f}) {
      const engine::vec3 p = handling::backing_path(d, lock, -0.9f);
      EXPECT_NEAR(glm::length(p - pole), radius, 1e-3f) << lock << " " << d;
      EXPECT_LT(p.z, start.z);
      // Left lock: the tail swings left (+x); right lock: right.
      EXPECT_GT((p.x - start.x) * lock, 0.0f);
    }
  }
  // A nearly straight lock joins the straight path smoothly.
  const engine::vec3 almost = handling::backing_path(3.0f, 0.0001f, 0.9f);
  EXPECT_NEAR(almost.x, 0.9f, 1e-3f);
  EXPECT_NEAR(almost.z, -5.26f, 1e-3f);
}

TEST(HandlingGeometry, AckermannWheelsShareOneTurningCentre) {
  EXPECT_EQ(handling::wheel_angle(0.0f, 0.861f), 0.0f);
  for (float centre : {0.2f, -0.35f, 0.594f}) {
    const float left = handling::wheel_angle(centre, 0.861f);
    const float right = handling::wheel_angle(centre, -0.861f);
    // The inner wheel turns further.
    EXPECT_GT(centre > 0.0f ? std::fabs(left) - std::fabs(right) : std::fabs(right) - std::fabs(left), 0.0f);
    // Each wheel's axis meets the rear-axle line at the same point as the centre wheel's.
    const float pole = handling::BASE / std::tan(centre);
    EXPECT_NEAR(0.861f + handling::BASE / std::tan(left), pole, 1e-3f);
    EXPECT_NEAR(-0.861f + handling::BASE / std::tan(right), pole, 1e-3f);
  }
}

TEST(HandlingRobustness, NonFiniteInputsLeaveTheStateFinite) {
  handling h;
  hold(h, 0.5f, 0, 10.0f, 1.0f);
  h.corner(NaN, 0, 10.0f, 0.0f, 1.0f, 1.0f, false, false);
  h.corner(STEP, 0, NaN, NaN, NaN, NaN, true, true);
  h.corner(STEP, 99, 10.0f, 0.0f, 1.0f, 0.0f, false, false);  // unknown style, no grip
  h.corner(STEP, -3, 0.0f, 0.0f, 1.0f, 1.0f, false, false);
  for (float v : {h.rack, h.angle, h.rate, h.lateral, h.rear_lock, h.demand, h.load}) {
    EXPECT_TRUE(std::isfinite(v));
  }
  EXPECT_TRUE(std::isfinite(h.drive_force(0, NaN, 8.0f)));
  EXPECT_TRUE(std::isfinite(h.centre_side(NaN, NaN)));
  EXPECT_TRUE(engine::finite(handling::backing_path(NaN, NaN, NaN)));
  EXPECT_TRUE(std::isfinite(handling::wheel_angle(NaN, 0.861f)));
  h.reset();
  EXPECT_EQ(h.rack, 0.0f);
  EXPECT_EQ(h.rate, 0.0f);
  EXPECT_EQ(h.load, 0.0f);
}

}  // namespace
}  // namespace city
