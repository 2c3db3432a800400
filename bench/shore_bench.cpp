// The shore, the terraces and the sea on the baked sample (data/ in the repository, or
// CITY_STREAM_DATA): the terrain features and the shore dressing of the densest core quarter, each
// one assembly step (1000 us of the queue's budget), into a fresh quarter node freed after the
// step; the sea's frame update with the flocks far off and with the camera among the gulls (its
// budget is 0.1 ms); and the build of the sea disc and the hills' square.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <span>

#include "bench/sample_world.h"
#include "core/drive.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "scenery/bay.h"

namespace {

using city_bench::World;

// The core quarter whose `fields` hold the most floats, and that count.
std::pair<int, size_t> densest(city::drive& game, std::initializer_list<const char*> fields) {
  std::pair<int, size_t> best{-1, 0};
  for (int q = 0; q < city::town::CORE_QUARTERS; ++q) {
    std::optional<city::town> packet = game.atlas->read_core(q, true);
    if (!packet) continue;
    size_t n = 0;
    for (const char* f : fields) n += packet->floats(f).size();
    if (n > best.second) best = {q, n};
  }
  return best;
}

template <class Step>
void dress_densest(benchmark::State& state, std::initializer_list<const char*> fields, Step step) {
  World world;
  if (!city_bench::have_data(state)) return;
  city::drive& game = *world.game;
  if (!game.started || !game.atlas) {
    state.SkipWithError("the game did not start on the sample");
    return;
  }
  const auto [quarter, floats] = densest(game, fields);
  std::optional<city::town> packet = quarter >= 0 ? game.atlas->read_core(quarter, true) : std::nullopt;
  if (!packet) {
    state.SkipWithError("no core quarter holds these records");
    return;
  }
  for (auto _ : state) {
    engine::Node* area = game.add_child(std::make_unique<engine::Node>("bench_quarter"));
    step(game, *packet, area);
    state.PauseTiming();
    game.remove_child(area);
    state.ResumeTiming();
  }
  state.counters["quarter"] = quarter;
  state.counters["floats"] = static_cast<double>(floats);
}

void BM_TerrainFeaturesOfTheDensestQuarter(benchmark::State& state) {
  dress_densest(state, {"terraces"}, [](city::drive& game, const city::town& packet, engine::Node* area) {
    game.districts.terrain_features(game.services().physics, area, packet.floats("terraces"));
  });
}
BENCHMARK(BM_TerrainFeaturesOfTheDensestQuarter)->Unit(benchmark::kMicrosecond);

void BM_ShoreOfTheDensestQuarter(benchmark::State& state) {
  dress_densest(state, {"rim", "stones", "scrub"}, [](city::drive& game, const city::town& packet, engine::Node* area) {
    game.ridge.stream(area, packet.resource());
  });
}
BENCHMARK(BM_ShoreOfTheDensestQuarter)->Unit(benchmark::kMicrosecond);

// The sea's frame update with the camera at the start (both flocks hidden) or beside the large
// ferry (its flock posed every frame).
void sea_update(benchmark::State& state, bool among_gulls) {
  World world;
  if (!city_bench::have_data(state)) return;
  city::drive& game = *world.game;
  if (!game.started || !game.bay.attached()) {
    state.SkipWithError("the game did not start on the sample");
    return;
  }
  city::bay& sea = *game.bay;
  if (among_gulls) {
    const city::bay::Course at = city::bay::course(0, sea.clock);
    game.camera->set_global_transform(engine::Transform3D::translated(
        engine::vec3(static_cast<float>(at.x) + 40.0f, 12.0f, static_cast<float>(at.z))));
  }
  // The same frame over and over: the ferry stays beside the camera.
  const double clock = sea.clock;
  for (auto _ : state) {
    sea.clock = clock;
    sea.update(1.0 / 60.0);
  }
  state.counters["flocks_shown"] = (sea.flocks[0]->visible ? 1 : 0) + (sea.flocks[1]->visible ? 1 : 0);
}

void BM_SeaFrameUpdate(benchmark::State& state) { sea_update(state, false); }
BENCHMARK(BM_SeaFrameUpdate)->Unit(benchmark::kMicrosecond);

void BM_SeaFrameUpdateAmongTheGulls(benchmark::State& state) { sea_update(state, true); }
BENCHMARK(BM_SeaFrameUpdateAmongTheGulls)->Unit(benchmark::kMicrosecond);

void BM_SeaDiscBuild(benchmark::State& state) {
  size_t vertices = 0;
  for (auto _ : state) {
    engine::MeshRef disc = city::bay::sea();
    vertices = disc->surfaces[0].arrays.positions.size();
    benchmark::DoNotOptimize(disc);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_SeaDiscBuild)->Unit(benchmark::kMicrosecond);

void BM_HillsBuild(benchmark::State& state) {
  engine::PlaneShape square;
  square.size = engine::vec2(city::bay::HILLS_SIZE);
  square.subdivide_width = square.subdivide_depth = static_cast<int>(city::bay::HILLS_SIZE / city::bay::HILLS_CELL) - 1;
  size_t vertices = 0;
  for (auto _ : state) {
    engine::MeshRef hills = engine::make_mesh(engine::plane_arrays(square));
    vertices = hills->surfaces[0].arrays.positions.size();
    benchmark::DoNotOptimize(hills);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_HillsBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
