// A headless world around the main object on the baked sample (data/ in the repository, or the
// folder CITY_STREAM_DATA names), for the benchmarks that run the game's own code on it.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"

namespace bench {

inline std::string data_folder() {
  const char* own = std::getenv("CITY_STREAM_DATA");
  return own != nullptr ? own : CITY_SOURCE_DIR "/data";
}

struct World {
  engine::HeadlessBackend backend{1280, 720};
  engine::SceneTree tree;
  engine::MainLoop loop{backend, tree};
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;
  city::drive* game = nullptr;

  World() {
    city::drive_services services{loop, physics, page, {}, data_folder(), false, {}};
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

}  // namespace bench
