#include "vehicles/fastback.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "vehicles/handling.h"
#include "vehicles/motor.h"
#include "vehicles/powertrain.h"

namespace city {
namespace {

constexpr float STEP = 1.0f / 60.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::array<float, 6> TRAVEL{0.115f, 0.122f, 0.083f, 0.167f, 0.136f, 0.092f};

// One step of the chain the physics step runs for the car: drive force (with the gearbox torque of
// the previous step), speed law, steering, gearbox.
struct Car {
  handling steering;
  powertrain box;
  float speed = 0.0f;

  void step(int style, float target, float grade, bool gas, bool brake, float grip = 1.0f) {
    const float power = steering.drive_force(style, speed, motor::POWER[static_cast<size_t>(style)]) * box.torque;
    speed = fastback::advance(speed, target, grade, grip, power, brake, false, STEP, style, steering.load);
    steering.corner(STEP, style, speed, steering.lateral, 0.0f, grip, brake, false);
    box.tick(STEP, style, speed, gas, brake, grip, false);
  }
};

TEST(FastbackSpeedLaw, FullThrottleReachesExactlyTheTargetAndHoldsIt) {
  for (int style = 0; style < 6; ++style) {
    Car car;
    float top = 0.0f;
    int held = 0;
    for (int i = 0; i < 60 * 30; ++i) {
      car.step(style, 25.0f, 0.0f, true, false);
      top = std::fmax(top, car.speed);
      held = car.speed == 25.0f ? held + 1 : 0;
    }
    EXPECT_EQ(top, 25.0f) << style;
    EXPECT_GT(held, 60 * 5) << style;
    EXPECT_EQ(car.box.gear, 4);
  }
}

TEST(FastbackSpeedLaw, HoldsTheTargetSpeedUpAndDownEverySlope) {
  for (float grade : {-0.45f, -0.3f, -0.1f, 0.1f, 0.3f, 0.45f}) {
    Car car;
    car.speed = 25.0f;
    for (int i = 0; i < 600; ++i) {
      car.step(0, 25.0f, grade, true, false);
      ASSERT_EQ(car.speed, 25.0f) << grade << " step " << i;
    }
  }
  // The steepest accepted climb with too little power still gains at least 0.75 m/s².
  float speed = 0.0f;
  for (int i = 0; i < 60; ++i) speed = fastback::advance(speed, 25.0f, 0.45f, 1.0f, 2.0f, false, false, STEP);
  EXPECT_GE(speed, 0.75f - 1e-3f);
  // A reading of 0.46 or steeper is a height glitch and counts as level ground.
  for (float glitch : {0.46f, -0.7f, 3.0f}) {
    EXPECT_EQ(fastback::advance(10.0f, 25.0f, glitch, 1.0f, 8.0f, false, false, STEP),
              fastback::advance(10.0f, 25.0f, 0.0f, 1.0f, 8.0f, false, false, STEP));
    EXPECT_EQ(fastback::advance(10.0f, 0.0f, glitch, 1.0f, 0.0f, false, false, STEP),
              fastback::advance(10.0f, 0.0f, 0.0f, 1.0f, 0.0f, false, false, STEP));
  }
}

TEST(FastbackSpeedLaw, ReleasedPedalsStopOnAnySlopeWithoutRollingBack) {
  for (float grade : {-0.45f, -0.2f, 0.0f, 0.2f, 0.45f}) {
    for (float start : {12.0f, 0.5f, -4.0f, 0.0f}) {
      for (bool brake : {false, true}) {  // coasting, or the car's own stop while backing
        float speed = start;
        for (int i = 0; i < 60 * 15; ++i) {
          const float next = fastback::advance(speed, 0.0f, grade, 1.0f, 8.0f, brake, false, STEP);
          // Never away from zero, never across it, and no less than 1.05 m/s² until stopped.
          ASSERT_LE(std::fabs(next), std::fabs(speed));
          ASSERT_GE(next * start, 0.0f);
          if (next != 0.0f) {
            ASSERT_GE(std::fabs(speed) - std::fabs(next), 1.05f * STEP - 1e-5f);
          }
          speed = next;
        }
        EXPECT_EQ(speed, 0.0f) << grade << " " << start << " " << brake;
      }
    }
  }
}

TEST(FastbackSpeedLaw, BrakesWeakenWithLowGripAndHardCorneringButBiteNearAStandstillOnIce) {
  auto deceleration = [](float speed, float grip, float load) {
    return (speed - fastback::advance(speed, 0.0f, 0.0f, grip, 8.0f, true, false, STEP, 0, load)) / STEP;
  };
  const float dry = deceleration(10.0f, 1.0f, 0.0f);
  EXPECT_LT(deceleration(10.0f, 0.33f, 0.0f), 0.5f * dry);
  EXPECT_LT(deceleration(10.0f, 1.0f, 1.0f), 0.85f * dry);
  // On ice the last few m/s stop harder; the extra is gone by 5 m/s.
  const float creeping = deceleration(1.0f, 0.33f, 0.0f);
  const float rolling = deceleration(6.0f, 0.33f, 0.0f);
  EXPECT_GT(creeping, rolling + 1.0f);
  EXPECT_LT(creeping, rolling + 0.67f * 2.1f + 1e-3f);
  EXPECT_NEAR(deceleration(9.0f, 0.33f, 0.0f), rolling, 1e-3f);
  // Asking for reverse while rolling forward brakes just as hard as the brake pedal.
  EXPECT_EQ(fastback::advance(10.0f, -1.72f, 0.0f, 1.0f, 8.0f, true, false, STEP),
            fastback::advance(10.0f, 0.0f, 0.0f, 1.0f, 8.0f, true, false, STEP));
  EXPECT_EQ(fastback::advance(10.0f, -1.72f, 0.0f, 1.0f, 8.0f, false, false, STEP),
            fastback::advance(10.0f, 0.0f, 0.0f, 1.0f, 8.0f, true, false, STEP));
}

TEST(FastbackSpeedLaw, HandbrakeHoldsAStandingCarAndSlowsAMovingOne) {
  float speed = 0.0f;
  for (int i = 0; i < 120; ++i) speed = fastback::advance(speed, 25.0f, 0.0f, 1.0f, 8.0f, false, true, STEP);
  EXPECT_EQ(speed, 0.0f);
  speed = 0.3f;
  for (int i = 0; i < 120; ++i) speed = fastback::advance(speed, 25.0f, 0.0f, 1.0f, 8.0f, false, true, STEP);
  EXPECT_EQ(speed, 0.0f);
  // Full throttle against the handbrake at speed loses speed down to where the two balance.
  speed = 22.0f;
  for (int i = 0; i < 60 * 30; ++i)
    speed = fastback::advance(speed, 25.0f, 0.0f, 1.0f, 8.0f, false, true, STEP);
  EXPECT_NEAR(speed, (8.0f - 4.9f) / 0.29f, 0.05f);
  // Without throttle it stops, faster on a dry road than on ice.
  auto stop_time = [](float grip) {
    float v = 15.0f;
    int steps = 0;
    while (v > 0.0f && steps < 6000) {
      v = fastback::advance(v, 0.0f, 0.0f, grip, 8.0f, false, true, STEP);
      ++steps;
    }
    return static_cast<float>(steps) * STEP;
  };
  EXPECT_NEAR(stop_time(1.0f), 15.0f / 7.6f, 0.05f);
  EXPECT_GT(stop_time(0.33f), 1.5f * stop_time(1.0f));
}

TEST(FastbackSpeedLaw, HoldingTheBrakeAtRestWaitsThenBacksOffInReverse) {
  // The physics step's reverse timer around the speed law and gearbox: after 0.36 s of brake at a
  // standstill the target becomes the reverse cap, 1.72 m/s at first and 7.0 m/s after about 4 s.
  Car car;
  float reverse_time = 0.0f;
  float first_motion = -1.0f;
  float reached_cap = -1.0f;
  float reached_full = -1.0f;
  for (int i = 0; i < 60 * 6; ++i) {
    const float t = static_cast<float>(i + 1) * STEP;
    if (car.speed <= 0.01f) reverse_time = std::fmin(4.0f, reverse_time + STEP);
    if (car.speed < -0.05f) reverse_time = std::fmax(0.36f, reverse_time);
    const float cap = engine::lerp(1.72f, 7.0f, engine::smoothstep(1.59f, 3.98f, reverse_time));
    const float target = reverse_time >= 0.36f ? -cap : 0.0f;
    car.step(0, target, 0.2f, false, true);  // front up: the tail points downhill
    if (first_motion < 0.0f && car.speed != 0.0f) first_motion = t;
    if (reached_cap < 0.0f && car.speed == -1.72f) reached_cap = t;
    if (reached_full < 0.0f && car.speed <= -6.99f) reached_full = t;
    if (t < 1.5f && car.speed < 0.0f) {
      ASSERT_GE(car.speed, -1.72f);
    }
    if (car.speed < -0.1f) {
      ASSERT_EQ(car.box.gear, powertrain::REVERSE);
    }
  }
  EXPECT_NEAR(first_motion, 0.36f, STEP + 1e-4f);
  EXPECT_GT(reached_cap, 0.36f);
  EXPECT_LT(reached_cap, 1.0f);
  EXPECT_GT(reached_full, 3.8f);
  EXPECT_LT(reached_full, 4.6f);

  // Pedals released while rolling backward: the car brakes itself to a halt and stays there.
  for (int i = 0; i < 120; ++i) car.step(0, 0.0f, 0.2f, false, car.speed < 0.0f);
  EXPECT_EQ(car.speed, 0.0f);
}

TEST(FastbackSuspension, BodyDivesSquatsAndLeansThenSettles) {
  struct Case {
    float accel;
    float lateral;
    float pitch_sign;  // of the settled pitch (nose down > 0)
    float roll_sign;   // of the settled roll (left up > 0)
  } cases[] = {
      {-12.0f, 0.0f, 1.0f, 0.0f},  // braking: nose down
      {8.0f, 0.0f, -1.0f, 0.0f},   // pulling away: nose up
      {0.0f, 9.0f, 0.0f, -1.0f},   // left turn: the left side sinks
      {0.0f, -9.0f, 0.0f, 1.0f},
  };
  for (int style = 0; style < 6; ++style) {
    for (const Case& c : cases) {
      fastback car;
      car.body_style = style;
      engine::vec2 pose(0.0f);
      for (int i = 0; i < 180; ++i) pose = car.suspension(STEP, 0.0f, c.accel, c.lateral);
      EXPECT_EQ(pose, car.spring);
      EXPECT_GT(pose.x * c.pitch_sign, c.pitch_sign == 0.0f ? -1.0f : 0.005f) << style;
      EXPECT_GT(pose.y * c.roll_sign, c.roll_sign == 0.0f ? -1.0f : 0.005f) << style;
      EXPECT_LT(glm::length(car.rate), 1e-3f) << style;  // at rest on its springs after 3 s
      if (c.pitch_sign == 0.0f) {
        EXPECT_NEAR(pose.x, 0.0f, 1e-4f);
      }
      if (c.roll_sign == 0.0f) {
        EXPECT_NEAR(pose.y, 0.0f, 1e-4f);
      }
      // The loaded wheels carry more, and the imbalance costs grip.
      const float rear = car.wheel_load[0] + car.wheel_load[2];
      const float right = car.wheel_load[0] + car.wheel_load[1];
      if (c.accel < 0.0f) {
        EXPECT_LT(rear, 2.0f);
      }
      if (c.accel > 0.0f) {
        EXPECT_GT(rear, 2.0f);
      }
      if (c.lateral > 0.0f) {
        EXPECT_GT(right, 2.0f);
      }
      if (c.lateral < 0.0f) {
        EXPECT_LT(right, 2.0f);
      }
      EXPECT_NEAR(car.wheel_load[0] + car.wheel_load[1] + car.wheel_load[2] + car.wheel_load[3], 4.0f, 1e-4f);
      EXPECT_LT(car.traction, 1.0f);
      EXPECT_GE(car.traction, 0.77f);
      // Back on a steady straight it returns to level.
      for (int i = 0; i < 180; ++i) car.suspension(STEP, 0.0f, 0.0f, 0.0f);
      EXPECT_NEAR(car.spring.x, 0.0f, 1e-4f);
      EXPECT_NEAR(car.spring.y, 0.0f, 1e-4f);
      EXPECT_NEAR(car.traction, 1.0f, 1e-4f);
    }
  }
}

TEST(FastbackSuspension, WheelsFollowTheGroundUnderThem) {
  fastback car;
  std::array<engine::Node*, 4> nodes{};
  for (size_t i = 0; i < 4; ++i) {
    nodes[i] = car.add<engine::Node>("wheel");
    nodes[i]->set_position({fastback::WHEEL_SPOTS[i][0], 0.357f, fastback::WHEEL_SPOTS[i][1]});
    car.wheels[i] = nodes[i];
  }
  // A bump under the right-front wheel compresses it; the node rises with the contact.
  const std::array<float, 4> bump{0.0f, 0.06f, 0.0f, 0.0f};
  for (int i = 0; i < 120; ++i) car.suspension(STEP, 0.0f, 0.0f, 0.0f, bump);
  EXPECT_GT(car.contact[1], 0.01f);
  EXPECT_GT(car.contact[1], car.contact[0] + 0.02f);
  EXPECT_GT(car.heave, 0.0f);  // the body rides up a little on the raised corner
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(nodes[i]->position().y, 0.357f + car.contact[i]);
    EXPECT_FLOAT_EQ(nodes[i]->position().x, fastback::WHEEL_SPOTS[i][0]);
  }
  // A twisted road loads one diagonal pair and costs traction.
  fastback twisted;
  const std::array<float, 4> twist{0.05f, -0.05f, -0.05f, 0.05f};
  for (int i = 0; i < 120; ++i) twisted.suspension(STEP, 0.0f, 0.0f, 0.0f, twist);
  EXPECT_GT(twisted.wheel_load[0] + twisted.wheel_load[3], 2.5f);
  EXPECT_LT(twisted.traction, 1.0f);

  // The ground drops away under every wheel in one step: no wheel hangs more than 6 mm below it,
  // and none goes beyond its travel.
  const std::array<float, 4> hole{-0.17f, -0.12f, 0.15f, -0.02f};
  for (int i = 0; i < 30; ++i) {
    car.suspension(STEP, 0.1f, 0.0f, 0.0f, hole);
    for (size_t w = 0; w < 4; ++w) {
      const float x = fastback::WHEEL_SPOTS[w][0];
      const float z = fastback::WHEEL_SPOTS[w][1];
      const float offset = car.heave + x * car.spring.y - z * (car.spring.x - 0.1f);
      const float wanted = std::clamp(hole[w] - offset, -TRAVEL[0], TRAVEL[0]);
      ASSERT_GE(car.contact[w], wanted - 0.006f - 1e-5f) << w;
      ASSERT_LE(std::fabs(car.contact[w]), TRAVEL[0] + 1e-6f) << w;
    }
  }

  car.settle();
  EXPECT_EQ(car.spring, engine::vec2(0.0f));
  EXPECT_EQ(car.heave, 0.0f);
  EXPECT_EQ(car.traction, 1.0f);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(car.contact[i], 0.0f);
    EXPECT_EQ(car.wheel_load[i], 1.0f);
    EXPECT_FLOAT_EQ(nodes[i]->position().y, 0.357f);
  }
}

TEST(FastbackSuspension, LongFramesSimulateAtMostATenthOfASecond) {
  fastback slow, capped;
  const std::array<float, 4> lifts{0.02f, -0.03f, 0.01f, 0.04f};
  slow.suspension(0.1f, 0.05f, -10.0f, 6.0f, lifts);
  capped.suspension(0.5f, 0.05f, -10.0f, 6.0f, lifts);
  EXPECT_EQ(slow.spring, capped.spring);
  EXPECT_EQ(slow.heave, capped.heave);
  EXPECT_EQ(slow.contact, capped.contact);
  slow.suspension(0.1f, 0.05f, -10.0f, 6.0f, lifts);
  capped.suspension(0.5f, 0.05f, -10.0f, 6.0f, lifts);
  EXPECT_EQ(slow.spring, capped.spring);

  // Huge steps and wild inputs never blow the springs up.
  fastback wild;
  wild.body_style = 2;  // the stiffest springs
  for (int i = 0; i < 200; ++i) {
    const float sign = i % 2 == 0 ? 1.0f : -1.0f;
    const std::array<float, 4> kick{0.18f * sign, -0.18f * sign, -0.18f * sign, 0.18f * sign};
    wild.suspension(5.0f, 0.4f * sign, 40.0f * sign, 30.0f * sign, kick);
    ASSERT_LT(std::fabs(wild.spring.x), 1.0f);
    ASSERT_LT(std::fabs(wild.spring.y), 1.0f);
    ASSERT_LT(std::fabs(wild.heave), 0.5f);
    for (float c : wild.contact) {
      ASSERT_LE(std::fabs(c), TRAVEL[2] + 1e-6f);
    }
  }
}

TEST(FastbackRobustness, NonFiniteInputsNeverSpreadNaN) {
  for (float bad : {NaN, std::numeric_limits<float>::infinity()}) {
    EXPECT_TRUE(std::isfinite(fastback::advance(bad, 25.0f, 0.0f, 1.0f, 8.0f, false, false, STEP)));
    EXPECT_TRUE(std::isfinite(fastback::advance(5.0f, bad, bad, bad, bad, false, false, STEP, 0, bad)));
    EXPECT_TRUE(std::isfinite(fastback::advance(5.0f, 25.0f, 0.0f, 1.0f, 8.0f, true, true, bad, 99)));
    fastback car;
    car.body_style = -4;
    const engine::vec2 pose = car.suspension(bad, bad, bad, bad, {bad, 0.0f, bad, 0.01f});
    car.suspension(STEP, bad, bad, bad, {bad, bad, bad, bad});
    EXPECT_TRUE(std::isfinite(pose.x) && std::isfinite(pose.y));
    EXPECT_TRUE(std::isfinite(car.heave) && std::isfinite(car.traction));
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(std::isfinite(car.contact[i]));
      EXPECT_TRUE(std::isfinite(car.wheel_load[i]));
    }
  }
}

}  // namespace
}  // namespace city
