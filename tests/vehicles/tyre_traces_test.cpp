// Skid marks: when they are laid and how strong, the two trails and their quads, the ring of 256,
// their expiry on the traffic clock, clearing on placement, on the clock going back and on a change
// of climate, the power and memory cut-off, and the physics step that steps them.
#define CITY_ALLOCATION_METER_HERE
#include "tests/support/allocation_meter.h"

#include "tests/core/vehicle_road.h"
#include "vehicles/tyre_traces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using city::tyre_traces;
using city_test::Road;
using engine::vec3;
using engine::vec4;

constexpr double DT = 1.0 / 120.0;

// The car on the test road, sliding by hand: each tick moves it along its heading and the clock
// on, then steps the marks.
struct Skid {
  Road road;
  city::drive& game = road.game;
  tyre_traces& traces = *road.game.traces;

  Skid() {
    game.speed = 12.0f;
    game.handling.rear_lock = 1.0f;
  }
  vec3 forward() const { return vec3(std::sin(game.heading), 0.0f, std::cos(game.heading)); }
  void slide(int ticks, float step = 0.5f, bool driving = true, float rise = 0.0f) {
    for (int i = 0; i < ticks; ++i) {
      game.vehicle->set_position(game.vehicle->position() + forward() * step);
      game.rear += rise;
      game.road_time += DT;
      traces.tick(game, driving);
    }
  }
  // Ticks that lay nothing, until the clock reads `time`.
  void idle_until(double time) {
    game.road_time = time;
    traces.tick(game, false);
  }
  bool shown() const { return traces.field->visible && traces.field->drawn_instance_count() > 0; }
};

TEST(TyreTraces, SetupMakesAHiddenBatchOf256WithCustomData) {
  Skid s;
  ASSERT_NE(s.traces.field, nullptr);
  EXPECT_EQ(s.traces.field->instance_count(), 256u);
  EXPECT_TRUE(s.traces.field->use_custom_data());
  EXPECT_EQ(s.traces.field->parent(), &s.game);
  EXPECT_EQ(s.traces.field->cast_shadow, engine::ShadowCasting::off);
  ASSERT_NE(s.traces.paint, nullptr);
  EXPECT_EQ(s.traces.paint->program(), "tyre_traces");
  EXPECT_FALSE(s.traces.field->visible);
  EXPECT_EQ(s.traces.count, 0);
}

TEST(TyreTraces, LaysOnlyWhenFastSlidingAndDrivenWithForceByWeather) {
  struct Case {
    const char* name;
    float speed, drift, lock;
    int climate;
    bool riding, driving;
    float force;  // expected force of every mark; 0: none laid
  };
  const Case cases[] = {
      {"handbrake dry", 12.0f, 0.0f, 1.0f, 0, false, true, 0.54f},
      {"handbrake rain", 12.0f, 0.0f, 1.0f, 1, false, true, 0.28f},
      {"handbrake snow", 12.0f, 0.0f, 1.0f, 2, false, true, 0.66f},
      {"handbrake ice", 12.0f, 0.0f, 1.0f, 3, false, true, 0.2f},
      {"reversing fast", -12.0f, 0.0f, 1.0f, 0, false, true, 0.54f},
      {"at 3 m/s", 3.0f, 0.0f, 1.0f, 0, false, true, 0.0f},
      {"just above 3 m/s", 3.01f, 0.0f, 1.0f, 0, false, true, 0.54f},
      {"slide 0.12", 12.0f, 0.0f, 0.12f, 0, false, true, 0.0f},
      {"slide 0.13", 12.0f, 0.0f, 0.13f, 0, false, true, 0.13f * 0.54f},
      {"drift 2.4", 12.0f, 2.4f, 0.0f, 0, false, true, 0.0f},
      {"drift halfway", 12.0f, 4.25f, 0.0f, 0, false, true, 0.5f * 0.54f},
      {"drift 6.1 to the right", 12.0f, -6.1f, 0.0f, 0, false, true, 0.54f},
      {"larger of lock and drift", 12.0f, 8.0f, 0.3f, 1, false, true, 0.28f},
      {"motorcycle", 12.0f, 8.0f, 1.0f, 0, true, true, 0.0f},
      {"not driving", 12.0f, 8.0f, 1.0f, 0, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    Skid s;
    s.game.set_weather(c.climate);
    s.game.speed = c.speed;
    s.game.drift = c.drift;
    s.game.handling.rear_lock = c.lock;
    s.game.moto->visible = c.riding;
    s.slide(5, 0.5f, c.driving);
    if (c.force == 0.0f) {
      EXPECT_EQ(s.traces.count, 0) << c.name;
      EXPECT_FALSE(s.shown()) << c.name;
      EXPECT_FALSE(engine::finite(s.traces.previous[0])) << c.name;  // no point kept either
      continue;
    }
    EXPECT_EQ(s.traces.count, 8) << c.name;  // the first tick only marks where the wheels are
    EXPECT_TRUE(s.shown()) << c.name;
    for (int i = 0; i < s.traces.count; ++i) {
      EXPECT_NEAR(s.traces.field->instance_custom_data(static_cast<size_t>(i)).y, c.force, 1e-5f) << c.name;
    }
  }
}

TEST(TyreTraces, AHandbrakeTurnLaysTwoParallelTrailsOfQuads) {
  Skid s;
  s.slide(6);
  ASSERT_EQ(s.traces.count, 10);
  const vec3 f = s.forward();
  const engine::MultiMeshInstance& field = *s.traces.field;
  const float ground = s.game.rear + tyre_traces::LIFT;
  for (size_t i = 0; i < 10; ++i) {
    const engine::Transform3D t = field.instance_transform(i);
    EXPECT_NEAR(glm::length(t.basis[0]), tyre_traces::WIDTH, 1e-4f) << i;
    EXPECT_NEAR(t.basis[0].y, 0.0f, 1e-5f) << i;                   // level across
    EXPECT_NEAR(glm::dot(t.basis[0], f), 0.0f, 1e-4f) << i;        // across the travel
    EXPECT_NEAR(glm::dot(t.basis[2], f), 0.5f + 0.014f, 1e-4f) << i;  // along it, overlapping
    EXPECT_NEAR(t.basis[1].y, 1.0f, 1e-5f) << i;                   // facing up
    EXPECT_NEAR(t.origin.y, ground, 1e-4f) << i;
    const vec4 data = field.instance_custom_data(i);
    EXPECT_NEAR(data.x, static_cast<float>(s.traces.last - static_cast<double>(4 - i / 2) * DT), 1e-4f) << i;
    EXPECT_EQ(data.z, 0.0f);
    EXPECT_EQ(data.w, 0.0f);
  }
  // Right then left wheel each step: the trails run a track apart, each mark 0.5 m after its last.
  for (size_t i = 0; i < 10; i += 2) {
    const vec3 right = field.instance_transform(i).origin, left = field.instance_transform(i + 1).origin;
    EXPECT_NEAR(glm::dot(right - left, f), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(right - left), 2.0f * 0.861f, 1e-3f);
    if (i >= 2) {
      EXPECT_NEAR(glm::dot(right - field.instance_transform(i - 2).origin, f), 0.5f, 1e-4f);
    }
  }
}

TEST(TyreTraces, AMarkWaitsForItsStepAndSkipsJumpsAndSteepSteps) {
  struct Case {
    const char* name;
    float step, rise;
    int ticks;
    int marks;     // expected marks (both wheels)
    float length;  // expected length of each along the travel
  };
  const Case cases[] = {
      {"grows over ticks", 0.2f, 0.0f, 10, 6, 0.6f + 0.014f},
      {"exactly the step", 0.46f, 0.0f, 4, 6, 0.46f + 0.014f},
      {"just short of a jump", 1.59f, 0.0f, 3, 4, 1.59f + 0.014f},
      {"a jump", 1.62f, 0.0f, 5, 0, 0.0f},
      {"gentle rise", 0.5f, 0.15f, 4, 6, 0.5f + 0.014f},
      {"steep rise", 0.5f, 0.25f, 4, 0, 0.0f},
  };
  for (const Case& c : cases) {
    Skid s;
    s.slide(c.ticks, c.step, true, c.rise);
    EXPECT_EQ(s.traces.count, c.marks) << c.name;
    for (int i = 0; i < s.traces.count; ++i) {
      const engine::Transform3D t = s.traces.field->instance_transform(static_cast<size_t>(i));
      EXPECT_NEAR(glm::dot(t.basis[2], s.forward()), c.length, 1e-3f) << c.name;
    }
    EXPECT_TRUE(engine::finite(s.traces.previous[1])) << c.name;  // the wheel point moves on
  }
}

TEST(TyreTraces, TheRingOverwritesTheOldestAndNeverShowsMoreThan256) {
  Skid s;
  s.slide(150);  // 149 laying ticks, two marks each
  EXPECT_EQ(s.traces.count, 256);
  EXPECT_EQ(s.traces.cursor, 298 % 256);
  EXPECT_EQ(s.traces.field->drawn_instance_count(), 256u);
  // From the cursor round to the one before it the marks go from oldest to newest.
  float previous = -1.0f;
  for (int k = 0; k < 256; ++k) {
    const size_t i = static_cast<size_t>((s.traces.cursor + k) % 256);
    const float born = s.traces.field->instance_custom_data(i).x;
    EXPECT_GE(born, previous) << i;
    previous = born;
  }
  EXPECT_NEAR(previous, static_cast<float>(s.game.road_time), 1e-4f);
  EXPECT_DOUBLE_EQ(s.traces.last, s.game.road_time);
  // The oldest shown (marks 42 and 43 of 298) came from the 22nd tick that laid, the 23rd in all.
  EXPECT_NEAR(s.traces.field->instance_custom_data(static_cast<size_t>(s.traces.cursor)).x,
              static_cast<float>(23.0 * DT), 1e-4f);
}

TEST(TyreTraces, LayingRoundTheRingAndIdlingAllocateNothing) {
  Skid s;
  s.slide(3);  // warm, the first marks and the shader parameter in place
  city::testing::allocation_meter::mark();
  s.slide(300);
  s.idle_until(s.game.road_time + 1.0);
  s.idle_until(s.game.road_time + 10.0);  // expiry
  s.idle_until(s.game.road_time + 1.0);   // idle
  EXPECT_EQ(city::testing::allocation_meter::peak_since_mark(), 0);
  EXPECT_EQ(s.traces.count, 0);
}

TEST(TyreTraces, MarksGoTogetherAfterTheirLifeOrWhenTheClockGoesBack) {
  struct Case {
    const char* name;
    std::function<double(double last)> clock;  // the clock of the next tick
    bool kept;
  };
  const Case cases[] = {
      {"just before the end of life", [](double last) { return last + 4.59; }, true},
      {"at the end of life", [](double last) { return last + tyre_traces::LIFE + 1e-9; }, false},
      {"long after", [](double last) { return last + 60.0; }, false},
      {"set back to 0", [](double) { return 0.0; }, false},
      {"a hair back", [](double last) { return last - 0.001; }, false},
  };
  for (const Case& c : cases) {
    Skid s;
    s.game.road_time = 100.0;
    s.slide(8);
    ASSERT_EQ(s.traces.count, 14) << c.name;
    s.idle_until(c.clock(s.traces.last));
    EXPECT_EQ(s.traces.count > 0, c.kept) << c.name;
    EXPECT_EQ(s.shown(), c.kept) << c.name;
    if (c.kept) {
      const float* elapsed = s.traces.paint->param_as<float>("elapsed");
      ASSERT_NE(elapsed, nullptr);
      EXPECT_NEAR(*elapsed, static_cast<float>(s.game.road_time), 1e-3f) << c.name;
    } else {
      EXPECT_EQ(s.traces.cursor, 0) << c.name;
      // Laying starts again from the first instance.
      s.game.handling.rear_lock = 1.0f;
      s.slide(2);
      EXPECT_EQ(s.traces.count, 2) << c.name;
      EXPECT_EQ(s.traces.field->drawn_instance_count(), 2u) << c.name;
    }
  }
}

TEST(TyreTraces, PlacingTheCarOrAnotherClimateClearsThem) {
  struct Case {
    const char* name;
    std::function<void(city::drive&)> act;
    bool kept;
  };
  const Case cases[] = {
      {"respawn", [](city::drive& g) { g.respawn(); }, false},
      {"parked elsewhere", [](city::drive& g) { g.park_vehicle(city::drive::START + vec3(30.0f, 1.0f, 0.0f), 0.2f); },
       false},
      {"reset at a point", [](city::drive& g) { g.reset_drive(city::drive::START, 1.0f); }, false},
      {"dry to rain", [](city::drive& g) { g.set_weather(1); }, false},
      {"dry to ice", [](city::drive& g) { g.set_weather(3); }, false},
      {"dry again", [](city::drive& g) { g.set_weather(0); }, true},
      {"another time of day", [](city::drive& g) { g.set_period(3); }, true},
  };
  for (const Case& c : cases) {
    Skid s;
    s.slide(4);
    ASSERT_EQ(s.traces.count, 6) << c.name;
    c.act(s.game);
    EXPECT_EQ(s.traces.count, c.kept ? 6 : 0) << c.name;
    EXPECT_EQ(s.shown(), c.kept) << c.name;
    EXPECT_EQ(engine::finite(s.traces.previous[0]), c.kept) << c.name;
  }
}

TEST(TyreTraces, PowerSavingPressureAndLowMemorySwitchThemOff) {
  struct Case {
    const char* name;
    std::function<void(city::drive&, bool)> set;  // on or off
    bool cuts;
  };
  const Case cases[] = {
      {"power saving", [](city::drive& g, bool on) { g.power.saver = on; }, true},
      {"pressure level 2", [](city::drive& g, bool on) { g.power.system_level = on ? 2 : 0; }, true},
      {"pressure level 3", [](city::drive& g, bool on) { g.power.system_level = on ? 3 : 0; }, true},
      {"low memory", [](city::drive& g, bool on) { g.low_memory_seconds = on ? 45.0 : 0.0; }, true},
      {"pressure level 1", [](city::drive& g, bool on) { g.power.system_level = on ? 1 : 0; }, false},
  };
  for (const Case& c : cases) {
    Skid s;
    s.slide(4);
    ASSERT_EQ(s.traces.count, 6) << c.name;
    c.set(s.game, true);
    s.slide(10);
    EXPECT_EQ(s.traces.count, c.cuts ? 0 : 26) << c.name;
    EXPECT_EQ(s.shown(), !c.cuts) << c.name;
    c.set(s.game, false);
    s.slide(3);  // a fresh point, then marks again
    EXPECT_EQ(s.traces.count, c.cuts ? 4 : 32) << c.name;
    EXPECT_TRUE(s.shown()) << c.name;
  }
}

TEST(TyreTraces, HeadlessRunIsWarmAtOnce) {
  Skid s;
  EXPECT_FALSE(s.traces.warm);
  s.slide(1);
  EXPECT_TRUE(s.traces.warm);
  EXPECT_FALSE(s.traces.prewarming);
}

// The physics step ticks the marks after the clock: a handbrake drift leaves them, dry and in rain,
// and they are gone LIFE after the car stops sliding.
TEST(TyreTraces, AHandbrakeDriftThroughThePhysicsStepLeavesMarks) {
  struct Case {
    int climate;
    float force;  // of a full lock
  };
  for (const Case c : {Case{0, 0.54f}, Case{1, 0.28f}}) {
    Road road;
    city::drive& game = road.game;
    game.set_weather(c.climate);
    const auto steps = [&](double seconds) {
      for (int i = 0; i < static_cast<int>(std::lround(seconds / Road::STEP)); ++i) {
        road.world.clock.advance_seconds(Road::STEP);
        game.physics_step(Road::STEP);
      }
    };
    road.world.backend.set_key_held(engine::Key::w, true);
    steps(3.0);
    EXPECT_EQ(game.traces->count, 0) << c.climate;  // straight driving lays nothing
    road.world.backend.set_key_held(engine::Key::space, true);
    road.world.backend.set_key_held(engine::Key::a, true);
    steps(0.6);
    const double start = game.road_time;
    ASSERT_GT(game.traces->count, 4) << c.climate;
    EXPECT_TRUE(game.traces->field->visible);
    float strongest = 0.0f;
    for (int i = 0; i < game.traces->count; ++i) {
      strongest = std::max(strongest, game.traces->field->instance_custom_data(static_cast<size_t>(i)).y);
    }
    EXPECT_GT(strongest, 0.0f);
    EXPECT_LE(strongest, c.force + 1e-5f);
    for (engine::Key k : {engine::Key::w, engine::Key::space, engine::Key::a}) road.world.backend.set_key_held(k, false);
    road.world.backend.set_key_held(engine::Key::s, true);  // braking to a stop
    steps(6.0);
    EXPECT_GT(game.road_time, start + 5.9);
    EXPECT_EQ(game.traces->count, 0) << c.climate;
    EXPECT_FALSE(game.traces->field->visible);
  }
}

}  // namespace
