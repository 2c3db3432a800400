// The cockpit view on the baked sample (data/ in the repository), the car at the start point.
//
// Tick: one `tick` of the cockpit per iteration on the headless backend, with the mirrors' render
// requests it makes (aiming their cameras; every fifth step the rear view, in parking mode with the
// parking assist's sweeps and footprints of the nine ring vehicles and the pedestrians), driving
// forward or backing up in parking mode.
//
// Mirrors: whole frames in a hidden 1280 x 720 window under SDL's offscreen driver, the cockpit view
// on (rear view and wings rendered on request) against the chase view (no mirror), driving forward;
// the figure is the main thread's CPU time per frame, median and 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/sdl_backend.h"
#include "engine/scene/render_target.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/offscreen_window.h"
#include "vehicles/cockpit.h"

namespace {

using bench::percentile;
using bench::thread_cpu_nsec;

constexpr double STEP = 1.0 / 60.0;
const std::string DATA = CITY_SOURCE_DIR "/data";

// The game on the sample, its actors made.
struct Game {
  engine::SceneTree tree;
  engine::MainLoop loop;
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;
  city::drive* game = nullptr;

  explicit Game(engine::Backend& backend) : loop(backend, tree) {
    auto world =
        std::make_unique<city::drive>(city::drive_services{loop, physics, page, {}, DATA, false, {}});
    game = world.get();
    game->print = [](const std::string&) {};
    tree.set_current_scene(std::move(world));
    if (game->started) {
      while (game->populate()) {
      }
    }
  }
  ~Game() { tree.set_current_scene(nullptr); }
};

void tick(benchmark::State& state, bool parking) {
  if (!std::filesystem::exists(DATA + "/district")) {
    state.SkipWithError("no baked sample in data/ (scripts/bake)");
    return;
  }
  engine::HeadlessBackend backend(1280, 720);
  Game g(backend);
  if (!g.game->started) {
    state.SkipWithError("the game did not start on the sample");
    return;
  }
  city::cockpit& cab = *g.game->cabin;
  cab.enabled = true;
  g.game->reverse_time = parking ? 1.0f : 0.0f;
  const float speed = parking ? -1.0f : 10.0f;
  int64_t rear = 0;
  for (auto _ : state) {
    cab.tick(STEP, g.game->vehicle, speed, 0.2f, 1, true);
    if (cab.rear->wants_draw()) ++rear;
    cab.rear->mark_drawn();
    for (engine::RenderTarget* w : cab.wings) w->mark_drawn();
  }
  state.counters["rear_renders"] = static_cast<double>(rear);
}

void BM_CockpitTickDriving(benchmark::State& state) {
  tick(state, false);
}
void BM_CockpitTickParking(benchmark::State& state) {
  tick(state, true);
}
BENCHMARK(BM_CockpitTickDriving)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CockpitTickParking)->Unit(benchmark::kMicrosecond);

void frames(benchmark::State& state, bool cockpit_view) {
  if (!std::filesystem::exists(DATA + "/district")) {
    state.SkipWithError("no baked sample in data/ (scripts/bake)");
    return;
  }
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = test::offscreen_window(1280, 720, &why);
  if (!backend) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::vector<double> frame_us;
  for (auto _ : state) {
    Game g(*backend);
    if (!g.game->started) {
      state.SkipWithError("the game did not start on the sample");
      break;
    }
    g.game->cabin->enabled = cockpit_view;
    double now = 1.0;
    for (int i = 0; i < 300; ++i) {  // the quarters around the start stream in
      g.loop.iterate(now);
      now += STEP;
    }
    for (int i = 0; i < 240; ++i) {
      g.game->speed = 10.0f;
      const int64_t began = thread_cpu_nsec();
      g.loop.iterate(now);
      frame_us.push_back(static_cast<double>(thread_cpu_nsec() - began) * 1e-3);
      now += STEP;
    }
  }
  state.counters["median_us"] = percentile(frame_us, 0.5);
  state.counters["p99_us"] = percentile(frame_us, 0.99);
  state.counters["max_us"] = percentile(frame_us, 1.0);
  state.SetLabel("main-thread CPU per frame, " + backend->gl_renderer());
}

void BM_FrameCockpitMirrorsGl(benchmark::State& state) {
  frames(state, true);
}
void BM_FrameChaseGl(benchmark::State& state) {
  frames(state, false);
}
BENCHMARK(BM_FrameCockpitMirrorsGl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrameChaseGl)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
