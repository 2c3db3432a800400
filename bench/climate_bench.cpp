// A change of weather and of the time of day on a started game on the baked sample district
// (headless backend): every dependent material, the sun, sky and fog, the rain and snow emitter's
// set-up, and the lamp pool's refresh at the end.
#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

struct StartedGame {
  engine::HeadlessBackend backend{1280, 720};
  engine::SceneTree tree;
  engine::MainLoop loop{backend, tree};
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;
  city::drive* game = nullptr;

  explicit StartedGame(const std::string& data) {
    auto world = std::make_unique<city::drive>(city::drive_services{loop, physics, page, {}, data, false, {}});
    game = world.get();
    game->print = [](const std::string&) {};
    tree.set_current_scene(std::move(world));
    loop.iterate(1.0);
  }
  ~StartedGame() { tree.set_current_scene(nullptr); }
  StartedGame(const StartedGame&) = delete;
  StartedGame& operator=(const StartedGame&) = delete;
};

// A game started on the baked sample, or null (and the run marked skipped) when there is none.
std::unique_ptr<StartedGame> started(benchmark::State& state) {
  const std::string data = std::string(CITY_SOURCE_DIR) + "/data";
  if (!std::filesystem::exists(data + "/district")) {
    state.SkipWithError("no baked data/ (run the baker first)");
    return nullptr;
  }
  auto world = std::make_unique<StartedGame>(data);
  if (!world->game->started) {
    state.SkipWithError("the game did not start");
    return nullptr;
  }
  return world;
}

// Dry, rain, snow, ice in turn: each call changes the climate (and so clears the skid marks and
// sets the particles up again where it rains or snows).
void BM_WeatherChange(benchmark::State& state) {
  const std::unique_ptr<StartedGame> world = started(state);
  if (!world) return;
  int mode = 0;
  for (auto _ : state) {
    mode = (mode + 1) % 4;
    world->game->set_weather(mode);
    benchmark::DoNotOptimize(world->game->night_lights);
  }
}

// The phone's time row: the next period, in rain.
void BM_PeriodChange(benchmark::State& state) {
  const std::unique_ptr<StartedGame> world = started(state);
  if (!world) return;
  world->game->set_weather(1);
  for (auto _ : state) {
    world->game->set_period(world->game->period + 1);
    benchmark::DoNotOptimize(world->game->night_lights);
  }
}

BENCHMARK(BM_WeatherChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeriodChange)->Unit(benchmark::kMicrosecond);

}  // namespace
