// The lamp pool per refresh (`update_lights`) on the baked sample (data/ in the repository, or
// CITY_STREAM_DATA): the district's lamps in their 60 m cells plus the posts of a ring of outer
// quarters around the start, with the camera driven along the start street and around a block.
// Counters: district lamps, registered outer bulbs, and lamps in the pool (not gaps) on average.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/shader_material.h"

namespace {

std::string data_folder() {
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

constexpr engine::vec3 START{-490.25f, 0.0f, -686.75f};

// Eight outer quarters around the start, each with a post every 30 m along two streets.
void add_outer_posts(city::drive& game) {
  for (int q = 0; q < 8; ++q) {
    const int id = 25 + 3000 + q;
    const float angle = engine::TAU * static_cast<float>(q) / 8.0f;
    const engine::vec2 centre(START.x + 400.0f * std::cos(angle), START.z + 400.0f * std::sin(angle));
    std::vector<float> posts;
    for (int i = 0; i < 14; ++i) {
      const float along = -200.0f + 30.0f * static_cast<float>(i);
      posts.insert(posts.end(), {centre.x + along, 0.0f, centre.y - 6.0f, 1.57f});
      posts.insert(posts.end(), {centre.x + 6.0f, 0.0f, centre.y + along, 0.0f});
    }
    game.centres[id] = centre;
    game.verge.include(id, posts, game.add_child(std::make_unique<engine::Node>("outer")), game.halo);
  }
}

void BM_LampPool(benchmark::State& state) {
  if (!std::filesystem::exists(data_folder() + "/district")) {
    state.SkipWithError("no baked sample: run the baker into data/ first");
    return;
  }
  World w;
  city::drive& game = *w.game;
  add_outer_posts(game);
  size_t district = 0, outer = 0;
  for (const auto& [cell, lamps] : game.lamp_cells) district += lamps.size();
  for (const auto& [id, bulbs] : game.verge.bulbs) outer += bulbs.size();
  double kept = 0.0;
  int64_t calls = 0;
  float t = 0.0f;
  for (auto _ : state) {
    // Along the start street and on around a 450 m circle, 1.6 m per refresh (about 8 m/s).
    t += 1.6f / 450.0f;
    const engine::vec3 eye = START + engine::vec3(450.0f * std::sin(t), 4.0f, 450.0f * (1.0f - std::cos(t)));
    const float heading = t + engine::PI / 2.0f;
    game.camera->set_global_transform({engine::mat3(glm::angleAxis(heading, engine::vec3(0.0f, 1.0f, 0.0f))), eye});
    game.update_lights();
    const auto* pool = game.road_material->param_as<std::vector<engine::vec3>>("lamps");
    if (pool != nullptr) {
      for (const engine::vec3& p : *pool) kept += p.y > -500.0f ? 1.0 : 0.0;
    }
    ++calls;
  }
  state.counters["district_lamps"] = static_cast<double>(district);
  state.counters["outer_bulbs"] = static_cast<double>(outer);
  state.counters["pool_lamps"] = calls > 0 ? kept / static_cast<double>(calls) : 0.0;
}
BENCHMARK(BM_LampPool)->Unit(benchmark::kMicrosecond);

}  // namespace
