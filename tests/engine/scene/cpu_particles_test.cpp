#include "engine/scene/cpu_particles.h"

#include "engine/scene/aabb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

TEST(CpuParticles, SpawnsInsideItsBoxAndFollowsGravity) {
  CpuParticles p;
  p.set_position(vec3(100, 50, -20));
  p.emission_box_extents = vec3(14, 3, 14);
  p.amount = 624;
  p.lifetime = 2.0f;
  p.direction = vec3(0, -1, 0);
  p.spread = 0.0f;
  p.gravity = vec3(0.0f);
  p.initial_velocity_min = p.initial_velocity_max = 0.0f;
  p.step(1.0f / 60.0f);
  // A 60th of the lifetime's worth has been born: 624 / 2 s / 60 = 5.2 -> 5.
  EXPECT_EQ(p.alive_count(), 5u);
  p.step(1.0f);
  const AABB box{vec3(86, 47, -34), vec3(28, 6, 28)};
  for (const auto& q : p.particles()) {
    if (q.alive) {
      EXPECT_TRUE(box.contains(q.position)) << q.position.x << " " << q.position.y << " " << q.position.z;
    }
  }
  EXPECT_GT(p.alive_count(), 300u);
  EXPECT_LE(p.alive_count(), 624u);

  // With gravity and a speed range, particles fall and move at speeds inside the range.
  p.restart();
  p.gravity = vec3(0, -10, 0);
  p.initial_velocity_min = 2.0f;
  p.initial_velocity_max = 3.0f;
  p.step(0.1f);
  for (const auto& q : p.particles()) {
    if (!q.alive) continue;
    EXPECT_LT(q.velocity.y, 0.0f);
    EXPECT_LE(glm::length(q.velocity - vec3(0, -10, 0) * q.age), 3.0f + 1e-3f);
  }
}

TEST(CpuParticles, StopRestartAndSeeding) {
  CpuParticles a, b;
  for (CpuParticles* p : {&a, &b}) {
    p->amount = 50;
    p->lifetime = 1.0f;
    p->spread = 30.0f;
    p->initial_velocity_min = 1.0f;
    p->initial_velocity_max = 4.0f;
    p->set_seed(7);
  }
  a.step(0.5f);
  b.step(0.5f);
  ASSERT_EQ(a.particles().size(), b.particles().size());
  for (size_t i = 0; i < a.particles().size(); ++i) EXPECT_EQ(a.particles()[i].position, b.particles()[i].position);

  a.emitting = false;
  a.step(2.0f);  // everything outlives its lifetime and nothing new is born
  EXPECT_EQ(a.alive_count(), 0u);
  a.restart();
  EXPECT_TRUE(a.emitting);
  a.step(0.2f);
  EXPECT_EQ(a.alive_count(), 10u);
  // Bad steps and settings do nothing harmful.
  a.step(-1.0f);
  a.step(std::nanf(""));
  a.amount = -3;
  a.step(0.1f);
  EXPECT_EQ(a.alive_count(), 0u);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(CpuParticles, BoundsReachAsFarAsAParticleCanFall) {
  // Rain born in a box above the camera falls well below it within its lifetime: every particle
  // stays inside the bounds the culling uses, which follow the emitter.
  CpuParticles p;
  p.set_position(vec3(10, 7, 0));
  p.emission_box_extents = vec3(14, 3, 14);
  p.amount = 200;
  p.lifetime = 0.95f;
  p.direction = vec3(0.061f, -1.0f, -0.12f);
  p.spread = 4.0f;
  p.gravity = vec3(0, -6, 0);
  p.initial_velocity_min = 14.0f;
  p.initial_velocity_max = 17.0f;
  const AABB local = p.local_aabb();
  const AABB bounds{local.position + p.position(), local.size};
  float lowest = INF;
  for (int i = 0; i < 120; ++i) {
    p.step(1.0f / 60.0f);
    for (const auto& q : p.particles()) {
      if (!q.alive) continue;
      lowest = std::min(lowest, q.position.y);
      EXPECT_TRUE(bounds.contains(q.position)) << q.position.x << " " << q.position.y << " " << q.position.z;
    }
  }
  EXPECT_LT(lowest, -4.0f);  // the fall reaches well under the emission box
  // Unset or broken settings keep the bounds finite.
  p.lifetime = NAN;
  p.initial_velocity_max = INF;
  EXPECT_TRUE(finite(p.local_aabb().size));
}

}  // namespace
}  // namespace engine
