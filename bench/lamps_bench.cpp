// The lamp pool per refresh (`update_lights`) on the baked sample (data/ in the repository, or
// CITY_STREAM_DATA): the district's lamps in their 60 m cells plus the posts of a ring of outer
// quarters around the start, with the camera stepping from lamp to lamp of the district (as a
// drive along its lit streets sees them) and then along a ring through the outer quarters' posts.
// Counters: district lamps, registered outer bulbs, and lamps in the pool (not gaps) on average.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/sample_world.h"
#include "core/drive.h"
#include "engine/scene/shader_material.h"

namespace {

using city_bench::data_folder;
using city_bench::World;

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

// Arg 0: the game's compatibility renderer (no moving lights); arg 1: the moving lights placed too, at night.
void BM_LampPool(benchmark::State& state) {
  if (!std::filesystem::exists(data_folder() + "/district")) {
    state.SkipWithError("no baked sample: run the baker into data/ first");
    return;
  }
  World w;
  city::drive& game = *w.game;
  add_outer_posts(game);
  if (state.range(0) == 1) {
    game.street_light.road_only = false;
    game.set_period(3);
  }
  size_t district = 0, outer = 0;
  for (const auto& [cell, lamps] : game.lamp_cells) district += lamps.size();
  for (const auto& [id, bulbs] : game.verge.bulbs) outer += bulbs.size();
  std::vector<engine::vec3> stops;
  for (const engine::vec3& lamp : game.town.lights()) stops.push_back(lamp + engine::vec3(4.0f, -3.5f, 6.0f));
  for (const auto& [id, bulbs] : game.verge.bulbs) {
    for (const engine::vec3& bulb : bulbs) stops.push_back(bulb + engine::vec3(-3.0f, -3.5f, 5.0f));
  }
  double kept = 0.0;
  int64_t calls = 0;
  size_t at = 0;
  for (auto _ : state) {
    const engine::vec3 eye = stops.empty() ? START : stops[at++ % stops.size()];
    const float heading = 0.37f * static_cast<float>(at);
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
BENCHMARK(BM_LampPool)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
