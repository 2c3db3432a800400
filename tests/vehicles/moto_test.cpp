// The motorcycle model: its nodes and shared meshes, the fork spring (targets, travel, the cap on
// one call's time), the lean and its clamp, the fork's lock by speed, the wheel spin and the lamp.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vehicles/moto.h"

namespace {

using city::moto;
using engine::vec3;

constexpr float STEP = 1.0f / 60.0f;

float fork_angle(const moto& bike) {
  const engine::mat3& b = bike.fork->transform.basis;
  return std::atan2(b[2][0], b[2][2]);
}

// `seconds` of steps at a steady acceleration from `speed`, with the given steer and yaw rate.
float ride(moto& bike, float seconds, float speed, float accel, float steer = 0.0f, float rate = 0.0f,
           bool brake = false) {
  const int n = static_cast<int>(std::lround(seconds / STEP));
  for (int i = 0; i < n; ++i) {
    speed += accel * STEP;
    bike.tick(STEP, speed, steer, rate, brake);
  }
  return speed;
}

TEST(MotoBuild, NodesOnceAndMeshesSharedByEveryInstance) {
  moto a, b;
  EXPECT_FALSE(a.built);
  EXPECT_EQ(a.fork, nullptr);
  a.tick(STEP, 3.0f, 1.0f, 0.2f, true);  // unbuilt: only the numbers move
  a.build();
  ASSERT_TRUE(a.built);
  const size_t children = a.child_count();
  a.build();
  EXPECT_EQ(a.child_count(), children);
  b.build();
  ASSERT_EQ(moto::prototypes.size(), 4u);
  for (const moto* m : {&a, &b}) {
    ASSERT_NE(m->fork, nullptr);
    ASSERT_NE(m->sliders, nullptr);
    ASSERT_NE(m->wheels[0], nullptr);
    ASSERT_NE(m->wheels[1], nullptr);
    ASSERT_NE(m->lamp, nullptr);
    EXPECT_EQ(m->wheels[0]->mesh, moto::prototypes[0]);
    EXPECT_EQ(m->wheels[1]->mesh, moto::prototypes[0]);
    EXPECT_EQ(m->fork->mesh, moto::prototypes[2]);
    EXPECT_EQ(m->sliders->mesh, moto::prototypes[3]);
    EXPECT_EQ(m->lamp->material_override, m->rear);
    for (const engine::MeshRef& mesh : moto::prototypes) {
      ASSERT_TRUE(mesh);
      ASSERT_EQ(mesh->surfaces.size(), 1u);
      EXPECT_FALSE(mesh->surfaces[0].arrays.indices.empty());
      EXPECT_EQ(mesh->surfaces[0].arrays.colors.size(), mesh->surfaces[0].arrays.positions.size());
    }
  }
  EXPECT_NE(a.rear, b.rear);  // each lamp brightens on its own
  // At rest both wheels stand on the ground, a wheelbase apart.
  b.settle();
  const vec3 rear = b.wheels[0]->global_position(), front = b.wheels[1]->global_position();
  EXPECT_NEAR(rear.y, moto::WHEEL_RADIUS, 1e-5f);
  EXPECT_NEAR(front.y, moto::WHEEL_RADIUS, 1e-5f);
  EXPECT_NEAR(front.z - rear.z, moto::WHEELBASE, 1e-5f);
  // The tyre reaches the wheel radius and no farther.
  float reach = 0.0f;
  for (const vec3& p : moto::prototypes[0]->surfaces[0].arrays.positions) {
    reach = std::max(reach, std::hypot(p.y, p.z));
  }
  EXPECT_NEAR(reach, moto::WHEEL_RADIUS, 1e-4f);
}

TEST(MotoFork, DiveSettlesOnItsTargetWithinItsClamp) {
  struct Case {
    float accel;   // m/s², steady
    float target;  // m
  };
  const Case cases[] = {
      {-12.0f, 0.0054f * 12.0f},  // braking: the fork compresses
      {10.77f, -0.038f},          // full throttle: -0.058, stretched only to the clamp
      {-30.0f, 0.105f},           // harder than any brake: the upper clamp
      {0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    moto bike;
    bike.build();
    bike.prior_speed = 30.0f;
    ride(bike, 2.0f, 30.0f, c.accel);
    EXPECT_NEAR(bike.dive, c.target, 2e-4f) << c.accel;
    EXPECT_NEAR(bike.dive_rate, 0.0f, 1e-3f) << c.accel;
    // The lower fork and the front wheel slide up and back along the fork.
    const vec3 slid = bike.sliders->position();
    EXPECT_NEAR(slid.y, bike.dive, 1e-6f);
    EXPECT_NEAR(slid.z, -0.304f * bike.dive, 1e-6f);
  }
  // A jolt never takes the fork beyond its travel.
  for (const float jolt : {20.0f, -20.0f}) {
    moto bike;
    bike.dive_rate = jolt;
    bike.tick(STEP, 0.0f, 0.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(bike.dive, jolt > 0.0f ? moto::DIVE_HIGH : moto::DIVE_LOW);
  }
}

TEST(MotoFork, OneCallSimulatesAtMostATenthOfASecond) {
  moto a, b;
  for (moto* m : {&a, &b}) {
    m->dive = 0.08f;  // released from a deep dive, no acceleration
    m->prior_speed = 5.0f;
  }
  a.tick(0.5f, 5.0f, 0.0f, 0.0f, false);
  b.tick(0.1f, 5.0f, 0.0f, 0.0f, false);
  EXPECT_FLOAT_EQ(a.dive, b.dive);
  EXPECT_FLOAT_EQ(a.dive_rate, b.dive_rate);
  EXPECT_LT(a.dive, 0.08f);  // it did move
  // Nonsense time moves nothing and breaks nothing.
  for (float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    moto c;
    c.dive = 0.02f;
    c.prior_speed = 5.0f;
    const float roll = c.tick(dt, 5.0f, 0.0f, 0.0f, false);
    EXPECT_TRUE(std::isfinite(roll)) << dt;
    EXPECT_TRUE(std::isfinite(c.dive)) << dt;
    EXPECT_TRUE(std::isfinite(c.spin)) << dt;
  }
}

TEST(MotoLean, IntoTheTurnByTheBalancingAngleUpToItsClamp) {
  struct Case {
    float speed, rate, lean;
  };
  const Case cases[] = {
      {20.0f, 0.5f, -0.66f},                            // -atan2(10, 9.81) = -0.79, clamped (left)
      {20.0f, -0.5f, 0.66f},                            // to the right
      {10.0f, 0.1f, -std::atan2(1.0f, 9.81f)},          // inside the clamp
      {-3.0f, 0.4f, std::atan2(1.2f, 9.81f)},           // backing while yawing left leans right
      {0.0f, 0.8f, 0.0f},
  };
  for (const Case& c : cases) {
    moto bike;
    bike.prior_speed = c.speed;
    ride(bike, 3.0f, c.speed, 0.0f, 0.0f, c.rate);
    EXPECT_NEAR(bike.roll, c.lean, 1e-4f) << c.speed << " " << c.rate;
  }
  // The lean eases at rate 6.2: after 1/6.2 s about 63 % of the way.
  moto bike;
  bike.prior_speed = 20.0f;
  const int n = static_cast<int>(std::lround(1.0f / 6.2f / STEP));
  for (int i = 0; i < n; ++i) bike.tick(STEP, 20.0f, 0.0f, 0.5f, false);
  EXPECT_NEAR(bike.roll / -0.66f, 1.0f - std::exp(-6.2f * static_cast<float>(n) * STEP), 1e-4f);
}

TEST(MotoFork, LockNarrowsWithSpeedAndEasesBackAtAStandstill) {
  struct Case {
    float speed, steer, angle;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.5f},     // full lock at a standstill
      {0.0f, -1.0f, -0.5f},
      {1.0f, 1.0f, 0.5f},     // walking pace
      {17.0f, 1.0f, 0.058f},  // from 17 m/s
      {25.0f, -0.5f, -0.029f},
      {-9.0f, 1.0f, 0.279f},  // halfway by |speed|: lerp(0.5, 0.058, 0.5)
  };
  for (const Case& c : cases) {
    moto bike;
    bike.build();
    bike.roll = 0.3f;
    bike.prior_speed = c.speed;
    ride(bike, 2.0f, c.speed, 0.0f, c.steer, 0.0f);
    EXPECT_NEAR(fork_angle(bike), c.angle, 1e-4f) << c.speed << " " << c.steer;
    if (c.speed == 0.0f) {
      EXPECT_NEAR(bike.roll, 0.0f, 1e-4f);  // no speed, no lean
    }
  }
}

TEST(MotoWheels, SpinWithTheRoadAndTheLampWithTheBrake) {
  moto bike;
  bike.build();
  bike.tick(0.1f, 3.37f, 0.0f, 0.0f, true);
  EXPECT_NEAR(bike.spin, 1.0f, 1e-5f);  // 0.337 m turned by the 0.337 m radius
  EXPECT_FLOAT_EQ(bike.rear->emission_energy, moto::LAMP_BRAKING);
  for (engine::MeshInstance* wheel : bike.wheels) {
    const engine::mat3& b = wheel->transform.basis;
    EXPECT_NEAR(std::atan2(b[1][2], b[1][1]), 1.0f, 1e-5f);  // about x
  }
  // Reversing spins them backward, wrapped into 0..2π.
  moto back;
  back.build();
  back.tick(0.1f, -2.0f, 0.0f, 0.0f, false);
  EXPECT_NEAR(back.spin, engine::TAU - 0.2f / moto::WHEEL_RADIUS, 1e-4f);
  EXPECT_FLOAT_EQ(back.rear->emission_energy, moto::LAMP_OFF);
  EXPECT_FLOAT_EQ(bike.rear->emission_energy, moto::LAMP_BRAKING);  // the other lamp keeps its own
}

}  // namespace
