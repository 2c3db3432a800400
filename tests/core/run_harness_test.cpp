// The run harness's drawing under CITY_DRAW: which frames of a simulated run reach the backend, and
// the pictures it cannot write.
#include "core/run_harness.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Case {
  const char* what;
  const char* draw;   // CITY_DRAW, null: unset
  const char* shots;  // CITY_SHOT, null: unset
  bool simulated;     // a CITY_FRAMES run
  std::vector<int> drawn;  // frames (from 0, at 60 Hz) that reach the backend; {-1}: every one
};

// Runs 90 frames on a 60 Hz manual clock; answers the frames the inner backend drew and the
// pictures the harness could not write (nothing can be written here: there is no renderer).
struct Outcome {
  std::vector<int> drawn;
  std::vector<std::string> unsaved;
  uint64_t loop_frames = 0;  // frames the main loop counts as drawn
};

Outcome run(const Case& c) {
  const auto set = [](const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  set("CITY_DRAW", c.draw);
  set("CITY_SHOT", c.shots);
  engine::ManualClock clock(1000000);
  engine::set_clock(&clock);
  engine::HeadlessBackend inner;
  Outcome out;
  {
    const std::unique_ptr<city::run_harness> harness = city::run_harness::from_environment(inner, nullptr, c.simulated);
    EXPECT_NE(harness, nullptr);
    if (harness == nullptr) return out;
    harness->on_unsaved = [&out](const std::string& path) { out.unsaved.push_back(path); };
    engine::SceneTree tree;
    engine::MainLoop loop(*harness, tree);
    for (int i = 0; i < 90; ++i) {
      const uint64_t before = inner.frames_drawn();
      loop.iterate(clock.now_seconds());
      if (inner.frames_drawn() != before) out.drawn.push_back(i);
      EXPECT_EQ(inner.frames_drawn(), inner.frames_presented());
      clock.advance_usec(16667);
    }
    out.loop_frames = tree.frames_drawn;
  }
  engine::set_clock(nullptr);
  ::unsetenv("CITY_DRAW");
  ::unsetenv("CITY_SHOT");
  return out;
}

std::vector<int> span(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

TEST(RunHarness, DrawsOnlyThePicturedFramesAndTheirWarmUpInShotsMode) {
  // A picture at 1 s is taken on frame 60 (t = 1.00002); its warm-up of 0.1 s starts at frame 54.
  // Pictures 0.05 s apart share one stretch of drawn frames; one at the start draws frame 0 alone.
  std::vector<int> both = span(54, 63);
  const std::vector<Case> cases{
      {"every frame by default", nullptr, "a.png@1", true, {-1}},
      {"every frame when asked", "all", "a.png@1", true, {-1}},
      {"one picture", "shots", "a.png@1", true, span(54, 60)},
      {"two pictures close together", "shots", "a.png@1,b.png@1.05", true, both},
      {"a picture at the start", "shots", "a.png@0", true, {0}},
      {"no picture: nothing drawn", "shots", nullptr, true, {}},
      {"a picture past the run's end: nothing drawn", "shots", "a.png@5", true, {}},
      {"real time draws every frame", "shots", "a.png@1", false, {-1}},
      {"an unknown mode draws every frame", "some", "a.png@1", true, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome got = run(c);
    if (c.drawn == std::vector<int>{-1}) {
      EXPECT_EQ(got.drawn, span(0, 89));
    } else {
      EXPECT_EQ(got.drawn, c.drawn);
    }
    // The game sees every frame drawn either way (what it waits for after a drawn frame goes on).
    EXPECT_EQ(got.loop_frames, 90u);
  }
}

TEST(RunHarness, ReportsEachPictureItCannotWriteOnce) {
  for (const char* draw : {"all", "shots"}) {
    SCOPED_TRACE(draw);
    const Outcome got = run({"", draw, "no/such/a.png@0.5,b.png@1", true, {}});
    EXPECT_EQ(got.unsaved, (std::vector<std::string>{"no/such/a.png", "b.png"}));
  }
}

TEST(RunHarness, APagesScriptsRunOnTheTimeLineItIsGiven) {
  // The wall clock stands still: only the given time line moves the keys and the taps.
  engine::ManualClock wall(1000000);
  engine::set_clock(&wall);
  engine::HeadlessBackend inner;
  double game = 5.0;
  const std::unique_ptr<city::run_harness> harness = city::run_harness::from_scripts(
      inner, "# drive\n1.0 2.0 w\nbad line\n", "2.5 8 netjoin\n1.5 -1 power\n", [&game] { return game; });
  struct Step {
    double at;  // s since the first poll
    bool w;
    std::vector<std::string> taps;
  };
  const Step steps[] = {{0.0, false, {}}, {1.0, true, {}}, {1.6, true, {"power"}}, {2.0, false, {}},
                        {3.0, false, {"netjoin"}}};
  for (const Step& s : steps) {
    game = 5.0 + s.at;
    std::vector<engine::InputEvent> events;
    harness->poll_events(events);
    EXPECT_EQ(harness->is_key_held(engine::Key::w), s.w) << s.at;
    std::vector<std::string> taps;
    for (const city::run_harness::PhoneTap& t : harness->due_phone_taps()) taps.push_back(t.action);
    EXPECT_EQ(taps, s.taps) << s.at;
  }
  engine::set_clock(nullptr);
}

TEST(RunHarness, APhoneTapMayNameAPointBesideItsAreasCentre) {
  double game = 0.0;
  engine::ManualClock wall(1000000);
  engine::set_clock(&wall);
  engine::HeadlessBackend inner;
  const std::unique_ptr<city::run_harness> harness = city::run_harness::from_scripts(
      inner, "", "1 0 map 11 -3.5\n1 0 map x 3\n1 0 map 900 0\n1 0 map 4\n1 5 show\n1 18 privreplace wait\n"
                 "1 0 map 2 1 wait\n",
      [&game] { return game; });
  std::vector<engine::InputEvent> events;
  harness->poll_events(events);
  game = 2.0;
  harness->poll_events(events);
  struct Want {
    std::string action;
    engine::vec2 offset;
    bool wait = false;
  };
  // A point that is not two numbers within 500 units drops the line; one number alone is none; a
  // last word "wait" holds the tap for its action to be drawn.
  const std::vector<Want> want{{"map", engine::vec2(11.0f, -3.5f)}, {"map", engine::vec2(0.0f)},
                               {"show", engine::vec2(0.0f)}, {"privreplace", engine::vec2(0.0f), true},
                               {"map", engine::vec2(2.0f, 1.0f), true}};
  const std::vector<city::run_harness::PhoneTap> taps = harness->due_phone_taps();
  ASSERT_EQ(taps.size(), want.size());
  for (size_t i = 0; i < taps.size(); ++i) {
    EXPECT_EQ(taps[i].action, want[i].action) << i;
    EXPECT_EQ(taps[i].offset, want[i].offset) << i;
    EXPECT_EQ(taps[i].wait, want[i].wait) << i;
  }
  engine::set_clock(nullptr);
}

}  // namespace
