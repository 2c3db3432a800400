// The baked sample for the benchmarks (data/ in the repository, or CITY_STREAM_DATA) and a headless
// world around the main object on it (or on a district folder of the bench's own), on the real clock.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"

namespace city_bench {

inline std::string data_folder() {
  const char* own = std::getenv("CITY_STREAM_DATA");
  return own != nullptr ? own : CITY_SOURCE_DIR "/data";
}

inline bool have_data(benchmark::State& state) {
  if (std::filesystem::exists(data_folder() + "/vlad.bin")) return true;
  state.SkipWithError("no baked sample: run the baker into data/ first");
  return false;
}

struct World {
  engine::HeadlessBackend backend{1280, 720};
  engine::SceneTree tree;
  engine::MainLoop loop{backend, tree};
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;
  city::drive* game = nullptr;

  // `folder`: the district to start on (a bench's own small one), else the baked sample.
  explicit World(std::vector<std::string> args = {}, const std::string& folder = data_folder()) {
    city::drive_services services{loop, physics, page, std::move(args), folder, false, {}};
    auto world = std::make_unique<city::drive>(services);
    game = world.get();
    game->print = [](const std::string&) {};
    game->report_error = [](const std::string&) {};
    tree.set_current_scene(std::move(world));
  }
  ~World() { tree.set_current_scene(nullptr); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

}  // namespace city_bench
