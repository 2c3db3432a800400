// The shore places and the roadside placement on the baked sample (data/, or CITY_STREAM_DATA) with
// the main object started: the coast models' share of a streaming pass that loads nothing, one load
// of the harbour's models (file, meshes, bodies), and one call of the car and one walking entry near
// the start street, each inside one physics step. Thread CPU time per call.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "bench/sample_world.h"
#include "core/drive.h"

namespace {

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// On the start street, 12 m off it to the driver's side of the start heading.
const engine::vec2 WALKER{-490.25f + 0.2635f * 12.0f, -686.75f - 0.9647f * 12.0f};

void BM_CoastPassLoadingNothing(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    game.coast.stream(game, city::drive::START.x, city::drive::START.z);
    state.SetIterationTime(thread_seconds() - t0);
  }
  state.SetLabel("thread CPU");
}
BENCHMARK(BM_CoastPassLoadingNothing)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CoastLoad(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  size_t nodes = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    const engine::ResourceResult got = engine::load_resource(city::coast::file(city_bench::data_folder(), 1));
    std::unique_ptr<engine::Node> root;
    if (got.ok()) root = game.coast.build(*got.resource, game.services().physics, 1);
    state.SetIterationTime(thread_seconds() - t0);
    if (!root) {
      state.SkipWithError("coast_1.res did not load");
      return;
    }
    nodes = root->children().size();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.SetLabel("file, meshes and bodies of place 1; thread CPU");
}
BENCHMARK(BM_CoastLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Summon(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  const engine::vec3 at(WALKER.x, 0.0f, WALKER.y);
  bool found = false;
  for (auto _ : state) {
    game.stand_on_foot(engine::vec3(at.x, game.height_at(at), at.z), 0.0f);
    const double t0 = thread_seconds();
    found = game.vista->launch.summon(game);
    state.SetIterationTime(thread_seconds() - t0);
  }
  state.counters["found"] = found ? 1.0 : 0.0;
  state.SetLabel("thread CPU");
}
BENCHMARK(BM_Summon)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WalkingStart(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  bool found = false;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    found = game.vista->launch.start(game, WALKER, true);
    state.SetIterationTime(thread_seconds() - t0);
  }
  state.counters["found"] = found ? 1.0 : 0.0;
  state.SetLabel("with the streaming pass of reset_drive; thread CPU");
}
BENCHMARK(BM_WalkingStart)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
