// The indoor scenes: one door search over a city's worth of shop doors and entrance fronts (25
// quarters of 40 shop doors and 30 entrances, the player at none of them), one indoor step of the
// loft while walking, and what runs once on entering or on a press: the room builds (a shop, the
// public studio and the fullest loft) and the chord's synthesis.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/sample_world.h"
#include "core/drive.h"
#include "engine/data/resource.h"
#include "friends/decor.h"
#include "friends/interior.h"

namespace {

using engine::vec3;

// A district of its own: a straight path through the start, so the world streams nothing.
std::string small_district() {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("rooms_bench." + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder);
  engine::Resource district;
  const vec3 start = city::drive::START;
  district.set("path", std::vector<vec3>{start + vec3(-300.0f, 1.0f, -40.0f), start + vec3(300.0f, 1.0f, 40.0f)});
  engine::save_resource(district, folder + "/district");
  return folder;
}

struct world {
  // Removed once the world on it is gone (members go in reverse order).
  struct Folder {
    std::string path = small_district();
    ~Folder() { std::filesystem::remove_all(path); }
  } folder;
  std::vector<std::unique_ptr<engine::Node>> quarters;  // outlive the game that keys its fronts by them
  city_bench::World bench{{}, folder.path};
  city::drive* game = bench.game;
  // 25 quarters of 400 m around the start, each with 40 shop doors and 30 entrance fronts.
  void doors() {
    for (int q = 0; q < 25; ++q) {
      const vec3 corner(-1000.0f + 400.0f * static_cast<float>(q % 5), 0.0f,
                        -1200.0f + 400.0f * static_cast<float>(q / 5));
      std::vector<city::stroll::Door> shops;
      for (int i = 0; i < 40; ++i) {
        shops.push_back(
            {corner + vec3(9.7f * static_cast<float>(i), 1.0f, 30.0f), vec3(0.0f, 0.0f, 1.0f), i % 3});
      }
      game->radar->walk.blocks.put(q, std::move(shops));
      quarters.push_back(std::make_unique<engine::Node>("quarter"));
      std::vector<engine::Transform3D>& fronts = game->districts.homes[quarters.back().get()];
      for (int i = 0; i < 30; ++i) {
        fronts.push_back(
            engine::Transform3D::translated(corner + vec3(12.0f * static_cast<float>(i), 0.0f, 200.0f)));
      }
    }
  }
};

void BM_DoorSearch(benchmark::State& state) {
  world w;
  w.doors();
  const vec3 here = city::drive::START + vec3(3.0f, 1.0f, 5.0f);
  int found = 0;
  for (auto _ : state) {
    found = w.game->room->find(*w.game, here);
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found;
}
BENCHMARK(BM_DoorSearch)->Unit(benchmark::kMicrosecond);

void BM_IndoorStep(benchmark::State& state) {
  world w;
  city::interior& room = *w.game->room;
  room.enter(*w.game, 3, 7, 4);
  float turn = 0.3f;
  int n = 0;
  for (auto _ : state) {
    if (++n % 240 == 0) turn = -turn;  // walk circles about the living room
    room.tick(1.0 / 60.0, 1.0f, turn);
  }
  state.counters["barriers"] = static_cast<double>(room.barriers.size());
}
BENCHMARK(BM_IndoorStep)->Unit(benchmark::kMicrosecond);

void BM_RoomBuild(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int mask = static_cast<int>(state.range(1));
  size_t vertices = 0;
  for (auto _ : state) {
    city::decor builder;
    builder.furnishings = mask;
    builder.corner = 2;
    benchmark::DoNotOptimize(builder.arrange(kind, "824636"));
    vertices = builder.positions.size();
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_RoomBuild)->Args({0, -1})->Args({3, -1})->Args({3, 7})->Unit(benchmark::kMillisecond);

void BM_ChordSynthesis(benchmark::State& state) {
  int c = 0;
  for (auto _ : state) benchmark::DoNotOptimize(city::interior::chord(c++ % 4));
}
BENCHMARK(BM_ChordSynthesis)->Unit(benchmark::kMillisecond);

}  // namespace
