// The frame update of the main object: early exits, streaming cadence, statistics, the low-memory
// period, focus loss and return, the speed line; and the physics step's counting.
#include "tests/core/drive_fixture.h"

#include <gtest/gtest.h>

namespace {

using city_test::World;

TEST(FrameLoop, StreamingCadenceFollowsWorkLeftMovesAndDelay) {
  World world;
  city::drive& game = world.start();
  world.frame(0.01);  // the first frame after start-up streams: its anchor is still unset
  const int64_t first = game.stream_passes;
  EXPECT_DOUBLE_EQ(game.stream_delay, city::drive::STREAM_IDLE);

  // A pass with nothing left waits 0.25 s.
  for (int i = 0; i < 4; ++i) world.frame(0.06);
  EXPECT_EQ(game.stream_passes, first);
  world.frame(0.06);
  EXPECT_EQ(game.stream_passes, first + 1);

  // A move of 4 m is not enough; more than 4 m streams at once.
  const engine::vec3 at = game.vehicle->position();
  game.vehicle->set_position(at + engine::vec3(4.0f, 0.0f, 0.0f));
  world.frame(0.01);
  EXPECT_EQ(game.stream_passes, first + 1);
  game.vehicle->set_position(at + engine::vec3(4.01f, 0.0f, 0.0f));
  world.frame(0.01);
  EXPECT_EQ(game.stream_passes, first + 2);

  // A quarter left half-assembled streams again on every frame, whatever the delay. (Quarter 13
  // next door but not close enough to hurry, its steps each outlasting a call's budget; the
  // player's own quarter 12 is there.)
  for (const int id : {12, 13}) {
    game.quarters[id] = game.add_child(std::make_unique<engine::Node>("quarter"));
    game.centres[id] = id == 12 ? engine::vec2(-500.0f, -675.0f) : engine::vec2(-100.0f, -675.0f);
  }
  for (int i = 0; i < 3; ++i) game.parts.push_back([&world] { world.clock.advance_usec(1500); });
  game.assembling = 13;
  world.frame(0.01);  // the delay still runs, but the pass is due at once from now on
  EXPECT_EQ(game.stream_passes, first + 2);
  EXPECT_EQ(game.stream_delay, 0.0);
  world.frame(0.01);
  world.frame(0.01);
  EXPECT_EQ(game.stream_passes, first + 4);
  EXPECT_EQ(game.stream_delay, 0.0);
  world.frame(0.01);  // the last step: the queue is idle afterwards
  EXPECT_EQ(game.assembling, -1);
  EXPECT_EQ(game.stream_passes, first + 5);
  world.frame(0.01);
  EXPECT_EQ(game.stream_passes, first + 5);
}

TEST(FrameLoop, MemoryWarningStartsTheLowMemoryPeriodAndStreamsNextFrame) {
  World world;
  city::drive& game = world.start();
  world.frame(0.01);
  world.frame(0.01);
  const int64_t passes = game.stream_passes;
  engine::InputEvent warning;
  warning.type = engine::EventType::memory_warning;
  game.input(warning);
  EXPECT_DOUBLE_EQ(game.low_memory_seconds, 45.0);
  EXPECT_FALSE(game.can_prefill());
  world.frame(0.01);
  EXPECT_EQ(game.stream_passes, passes + 1);

  // A second warning restarts the period; 45 s of frames after it, it is over.
  for (int i = 0; i < 100; ++i) world.frame(0.1);
  game.memory_warning();
  EXPECT_DOUBLE_EQ(game.low_memory_seconds, 45.0);
  for (int i = 0; i < 449; ++i) world.frame(0.1);
  EXPECT_GT(game.low_memory_seconds, 0.0);
  world.frame(0.1);
  world.frame(0.1);
  EXPECT_EQ(game.low_memory_seconds, 0.0);
  EXPECT_TRUE(game.can_prefill());
}

TEST(FrameLoop, SlowFrameLineOnlyAboveOneHundredMilliseconds) {
  World world;
  city::drive& game = world.start();
  game.diagnostics = true;
  world.frame(0.016);  // starts the watch
  world.frame(0.100);
  EXPECT_TRUE(world.lines.empty());
  world.frame(0.101);
  ASSERT_EQ(world.lines.size(), 1u);
  EXPECT_EQ(world.lines[0].rfind("CITY SLOW ms=101 at=-490,0,-687 kmh=0 stream_us=", 0), 0u) << world.lines[0];
  EXPECT_NE(world.lines[0].find(" resident=0"), std::string::npos);
  EXPECT_EQ(game.worst_frame_ms, 101);

  // An interval across an overlay is never measured.
  game.handset->visible = true;
  world.frame(0.5);
  game.handset->visible = false;
  world.frame(0.016);
  world.clock.advance_seconds(0.3);
  game.diagnostics = false;
  world.frame(0.3);
  EXPECT_EQ(world.lines.size(), 1u);
}

TEST(FrameLoop, StatisticsLineOncePerSecondWithDiagnostics) {
  World world;
  city::drive& game = world.start();
  game.diagnostics = true;
  for (int i = 0; i < 16; ++i) world.frame(0.0625);
  EXPECT_EQ(game.last_fps, 16);
  EXPECT_EQ(game.stats, "16 FPS · 63 / 0 мс");
  EXPECT_EQ(game.speed_text(), game.stats);  // the speed line shows the statistics
  EXPECT_EQ(game.worst_frame_ms, 0);
  game.diagnostics = false;
  world.frame(0.0625);
  EXPECT_EQ(game.speed_text(), "");
}

TEST(FrameLoop, OverlaysEndTheFrameAtTheirSteps) {
  World world;
  city::drive& game = world.start();
  world.frame(0.01);

  // Suspended: nothing beyond the first steps.
  game.suspended = true;
  const int64_t passes = game.stream_passes;
  game.memory_warning();
  world.frame(0.3);
  EXPECT_EQ(game.stream_passes, passes);
  EXPECT_DOUBLE_EQ(game.low_memory_seconds, 45.0);
  game.suspended = false;

  // Phone: streaming still follows the focus, but the readout is not updated.
  game.handset->visible = true;
  game.speed = 10.0f;
  const int counted = game.perf_frames;
  world.frame(0.3);
  EXPECT_EQ(game.stream_passes, passes + 1);
  EXPECT_EQ(game.instruments->value, 0);
  EXPECT_EQ(game.perf_frames, counted);  // no statistics behind the phone
  game.handset->visible = false;
  world.frame(0.01);
  EXPECT_EQ(game.instruments->value, 36);

  // Layout editor and photo mode: no streaming at all.
  for (engine::Node* screen : {static_cast<engine::Node*>(game.editor.get()), static_cast<engine::Node*>(game.lens.get())}) {
    screen->visible = true;
    game.stream_delay = 0.0;
    const int64_t before = game.stream_passes;
    world.frame(0.3);
    EXPECT_EQ(game.stream_passes, before);
    screen->visible = false;
  }
}

TEST(FrameLoop, ArrivalMapFillsActorsBehindIt) {
  World world;
  city::drive& game = world.start({"--arrival"});
  world.frame(0.016);  // the first map frame only marks the map drawn
  EXPECT_TRUE(game.map_drawn);
  EXPECT_TRUE(game.pedestrians.empty());
  world.frame(0.016);
  EXPECT_EQ(game.pedestrians.size(), 1u);  // one actor a frame while no landing is asked for
  game.vista->requested = "drive";
  world.frame(0.016);
  EXPECT_EQ(game.pedestrians.size() + game.traffic.size(), 6u);  // then a batch of five
  EXPECT_EQ(game.stream_passes, 0);                              // the map screen streams itself
}

TEST(FrameLoop, FocusLossSuspendsAndReturnsWithNothingHeld) {
  World world;
  city::drive& game = world.start();
  game.party.joined = true;
  game.touches[3] = engine::vec2(10.0f, 10.0f);
  game.tapped["drift"] = 1;
  game.pad->finger = 2;
  engine::InputEvent lost;
  lost.type = engine::EventType::focus_lost;
  game.input(lost);
  EXPECT_TRUE(game.suspended);
  EXPECT_FALSE(game.party.joined);
  EXPECT_TRUE(game.touches.empty());
  EXPECT_TRUE(game.tapped.empty());
  EXPECT_EQ(game.pad->finger, -2);

  // While suspended the physics step counts nothing.
  game.physics_step(1.0 / 60.0);
  EXPECT_EQ(game.frames, 0);
  engine::InputEvent gained;
  gained.type = engine::EventType::focus_gained;
  game.input(gained);
  EXPECT_FALSE(game.suspended);
  game.physics_step(1.0 / 60.0);
  EXPECT_EQ(game.frames, 1);
}

TEST(FrameLoop, SpeedLineOnFootTellsTheWayToTheCar) {
  struct Case {
    float metres;
    std::string text;
  };
  const Case cases[] = {{30.0f, "До авто · 30 м"}, {30.4f, "До авто · 30 м"}, {5.0f, "До авто · 5 м"},
                        {4.9f, "К двери водителя"}};
  World world;
  city::drive& game = world.start();
  game.person->walking = true;
  for (const Case& c : cases) {
    game.person->set_position(game.vehicle->position() + engine::vec3(0.0f, 0.0f, c.metres));
    world.frame(0.016);
    EXPECT_EQ(game.speed_text(), c.text);
    EXPECT_TRUE(game.speed_label->visible);
  }
  game.call_notice = "Привет";
  game.call_until = engine::ticks_msec() + 1000;
  world.frame(0.016);
  EXPECT_EQ(game.speed_text(), "Привет");
  world.clock.advance_seconds(1.0);
  game.vehicle->visible = false;
  world.frame(0.016);
  EXPECT_EQ(game.speed_text(), "");
  EXPECT_FALSE(game.speed_label->visible);
}

TEST(FrameLoop, PhysicsStepsAreCountedAtTheEngineRate) {
  World world;
  city::drive& game = world.start();
  for (int i = 0; i <= 60; ++i) world.loop.iterate(2.0 + i / 60.0);
  EXPECT_EQ(world.loop.physics_steps(), 60u);
  EXPECT_EQ(game.frames, 60);
  EXPECT_NEAR(game.road_time, 1.0, 1e-9);

  // Behind the phone nothing moves and nothing is counted.
  game.handset->visible = true;
  game.physics_step(1.0 / 60.0);
  EXPECT_EQ(game.frames, 60);
}

}  // namespace
