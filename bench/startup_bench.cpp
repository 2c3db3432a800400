// Start-up of the main object on the baked sample district, up to its first frame, on the headless
// backend: district load, every component's set-up, the start quarter's pass, the street's actors.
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

void run_startup(benchmark::State& state, std::vector<std::string> options) {
  const std::string data = std::string(CITY_SOURCE_DIR) + "/data";
  if (!std::filesystem::exists(data + "/district")) {
    state.SkipWithError("no baked data/ (run the baker first)");
    return;
  }
  for (auto _ : state) {
    engine::HeadlessBackend backend(1280, 720);
    engine::SceneTree tree;
    engine::MainLoop loop(backend, tree);
    engine::PhysicsWorld physics;
    engine::DesktopPageBridge page;
    auto world = std::make_unique<city::drive>(city::drive_services{loop, physics, page, options, data, false, {}});
    city::drive* game = world.get();
    tree.set_current_scene(std::move(world));
    loop.iterate(1.0);
    benchmark::DoNotOptimize(game->started);
    state.PauseTiming();
    tree.set_current_scene(nullptr);
    state.ResumeTiming();
  }
}

void BM_StreetStartToFirstFrame(benchmark::State& state) { run_startup(state, {}); }
void BM_MapStartToFirstFrame(benchmark::State& state) { run_startup(state, {"--arrival"}); }

BENCHMARK(BM_StreetStartToFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapStartToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
