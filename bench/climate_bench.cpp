// A change of weather and of the time of day on a started game on the baked sample district
// (headless backend): every dependent material, the sun, sky and fog, the rain and snow emitter's
// set-up, and the lamp pool's refresh at the end.
#include "bench/sample_world.h"
#include "core/drive.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using city_bench::World;

// A game started on the baked sample (one frame run), or null (and the run marked skipped) when
// there is none.
std::unique_ptr<World> started(benchmark::State& state) {
  if (!city_bench::have_data(state)) return nullptr;
  auto world = std::make_unique<World>();
  world->loop.iterate(1.0);
  if (!world->game->started) {
    state.SkipWithError("the game did not start");
    return nullptr;
  }
  return world;
}

// Dry, rain, snow, ice in turn: each call changes the climate (and so clears the skid marks and
// sets the particles up again where it rains or snows).
void BM_WeatherChange(benchmark::State& state) {
  const std::unique_ptr<World> world = started(state);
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
  const std::unique_ptr<World> world = started(state);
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
