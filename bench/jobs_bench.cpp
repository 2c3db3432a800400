// The jobs and the career on the baked sample (data/, or CITY_STREAM_DATA) with the main object
// started and the city streamed and assembled around the start: one physics step of the courier run
// (a car short of its first checkpoint), one walk update in free search over the shop doors of all
// 25 core quarters, and one step of the career while driving. Each is timed as the thread's
// CPU time per call; the target is 0.1 ms each.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "bench/sample_world.h"
#include "core/town.h"
#include "engine/data/resource.h"

namespace {

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The city around the start, every quarter assembled, so that the walk job holds its doors.
struct Streamed {
  city_bench::World world;
  city::drive& game = *world.game;

  Streamed() {
    while (game.stream_city(city::drive::START, engine::vec3(0.0f))) {
    }
    while (!game.parts.empty()) game.assemble(false, true);
  }
};

void BM_CourierStep(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  Streamed s;
  city::radar& map = *s.game.radar;
  map.toggle();
  for (auto _ : state) {
    const double t0 = thread_seconds();
    map.courier_step(1.0 / 60.0, s.game.vehicle, false);
    state.SetIterationTime(thread_seconds() - t0);
  }
  std::string label = "checkpoint ";
  label += std::to_string(map.checkpoint + 1);
  label += "/4; thread CPU";
  state.SetLabel(label);
}
BENCHMARK(BM_CourierStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WalkUpdate(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  // The doors of all 25 core quarters, as their assembly hands them over.
  city::stroll walk;
  for (int i = 0; i < 25; ++i) {
    const engine::ResourceResult loaded =
        engine::load_resource(city_bench::data_folder() + "/" + city::town::quarter_file(i));
    if (!loaded.ok()) {
      state.SkipWithError("a core quarter of the baked sample is missing");
      return;
    }
    const city::town packet(loaded.resource);
    const std::span<const float> rows = packet.shops().data();
    walk.include_block(i, std::vector<float>(rows.begin(), rows.end()));
  }
  size_t doors = 0;
  for (const auto& [id, list] : walk.blocks) doors += list.size();
  walk.start(false);
  // Standing off every door, so that the whole index is searched each time.
  const engine::vec3 here = city::drive::START + engine::vec3(0.0f, 37.0f, 0.0f);
  for (auto _ : state) {
    const double t0 = thread_seconds();
    walk.track(here, true, 0.083, true);
    state.SetIterationTime(thread_seconds() - t0);
  }
  state.SetLabel(std::to_string(doors) + " doors in " + std::to_string(walk.blocks.size()) +
                 " quarters; thread CPU");
}
BENCHMARK(BM_WalkUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CareerTick(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  city::career& career = game.career;
  career.restore(*engine::json_parse("[1000,20,[900,500,120]]"));
  game.speed = 12.0f;
  game.drift = 3.0f;  // a chain runs
  for (auto _ : state) {
    const double t0 = thread_seconds();
    career.tick(game, 1.0 / 60.0);
    state.SetIterationTime(thread_seconds() - t0);
  }
  state.SetLabel("sliding, reports allowed; thread CPU");
}
BENCHMARK(BM_CareerTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
