/*
 * Drives the main loop with made-up times, passed straight to iterate or read from a manual clock,
 * so that a simulated second needs no waiting and its steps and frames can be counted. A headless
 * backend queues injected events and counts what was polled, drawn and presented, while Probe
 * nodes in the scene tree count the callbacks that reach them. The fixture wires one loop to one
 * backend and one tree; tests whose table rows each need a loop build a fresh set per row, so no
 * leftover time or exit request carries over. The first iteration sets the time reference, so n
 * intervals take n + 1 iterations.
 */
#include "engine/core/main_loop.h"

#include "engine/core/clock.h"
#include "engine/core/headless_backend.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

// A node that counts its callbacks and records their order in a shared log.
class Probe : public Node {
 public:
  // Both kinds of callback are switched on here, so a count that stays at zero means the loop or
  // the pause rules held the callback back.
  Probe(std::string name, std::vector<std::string>* log = nullptr) : Node(std::move(name)), log_(log) {
    set_process(true);
    set_physics_process(true);
  }
  void process(double dt) override {
    ++frames;
    frame_time += dt;
    if (log_) log_->push_back("process");
  }
  void physics_process(double) override {
    ++steps;
    if (log_) log_->push_back("physics_process");
  }
  int frames = 0;
  int steps = 0;
  double frame_time = 0.0;

 private:
  // Not owned, and null when no order is wanted; the vector has to outlive the node's last
  // callback.
  std::vector<std::string>* log_;
};

class MainLoopTest : public ::testing::Test {
 protected:
  HeadlessBackend backend{320, 240};
  SceneTree tree;
  MainLoop loop{backend, tree};
  Probe* probe = nullptr;
  // The tree takes ownership and hands back a plain pointer; the downcast holds because the node
  // passed in is a Probe. A test that puts in another scene must not rely on this pointer
  // afterwards.
  void SetUp() override { probe = static_cast<Probe*>(tree.set_current_scene(std::make_unique<Probe>("world"))); }

  // Iterates at `fps` over `seconds` of simulated time, starting at t = 0 (which only starts the clock).
  int run_frames(double fps, double seconds, double start = 0.0) {
    // Rounded rather than truncated, so a product that lands just under a whole number does not
    // lose a frame. The loop below includes n: 60 fps over 0.5 s gives n = 30 and 31 iterations.
    const int n = static_cast<int>(std::lround(fps * seconds));
    int ran = 0;
    for (int i = 0; i <= n; ++i) ran += loop.iterate(start + i / fps);
    return ran;
  }
};

TEST_F(MainLoopTest, PhysicsStepsPerSimulatedSecond) {
  const struct {
    double fps;
    double ticks;
    uint64_t steps;
    // At 24 fps and 60 ticks a frame is worth 2.5 steps, so some frames run 2 and others 3. At 144
    // fps a frame is worth less than half a step, so many run none.
    int max_per_frame;  // most steps seen in one iteration
  } cases[] = {{30, 60, 60, 2}, {60, 60, 60, 1}, {144, 60, 60, 1}, {60, 120, 120, 2}, {24, 60, 60, 3}};
  for (const auto& c : cases) {
    HeadlessBackend b;
    SceneTree t;
    MainLoop l(b, t);
    l.set_physics_ticks_per_second(c.ticks);
    auto* p = static_cast<Probe*>(t.set_current_scene(std::make_unique<Probe>("p")));
    uint64_t callbacks = 0;
    l.on_physics = [&](double step) {
      ++callbacks;
      EXPECT_DOUBLE_EQ(step, 1.0 / c.ticks);
    };
    int most = 0;
    const int n = static_cast<int>(std::lround(c.fps));
    for (int i = 0; i <= n; ++i) {
      // Each time is computed from i instead of being summed up, so rounding errors do not build
      // up over the second.
      ASSERT_TRUE(l.iterate(i / c.fps));
      most = std::max(most, l.last_physics_steps());
    }
    EXPECT_EQ(l.physics_steps(), c.steps) << c.fps << " fps";
    EXPECT_EQ(callbacks, c.steps);
    EXPECT_EQ(static_cast<uint64_t>(p->steps), c.steps);
    EXPECT_EQ(most, c.max_per_frame) << c.fps << " fps";
    // The starting iteration calls process too, with a zero dt: it adds one to the frame count but
    // nothing to the summed time.
    EXPECT_EQ(p->frames, n + 1);
    EXPECT_NEAR(p->frame_time, 1.0, 1e-9);
  }
}

TEST_F(MainLoopTest, CatchUpIsCappedAndTimeIsNeverNegative) {
  loop.settings.max_physics_steps_per_iteration = 4;
  loop.iterate(0.0);
  loop.iterate(1.0);  // a one-second stall: 60 steps due, 4 run, the rest dropped
  EXPECT_EQ(loop.last_physics_steps(), 4);
  EXPECT_EQ(loop.dropped_physics_steps(), 56u);
  // Only the one newly due step runs, which shows that the 56 dropped ones are not owed later.
  loop.iterate(1.0 + 1.0 / 60.0);
  EXPECT_EQ(loop.last_physics_steps(), 1);
  // A clock that jumps back makes a zero-length frame.
  loop.iterate(0.5);
  EXPECT_EQ(loop.last_frame_dt(), 0.0);
  EXPECT_EQ(loop.last_physics_steps(), 0);
  // Non-finite times are ignored.
  EXPECT_FALSE(loop.iterate(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(loop.iterate(std::numeric_limits<double>::infinity()));
  // The four are 0.0, 1.0, 1.0 + 1/60 and 0.5; the two non-finite times were refused without being
  // counted.
  EXPECT_EQ(loop.iterations(), 4u);
  // Half a step accumulated shows as the interpolation fraction.
  loop.iterate(0.5 + 0.5 / 60.0);
  // Holds only if the jump back made 0.5 the new reference time; measured from the earlier, later
  // time, no half step would have built up.
  EXPECT_NEAR(loop.physics_fraction(), 0.5, 1e-6);
}

TEST_F(MainLoopTest, IterationOrder) {
  std::vector<std::string> log;
  tree.set_current_scene(std::make_unique<Probe>("world", &log));
  loop.on_event = [&](const InputEvent&) { log.push_back("event"); };
  loop.on_physics = [&](double) { log.push_back("physics"); };
  loop.on_frame = [&](double) { log.push_back("frame"); };
  loop.on_frame_drawn = [&] { log.push_back("drawn:" + std::to_string(backend.frames_presented())); };
  // The hook before presenting sees the frame drawn but not yet shown.
  loop.before_present = [&] { log.push_back("unshown:" + std::to_string(backend.frames_presented())); };
  Node* doomed = tree.current_scene()->add_child(std::make_unique<Node>("doomed"));
  tree.call_after_next_frame([&] {
    log.push_back("after_frame");
    EXPECT_EQ(tree.current_scene()->child_count(), 1u);  // still there: frees come last
  });
  // Queued before the first iteration, so that iteration both draws a frame and frees the node,
  // and the callback above can check which comes first.
  doomed->queue_free();
  loop.iterate(0.0);
  // The first iteration ran only to start the clock and test the deletion order; the comparison
  // below covers the second, which has an event and a physics step due.
  log.clear();
  InputEvent e;
  e.type = EventType::key;
  backend.inject_event(e);
  tree.call_after_next_frame([&] { log.push_back("after_frame"); });
  loop.iterate(1.0 / 60.0);
  // The loop's own hooks come before the node callbacks of the same phase. The numbers are
  // presented frames: still 1 from the first iteration before presenting, 2 after it. A single
  // after_frame entry also shows that the callback registered for the first frame did not run
  // again.
  const std::vector<std::string> want = {"event",   "physics",   "physics_process", "frame",
                                         "process", "unshown:1", "drawn:2",         "after_frame"};
  EXPECT_EQ(log, want);
  EXPECT_EQ(tree.current_scene()->child_count(), 0u);
  EXPECT_EQ(tree.frames_drawn, 2u);
}

TEST_F(MainLoopTest, FrameRateCap) {
  const struct {
    double cap, display_hz;
    // Both ends of the second count: a 30 cap on 60 Hz runs iterations 0, 2, 4 up to 60, which
    // makes 31. A cap of 0 means no cap, so all 145 run.
    int low, high;  // iterations that run in one simulated second
  } cases[] = {{60, 144, 59, 61}, {30, 60, 30, 31}, {60, 60, 60, 61}, {30, 240, 30, 31}, {0, 144, 145, 145}};
  for (const auto& c : cases) {
    HeadlessBackend b;
    SceneTree t;
    MainLoop l(b, t);
    l.set_max_fps(c.cap);
    int ran = 0;
    const int n = static_cast<int>(c.display_hz);
    for (int i = 0; i <= n; ++i) {
      // Timestamps jitter a little, as the browser's do.
      const double jitter = (i % 3 == 1) ? -0.0003 : (i % 3 == 2 ? 0.0002 : 0.0);
      // The first and last times stay exact so the span is one full second. In between, a
      // timestamp 0.3 ms early must still count as due: with a 60 cap on 60 Hz at most one of the
      // 61 iterations may be refused.
      ran += l.iterate(i / c.display_hz + (i > 0 && i < n ? jitter : 0.0));
    }
    EXPECT_GE(ran, c.low) << c.cap << " on " << c.display_hz;
    EXPECT_LE(ran, c.high) << c.cap << " on " << c.display_hz;
    EXPECT_EQ(b.frames_presented(), static_cast<uint64_t>(ran));
    // Physics follows real time, not the capped frame count.
    EXPECT_NEAR(static_cast<double>(l.physics_steps()), 60.0, 1.0);
  }
}

TEST_F(MainLoopTest, TooEarlyIterationDoesNothing) {
  loop.set_max_fps(30);
  ASSERT_TRUE(loop.iterate(0.0));
  InputEvent e;
  e.type = EventType::mouse_motion;
  backend.inject_event(e);
  int events = 0;
  loop.on_event = [&](const InputEvent&) { ++events; };
  // With a 30 fps cap the next frame is due at about 33.3 ms, so 10 ms is refused before the
  // backend is polled. The event stays queued and is delivered by the iteration that does run.
  EXPECT_FALSE(loop.iterate(0.010));
  EXPECT_EQ(events, 0);
  EXPECT_EQ(backend.polls(), 1u);
  EXPECT_EQ(backend.frames_drawn(), 1u);
  EXPECT_NEAR(loop.seconds_until_next_frame(0.010), 1.0 / 30.0 - 0.010, 1e-9);
  EXPECT_TRUE(loop.iterate(1.0 / 30.0));
  EXPECT_EQ(events, 1);
  // A long stall does not leave a debt of frames to catch up.
  EXPECT_TRUE(loop.iterate(5.0));
  // The next frame is timed from the late one at 5.0, not from the slots missed during the stall.
  EXPECT_FALSE(loop.iterate(5.0 + 0.005));
}

TEST_F(MainLoopTest, DesktopRunSleepsTheRemainderOnAManualClock) {
  ManualClock clock;
  loop.set_max_fps(50);
  int64_t slept = 0;
  int frames = 0;
  loop.on_frame = [&](double) {
    // 51 frames have 50 intervals between them, so the exit request falls at about one second.
    if (++frames == 51) loop.request_exit(4);
  };
  // The sleep function has to advance the clock itself: nothing else here moves it, and the next
  // frame would never fall due.
  const int code = loop.run(clock, [&](int64_t us) {
    slept += us;
    clock.advance_usec(us);
  });
  EXPECT_EQ(code, 4);
  EXPECT_EQ(frames, 51);
  EXPECT_EQ(backend.frames_presented(), 51u);
  EXPECT_NEAR(clock.now_seconds(), 1.0, 0.01);  // 50 intervals of 20 ms, slept rather than spun
  // Equal because the clock starts at zero and moves only by what was slept.
  EXPECT_EQ(slept, clock.now_usec());
}

TEST_F(MainLoopTest, PauseKeepsAlwaysNodesProcessing) {
  Node* world = tree.current_scene();
  auto* pausable = world->add<Probe>("pausable");
  auto* always = world->add<Probe>("always");
  always->process_mode = ProcessMode::always;
  auto* under_always = always->add<Probe>("under_always");  // inherits always
  auto* forced = always->add<Probe>("forced_pausable");
  // An explicit mode on the child wins over the always mode of its parent.
  forced->process_mode = ProcessMode::pausable;
  int physics_callbacks = 0;
  loop.on_physics = [&](double) { ++physics_callbacks; };

  loop.set_paused(true);
  EXPECT_TRUE(tree.paused);
  run_frames(60, 0.5);
  const struct {
    Probe* node;
    bool runs;
  } cases[] = {{probe, false}, {pausable, false}, {always, true}, {under_always, true}, {forced, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.node->steps > 0, c.runs) << c.node->name();
    EXPECT_EQ(c.node->frames > 0, c.runs) << c.node->name();
  }
  EXPECT_EQ(physics_callbacks, 30);  // the game's own callback runs on; it decides what pausing means
  EXPECT_EQ(backend.frames_drawn(), 31u);

  loop.set_paused(false);
  // One frame's worth of time after unpausing gives the pausable nodes exactly one step, so the
  // half second spent paused is not made up.
  loop.iterate(0.5 + 1.0 / 60.0);
  EXPECT_EQ(pausable->steps, 1);
  EXPECT_EQ(probe->frames, 1);
}

TEST_F(MainLoopTest, RenderLoopOffRunsCallbacksButDrawsNothing) {
  loop.set_render_loop_enabled(false);
  int frames = 0, steps = 0, after = 0;
  loop.on_frame = [&](double) { ++frames; };
  loop.on_physics = [&](double) { ++steps; };
  tree.call_after_next_frame([&] { ++after; });
  Node* doomed = tree.current_scene()->add_child(std::make_unique<Node>("doomed"));
  doomed->queue_free();
  run_frames(60, 1.0);
  EXPECT_EQ(frames, 61);
  EXPECT_EQ(steps, 60);
  EXPECT_EQ(probe->frames, 61);
  EXPECT_EQ(backend.frames_drawn(), 0u);
  EXPECT_EQ(backend.frames_presented(), 0u);
  EXPECT_EQ(tree.frames_drawn, 0u);
  // The callback waits for a drawn frame however many iterations pass; it is kept, and runs once
  // drawing is switched on again below.
  EXPECT_EQ(after, 0);  // no frame was drawn yet
  EXPECT_EQ(tree.pending_deletions(), 0u);  // frees go on
  loop.set_render_loop_enabled(true);
  loop.iterate(1.0 + 1.0 / 60.0);
  EXPECT_EQ(backend.frames_presented(), 1u);
  EXPECT_EQ(after, 1);
}

TEST_F(MainLoopTest, ExitCodeIsHonouredAtTheEndOfTheIteration) {
  const struct {
    const char* where;
    // The code 0 row shows that a request is tracked apart from its code: exiting with 0 is still
    // an exit.
    int code;
  } cases[] = {{"event", 3}, {"physics", 8}, {"frame", 0}, {"after_frame", 5}};
  for (const auto& c : cases) {
    HeadlessBackend b;
    SceneTree t;
    MainLoop l(b, t);
    const std::string where = c.where;
    int frames = 0;
    l.on_event = [&](const InputEvent&) {
      if (where == "event") l.request_exit(c.code);
    };
    l.on_physics = [&](double) {
      if (where == "physics") l.request_exit(c.code);
    };
    l.on_frame = [&](double) {
      ++frames;
      if (frames < 2) return;  // the first iteration only starts the clock
      if (where == "frame") l.request_exit(c.code);
      // Registered during on_frame, this still runs in the same iteration, after its frame is
      // drawn, so the captured references are alive when it is called.
      if (where == "after_frame") t.call_after_next_frame([&] { l.request_exit(c.code); });
    };
    l.iterate(0.0);
    InputEvent e;
    e.type = EventType::focus_gained;
    b.inject_event(e);
    EXPECT_TRUE(l.iterate(1.0 / 60.0));
    EXPECT_TRUE(l.exit_requested()) << where;
    EXPECT_EQ(l.exit_code(), c.code) << where;
    EXPECT_EQ(b.frames_presented(), 2u) << where;  // the iteration that asked still finished
    EXPECT_FALSE(l.iterate(2.0 / 60.0));
    // The refused iteration did not reach on_frame either.
    EXPECT_EQ(frames, 2) << where;
  }
}

TEST_F(MainLoopTest, QuitEventEndsTheLoopUnlessTheGameHandlesIt) {
  InputEvent quit;
  quit.type = EventType::quit;
  backend.inject_event(quit);
  loop.iterate(0.0);
  EXPECT_TRUE(loop.exit_requested());
  EXPECT_EQ(loop.exit_code(), 0);

  HeadlessBackend b;
  SceneTree t;
  MainLoop l(b, t);
  // With this off, the quit event leaves the loop running and the decision to the game.
  l.settings.exit_on_quit_event = false;
  b.inject_event(quit);
  l.iterate(0.0);
  EXPECT_FALSE(l.exit_requested());
}

TEST_F(MainLoopTest, SettingsAreSanitised) {
  loop.set_render_scale(0.5f);
  EXPECT_EQ(backend.render_scale(), 0.5f);
  // NaN is ignored and the earlier 0.5 kept, whereas numbers out of range are clamped: 0 becomes
  // 0.1 here, and 64 samples become 16 below.
  loop.set_render_scale(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(loop.render_scale(), 0.5f);
  loop.set_render_scale(0.0f);
  EXPECT_EQ(loop.render_scale(), 0.1f);
  loop.set_multisample(4);
  EXPECT_EQ(backend.multisample(), 4);
  loop.set_multisample(-2);
  EXPECT_EQ(loop.multisample(), 0);
  loop.set_multisample(64);
  EXPECT_EQ(loop.multisample(), 16);
  loop.set_max_fps(-5);
  EXPECT_EQ(loop.settings.max_fps, 0.0);
  loop.set_physics_ticks_per_second(0.0);
  EXPECT_EQ(loop.settings.physics_ticks_per_second, 1.0);
  // Settings written directly with nonsense still give a working loop.
  loop.settings.physics_ticks_per_second = std::numeric_limits<double>::quiet_NaN();
  loop.settings.max_physics_steps_per_iteration = -3;
  loop.iterate(0.0);
  loop.iterate(1.0);
  // A limit of -3 acts as 1: the one-second gap runs a single step instead of none.
  EXPECT_EQ(loop.last_physics_steps(), 1);
}

TEST(HeadlessBackend, EventsKeysAndViewport) {
  // Sizes below 1 are raised to 1, so the viewport is never empty.
  HeadlessBackend b(0, -4);
  EXPECT_EQ(b.name(), "headless");
  EXPECT_TRUE(b.is_headless());
  EXPECT_EQ(b.viewport_width(), 1);
  EXPECT_EQ(b.viewport_height(), 1);
  b.set_viewport_size(800, 600);
  b.set_key_held(Key::w, true);
  EXPECT_TRUE(b.is_key_held(Key::w));

  InputEvent down;
  down.type = EventType::key;
  down.key = Key::space;
  down.pressed = true;
  InputEvent resize;
  resize.type = EventType::resize;
  resize.width = 1024;
  resize.height = 768;
  b.inject_event(down);
  b.inject_event(resize);
  EXPECT_FALSE(b.is_key_held(Key::space));  // nothing happens before the poll
  std::vector<InputEvent> out;
  b.poll_events(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].key, Key::space);
  // Polling both hands the events out and applies them, so held keys and the viewport size change
  // at that moment.
  EXPECT_TRUE(b.is_key_held(Key::space));
  EXPECT_EQ(b.viewport_width(), 1024);
  out.clear();
  b.poll_events(out);
  EXPECT_TRUE(out.empty());

  InputEvent focus;
  focus.type = EventType::focus_lost;
  b.inject_event(focus);
  b.poll_events(out);
  // Losing focus releases held keys however they were set: space came from an event, w from
  // set_key_held.
  EXPECT_FALSE(b.is_key_held(Key::space));
  EXPECT_FALSE(b.is_key_held(Key::w));
}

}  // namespace
}  // namespace engine
