// The frame budget's rules on tables of scenes (no game needed), then its pacing and throttling on a
// manual clock, then the running game with the budget on: the loop's frame cap, drawing switch and
// render scale follow it.
#include "core/motion_budget.h"
#include "tests/core/drive_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using city::motion_budget;
using Scene = motion_budget::Scene;

motion_budget budget_on(bool web = false) {
  motion_budget b;
  b.enabled = true;
  b.web = web;
  return b;
}

// Frames of `dt` for `seconds` of one scene, with the target applied as `tick` applies it off a loop.
int run(motion_budget& b, const Scene& s, double seconds, double dt = 1.0 / 30.0) {
  int target = b.fps;
  for (double t = 0.0; t < seconds - 1e-9; t += dt) {
    target = b.step(s, dt);
    b.fps = target;
  }
  return target;
}

Scene driving() {
  Scene s;
  s.moving = true;
  s.driving = true;
  return s;
}
Scene parked() {
  Scene s;
  s.driving = true;
  return s;
}
Scene phone() {
  Scene s;
  s.overlay = true;
  s.driving = true;
  return s;
}

// ---- pixel budget and render scale ------------------------------------------------------------

TEST(MotionBudget, PixelBudgetFollowsDeviceSavingPressureLoadAndHostLevel) {
  struct Case {
    const char* name;
    bool compact, saver, pressured, sustained;
    int level;
    double pixels;
  };
  const Case cases[] = {
      {"ordinary", false, false, false, false, 0, 930000.0},
      {"sustained", false, false, false, true, 0, 760000.0},
      {"saver", false, true, false, false, 0, 660000.0},
      {"pressured", false, false, true, false, 0, 660000.0},
      {"saver and sustained", false, true, false, true, 0, 660000.0},
      {"host 1", false, false, false, false, 1, 760000.0},
      {"host 1 saver", false, true, false, false, 1, 660000.0},
      {"host 2", false, false, false, false, 2, 595000.0},
      {"host 3 saver", false, true, false, false, 3, 435000.0},
      {"compact", true, false, false, false, 0, 535000.0},
      {"compact sustained", true, false, false, true, 0, 445000.0},
      {"compact host 1", true, false, false, false, 1, 445000.0},
      {"compact host 3 sustained", true, false, false, true, 3, 315000.0},
      {"compact saver", true, true, false, false, 0, 405000.0},
      {"compact host 2 saver", true, true, false, false, 2, 375000.0},
      {"compact pressured host 1", true, false, true, false, 1, 405000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    motion_budget b = budget_on();
    b.compact = c.compact;
    b.saver = c.saver;
    b.pressured = c.pressured;
    b.sustained = c.sustained;
    b.system_level = c.level;
    EXPECT_DOUBLE_EQ(b.pixels(), c.pixels);
  }
}

TEST(MotionBudget, RenderScaleIsTheBudgetsShareOfTheWindowWithinBounds) {
  struct Case {
    double pixels;
    engine::vec2 window;
    float scale;
  };
  const Case cases[] = {
      {930000.0, {1080.0f, 2340.0f}, 0.6066f},  // a tall phone at the ordinary budget
      {930000.0, {1280.0f, 720.0f}, 1.0f},      // a window under the budget is not enlarged
      {315000.0, {2160.0f, 4680.0f}, 0.42f},    // never below the floor
      {435000.0, {1280.0f, 720.0f}, 0.6870f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(motion_budget::scale_for(c.pixels, c.window), c.scale, 5e-5f) << c.pixels;
  }
  // The budget recomputes its scale with each choice; a window without area changes nothing.
  motion_budget b = budget_on();
  b.choose_rate(30, {1080.0f, 2340.0f});
  EXPECT_NEAR(b.scale, 0.6066f, 5e-5f);
  b.set_system(2, {1080.0f, 2340.0f});
  EXPECT_NEAR(b.scale, std::sqrt(595000.0f / (1080.0f * 2340.0f)), 1e-5f);
  b.set_system(3, {1080.0f, 2340.0f});
  EXPECT_EQ(b.scale, motion_budget::MIN_SCALE);
  const float before = b.scale;
  b.resize({0.0f, 2340.0f});
  b.resize({1080.0f, 0.0f});
  EXPECT_EQ(b.scale, before);
  // Off, resizing never touches the scale.
  motion_budget off;
  off.resize({1080.0f, 2340.0f});
  EXPECT_EQ(off.scale, 1.0f);
}

TEST(MotionBudget, ChoicesAndHostLevelsOutsideTheirRangesAreIgnored) {
  motion_budget b = budget_on();
  const engine::vec2 window{1080.0f, 2340.0f};
  b.choose_rate(60, window);
  EXPECT_TRUE(b.high_refresh);
  EXPECT_FALSE(b.saver);
  b.choose_rate(20, window);
  EXPECT_TRUE(b.saver);
  EXPECT_FALSE(b.high_refresh);
  EXPECT_DOUBLE_EQ(b.budget, motion_budget::LOW_PIXELS);
  b.choose_rate(30, window);
  EXPECT_FALSE(b.saver || b.high_refresh);
  EXPECT_DOUBLE_EQ(b.budget, motion_budget::NORMAL_PIXELS);
  for (int level : {2, 4, -1, 2}) b.set_system(level, window);
  EXPECT_EQ(b.system_level, 2);
  EXPECT_DOUBLE_EQ(b.budget, 595000.0);
}

// ---- the frame-rate target --------------------------------------------------------------------

TEST(MotionBudget, TargetFollowsActivityChoiceAndHostPressure) {
  struct Case {
    const char* name;
    int rate;   // the player's choice (30: none)
    int level;  // host pressure
    std::function<Scene()> scene;
    double seconds;
    int target;
  };
  const Case cases[] = {
      {"driving", 30, 0, driving, 1.0, 30},
      {"still 2 s", 30, 0, parked, 2.1, 20},
      {"still 9 s", 30, 0, parked, 9.1, 12},
      {"phone open", 30, 0, phone, 1.0, 15},
      {"phone open 8 s", 30, 0, phone, 8.1, 8},
      {"phone with a finger down", 30, 0, [] { Scene s = phone(); s.interacting = true; return s; }, 3.0, 30},
      {"suspended", 30, 0, [] { Scene s = driving(); s.suspended = true; return s; }, 1.0, 8},
      {"arrival being prepared", 30, 0, [] { Scene s; s.assembling = true; s.overlay = true; return s; }, 1.0, 0},
      {"saver driving", 20, 0, driving, 1.0, 20},
      {"saver phone", 20, 0, phone, 1.0, 12},
      {"saver still", 20, 0, parked, 2.5, 12},
      {"high rate driving", 60, 0, driving, 1.0, 60},
      {"high rate on foot", 60, 0, [] { Scene s = driving(); s.driving = false; return s; }, 1.0, 30},
      {"high rate under host 1", 60, 1, driving, 1.0, 30},
      {"high rate in low memory", 60, 0, [] { Scene s = driving(); s.low_memory = true; return s; }, 1.0, 30},
      {"host 2 driving", 30, 2, driving, 1.0, 20},
      {"host 3 driving", 30, 3, driving, 1.0, 15},
      {"host 3 phone", 30, 3, phone, 1.0, 10},
      {"host 3 phone with a finger", 30, 3, [] { Scene s = phone(); s.interacting = true; return s; }, 1.0, 15},
      {"host 2 arrival", 30, 2, [] { Scene s; s.assembling = true; s.overlay = true; return s; }, 1.0, 20},
      {"host 3 suspended", 30, 3, [] { Scene s; s.suspended = true; return s; }, 1.0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    motion_budget b = budget_on();
    b.choose_rate(c.rate, {1080.0f, 2340.0f});
    b.set_system(c.level, {1080.0f, 2340.0f});
    EXPECT_EQ(run(b, c.scene(), c.seconds), c.target);
  }
}

TEST(MotionBudget, MapTabPacesByIdleTimeWorkLeftAndViewSpan) {
  struct Case {
    bool web;
    double seconds;
    bool busy;
    double span;
    int target;
  };
  const Case cases[] = {
      {true, 1.0, false, 5000.0, 15},   // just touched
      {true, 4.5, true, 5000.0, 15},    // tiles still to build
      {true, 4.5, false, 5000.0, 3},    // wider than the aerial traffic reaches
      {true, 4.5, false, 2900.0, 6},
      {true, 4.5, false, 1100.0, 6},
      {true, 4.5, false, 1099.0, 8},
      {false, 4.5, false, 5000.0, 15},  // the desktop paces every overlay alike
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.web << " " << c.seconds << " " << c.busy << " " << c.span);
    motion_budget b = budget_on(c.web);
    Scene s;
    s.overlay = true;
    s.map_view = true;
    s.map_busy = c.busy;
    s.map_span = c.span;
    EXPECT_EQ(run(b, s, c.seconds), c.target);
  }
}

TEST(MotionBudget, MissedFramesAtSixtyBlockTheHighRateForThirtySeconds) {
  motion_budget b = budget_on();
  b.choose_rate(60, {1080.0f, 2340.0f});
  ASSERT_EQ(run(b, driving(), 1.0, 1.0 / 60.0), 60);
  // 33 frames of 30 ms are not yet a second of misses; the 34th is.
  EXPECT_EQ(run(b, driving(), 33 * 0.03, 0.03), 60);
  EXPECT_EQ(run(b, driving(), 0.03, 0.03), 30);
  EXPECT_DOUBLE_EQ(b.cooldown, 30.0);
  // (40 ms frames: long enough to run the cooldown down soon, short enough not to count as slow.)
  EXPECT_EQ(run(b, driving(), 29.9, 0.04), 30);
  EXPECT_EQ(run(b, driving(), 0.2, 0.04), 60);
  // Healthy frames at 60 wear the score down instead.
  EXPECT_EQ(run(b, driving(), 0.3, 0.03), 60);
  EXPECT_EQ(run(b, driving(), 5.0, 1.0 / 60.0), 60);
  EXPECT_EQ(b.missed, 0.0);
}

TEST(MotionBudget, SlowFramesPressureTheBudgetUntilTwentySecondsOfHealthyFrames) {
  const engine::vec2 window{1080.0f, 2340.0f};
  motion_budget b = budget_on();
  b.resize(window);
  // 22 frames of 60 ms score 1.32; the 23rd passes 1.35.
  run(b, driving(), 22 * 0.06, 0.06);
  EXPECT_FALSE(b.pressured);
  run(b, driving(), 0.06, 0.06);
  EXPECT_TRUE(b.pressured);
  EXPECT_DOUBLE_EQ(b.budget, motion_budget::LOW_PIXELS);
  EXPECT_NEAR(b.scale, std::sqrt(660000.0f / (1080.0f * 2340.0f)), 1e-5f);
  // The slow score falls 0.4 a second to 0.1 (3.2 s), then 20 s of healthy frames end it.
  run(b, driving(), 23.0, 1.0 / 30.0);
  EXPECT_TRUE(b.pressured);
  run(b, driving(), 0.5, 1.0 / 30.0);
  EXPECT_FALSE(b.pressured);
  EXPECT_DOUBLE_EQ(b.budget, motion_budget::NORMAL_PIXELS);

  // A low-memory period presses at once; an overlay frame restarts the healthy count, and a frame
  // slower than 40 ms takes three times its length off it.
  motion_budget m = budget_on();
  Scene low = driving();
  low.low_memory = true;
  run(m, low, 1.0 / 30.0);
  ASSERT_TRUE(m.pressured);
  run(m, driving(), 15.0);
  EXPECT_NEAR(m.stable, 15.0, 0.05);
  run(m, phone(), 1.0 / 30.0);
  EXPECT_EQ(m.stable, 0.0);
  run(m, driving(), 10.0);
  run(m, driving(), 0.045, 0.045);
  EXPECT_NEAR(m.stable, 10.0 - 3.0 * 0.045, 0.05);
  // Slow frames are not scored behind an overlay, under power saving or from host level 2.
  for (const std::function<void(motion_budget&)>& setup :
       std::vector<std::function<void(motion_budget&)>>{[](motion_budget& x) { x.choose_rate(20, {}); },
                                                        [](motion_budget& x) { x.set_system(2, {}); }}) {
    motion_budget q = budget_on();
    setup(q);
    run(q, driving(), 5.0, 0.1);
    EXPECT_FALSE(q.pressured);
  }
  motion_budget p = budget_on();
  run(p, phone(), 5.0, 0.1);
  EXPECT_FALSE(p.pressured);
}

TEST(MotionBudget, NinetySecondsOfActivityIsSustainedLoadUntilThirtyFiveSecondsOfRest) {
  motion_budget b = budget_on();
  b.resize({1080.0f, 2340.0f});
  // Frames count at most 0.1 s each toward the load (a finger on the phone is activity too, and
  // frames behind it are not scored as slow).
  Scene fingered = phone();
  fingered.interacting = true;
  run(b, fingered, 89.0, 0.2);
  EXPECT_FALSE(b.sustained);
  run(b, driving(), 90.0);
  EXPECT_TRUE(b.sustained);
  EXPECT_DOUBLE_EQ(b.budget, 760000.0);
  EXPECT_TRUE(b.reduced());
  run(b, parked(), 34.9);
  EXPECT_TRUE(b.sustained);
  run(b, parked(), 0.2);
  EXPECT_FALSE(b.sustained);
  EXPECT_EQ(b.continuous, 0.0);
  EXPECT_DOUBLE_EQ(b.budget, motion_budget::NORMAL_PIXELS);
  // Activity breaks the rest; being suspended or preparing the arrival is never activity.
  motion_budget a = budget_on();
  run(a, driving(), 60.0);
  Scene suspended = driving();
  suspended.suspended = true;
  run(a, suspended, 10.0);
  EXPECT_NEAR(a.continuous, 60.0 - 4.2, 0.05);
  EXPECT_NEAR(a.rest, 10.0, 0.05);
}

// ---- ambient simulation -----------------------------------------------------------------------

TEST(MotionBudget, AmbientStepsAreGatheredWhileNothingNeedsThemSmooth) {
  struct Case {
    const char* name;
    bool enabled;
    int rate;
    int level;
    double idle;
    bool online;
    int every;  // a released step every this many physics steps
  };
  const Case cases[] = {
      {"budget off", false, 20, 3, 12.0, false, 1},
      {"driving", true, 30, 0, 0.0, false, 1},
      {"power saving", true, 20, 0, 0.0, false, 2},
      {"host 1", true, 30, 1, 0.0, false, 2},
      {"still 2 s", true, 30, 0, 2.0, false, 3},
      {"still 9 s", true, 30, 0, 9.0, false, 5},
      {"saver and still 9 s: the longest hold", true, 20, 2, 9.0, false, 5},
      {"saver and still 2 s", true, 20, 0, 2.0, false, 3},
      {"in the friends room", true, 20, 3, 12.0, true, 1},
  };
  constexpr double STEP = 1.0 / 60.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    motion_budget b;
    b.enabled = c.enabled;
    b.choose_rate(c.rate, {});
    b.set_system(c.level, {});
    b.idle = c.idle;
    double released = 0.0;
    int steps = 0;
    for (int i = 1; i <= 60; ++i) {
      const double d = b.ambient_delta(STEP, c.online);
      if (d > 0.0) {
        ++steps;
        EXPECT_EQ(i % c.every, 0) << "step " << i;
        EXPECT_NEAR(d, c.every * STEP, 1e-9);
      }
      released += d;
    }
    EXPECT_EQ(steps, 60 / c.every);
    // Real time is kept: nothing is lost, only gathered.
    EXPECT_NEAR(released + b.accumulated, 1.0, 1e-9);
  }
}

TEST(MotionBudget, CompactDevicesGatherTwoStepsAndBadTimesAddNothing) {
  motion_budget b = budget_on();
  b.compact = true;
  EXPECT_EQ(b.ambient_delta(1.0 / 60.0, false), 0.0);
  EXPECT_NEAR(b.ambient_delta(1.0 / 60.0, false), 2.0 / 60.0, 1e-12);
  for (double bad : {-1.0, std::nan(""), HUGE_VAL}) EXPECT_EQ(b.ambient_delta(bad, false), 0.0);
  EXPECT_EQ(b.accumulated, 0.0);
}

// ---- web pacing ---------------------------------------------------------------------------------

TEST(MotionBudget, WebPacingDrawsOnScheduleWithSlack) {
  // Browser frames every 16.667 ms against a 20 frames-a-second target (a 50 ms interval).
  engine::ManualClock clock(1000000);
  motion_budget b = budget_on(true);
  std::vector<int> drawn;
  for (int frame = 0; frame < 13; ++frame) {
    if (b.due(clock.now_usec(), 20)) drawn.push_back(frame);
    clock.advance_usec(16667);
  }
  EXPECT_EQ(drawn, (std::vector<int>{0, 3, 6, 9, 12}));
  // A frame up to 1.5 ms early still draws; 1.6 ms early waits.
  motion_budget e = budget_on(true);
  ASSERT_TRUE(e.due(0, 20));
  EXPECT_FALSE(e.due(50000 - 1600, 20));
  EXPECT_TRUE(e.due(50000 - 1500, 20));
  EXPECT_EQ(e.deadline, 100000);
  // More than an interval late: the schedule restarts from now instead of catching up.
  EXPECT_TRUE(e.due(400000, 20));
  EXPECT_EQ(e.deadline, 450000);
  EXPECT_FALSE(e.due(420000, 20));
  // A changed target restarts the schedule; unlimited always draws.
  EXPECT_TRUE(e.due(420000, 12));
  EXPECT_EQ(e.fps, 12);
  EXPECT_EQ(e.deadline, 420000 + 83333);
  for (long long now : {420001LL, 420002LL, 420003LL}) EXPECT_TRUE(e.due(now, 0));
}

TEST(MotionBudget, WakingTheMapDrawsTheNextFrameAtOnce) {
  motion_budget b = budget_on(true);
  b.idle = 10.0;
  ASSERT_TRUE(b.due(0, 3));
  ASSERT_FALSE(b.due(100000, 3));
  b.wake_map();
  EXPECT_EQ(b.idle, 0.0);
  EXPECT_TRUE(b.due(100000, 3));
  // Off the web it does nothing.
  motion_budget desk = budget_on(false);
  desk.idle = 10.0;
  desk.wake_map();
  EXPECT_EQ(desk.idle, 10.0);
}

// ---- in the running game ------------------------------------------------------------------------

TEST(MotionBudgetInGame, TheDesktopBudgetCapsTheLoopAndScalesTheView) {
  city_test::World world;
  world.loop.set_max_fps(144.0);
  city::drive& game = world.start({"--mobile-budget"});
  ASSERT_TRUE(game.started);
  game.power.resize({1080.0f, 2340.0f});
  EXPECT_NEAR(world.loop.render_scale(), 0.6066f, 5e-5f);
  game.speed = 8.0f;
  for (int i = 0; i < 30; ++i) world.frame(1.0 / 30.0);
  EXPECT_EQ(world.loop.settings.max_fps, 30.0);
  game.speed = 0.0f;
  for (int i = 0; i < 70; ++i) world.frame(1.0 / 30.0);
  EXPECT_EQ(world.loop.settings.max_fps, 20.0);
  game.power.set_system(3, {1080.0f, 2340.0f});
  EXPECT_EQ(world.loop.render_scale(), city::motion_budget::MIN_SCALE);
  world.frame(1.0 / 30.0);
  EXPECT_EQ(world.loop.settings.max_fps, 15.0);
  // Leaving the scene gives the loop its own cap back.
  world.tree.set_current_scene(nullptr);
  EXPECT_EQ(world.loop.settings.max_fps, 144.0);
}

TEST(MotionBudgetInGame, WithoutTheOptionTheDesktopLoopIsLeftAlone) {
  city_test::World world;
  world.loop.set_max_fps(144.0);
  city::drive& game = world.start();
  ASSERT_TRUE(game.started);
  game.power.resize({1080.0f, 2340.0f});
  game.power.set_system(3, {1080.0f, 2340.0f});
  for (int i = 0; i < 100; ++i) world.frame(1.0 / 30.0);
  EXPECT_EQ(world.loop.settings.max_fps, 144.0);
  EXPECT_EQ(world.loop.render_scale(), 1.0f);
  EXPECT_EQ(game.power.fps, 0);
  EXPECT_NEAR(game.power.ambient_delta(1.0 / 60.0, false), 1.0 / 60.0, 1e-12);
}

TEST(MotionBudgetInGame, TheWebPageSetsTheDeviceAndPacesByDrawing) {
  city_test::World world;
  world.page.window["cityCompact"] = engine::PageValue::of(true);
  world.page.window["cityPreferredRate"] = engine::PageValue::of(20.0);
  city::drive& game = world.start({}, city_test::district_folder(), true);
  ASSERT_TRUE(game.started);
  EXPECT_TRUE(game.power.compact);
  EXPECT_TRUE(game.power.saver);
  // Driving under power saving: 20 frames a second out of the browser's 60.
  game.speed = 8.0f;
  int drawn = 0;
  for (int i = 0; i < 60; ++i) {
    world.frame(1.0 / 60.0);
    drawn += world.loop.settings.render_loop ? 1 : 0;
  }
  EXPECT_EQ(game.power.fps, 20);
  EXPECT_NEAR(drawn, 20, 1);
}

TEST(MotionBudgetInGame, APreferredRateOutsideTheChoicesIsIgnored) {
  for (double rate : {25.0, 0.0, 120.0}) {
    city_test::World world;
    world.page.window["cityPreferredRate"] = engine::PageValue::of(rate);
    world.page.window["cityCompact"] = engine::PageValue::of("true");  // not exactly true
    city::drive& game = world.start({}, city_test::district_folder(), true);
    ASSERT_TRUE(game.started);
    EXPECT_FALSE(game.power.saver || game.power.high_refresh || game.power.compact) << rate;
  }
}

}  // namespace
