// The map screen on the baked sample (data/ in the repository, or CITY_STREAM_DATA), headless: one
// frame update of the main object with the map open in the local view while the view pans (its
// streaming pass under the camera, the chart's rasters while streaming rests), one frame of the
// arrival overview's aerial view (street streaming and aerial tiles under their deadlines, with the
// longest tick past its 5600 us budget as a counter), and `handle` for one drag event. Thread CPU
// time per call, except the aerial frame, whose deadlines are wall time. Drawing: one draw of the
// in-game chart with the host's most marks (512, binned into badges) and one of the arrival's aerial
// view at 600 m with every building label placed from the built tiles (thread CPU time). The
// landing: one physics step of `landing_tick` while it waits for the street's actors, and the one
// step that places car and player and tears the aerial model down (a fresh arrival each run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/sample_world.h"
#include "core/drive.h"

namespace {

using bench::thread_cpu_nsec;
using bench::wall_nsec;

constexpr double FRAME = 1.0 / 60.0;

void BM_MapFrameLocal(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  game.vista->layout({1280.0f, 720.0f});
  game.vista->open();
  if (!game.vista->shown()) {
    state.SkipWithError("the map did not open");
    return;
  }
  const engine::vec2 home = game.vista->centre;
  int64_t i = 0;
  for (auto _ : state) {
    // A slow pan around the start, so streaming finds work now and then.
    const float step = static_cast<float>(i++ % 600);
    game.vista->move_to(home + engine::vec2(step * 0.5f, 0.0f), game.vista->metres);
    const int64_t t0 = thread_cpu_nsec();
    game.frame(FRAME);
    state.SetIterationTime(static_cast<double>(thread_cpu_nsec() - t0) * 1e-9);
  }
  state.SetLabel("frame update with the map in the local view; thread CPU");
}
BENCHMARK(BM_MapFrameLocal)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_MapFrameAerial(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world({"--arrival"});
  city::drive& game = *world.game;
  if (!game.vista->arriving) {
    state.SkipWithError("no arrival");
    return;
  }
  int64_t worst_past = 0;
  for (auto _ : state) {
    const int64_t t0 = wall_nsec();
    game.vista->tick(FRAME);
    const int64_t took = wall_nsec() - t0;
    state.SetIterationTime(static_cast<double>(took) * 1e-9);
    worst_past = std::max(worst_past, took / 1000 - city::vista::PREPARING_BUDGET_US);
  }
  state.counters["worst_past_budget_us"] = static_cast<double>(worst_past);
  state.counters["tiles"] = game.vista->sky != nullptr ? static_cast<double>(game.vista->sky->tiles.size()) : 0.0;
  state.SetLabel("the map's tick in the aerial view; wall time");
}
BENCHMARK(BM_MapFrameAerial)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_HandleDrag(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  game.vista->layout({1280.0f, 720.0f});
  game.vista->open();
  engine::InputEvent press;
  press.type = engine::EventType::touch_press;
  press.position = {640.0f, 360.0f};
  game.vista->handle(press);
  engine::InputEvent drag;
  drag.type = engine::EventType::touch_drag;
  float x = 640.0f;
  for (auto _ : state) {
    x = x > 900.0f ? 400.0f : x + 9.0f;
    drag.position = {x, 360.0f};
    const int64_t t0 = thread_cpu_nsec();
    game.vista->handle(drag);
    state.SetIterationTime(static_cast<double>(thread_cpu_nsec() - t0) * 1e-9);
  }
  state.SetLabel("one drag event in the local view; thread CPU");
}
BENCHMARK(BM_HandleDrag)->UseManualTime()->Unit(benchmark::kMicrosecond);

// `count` marks in rows around the start, every kind.
void crowd(city::drive& game, int count) {
  game.radar->marks.clear();
  for (int i = 0; i < count; ++i) {
    const float x = -490.0f + static_cast<float>(i % 32 - 16) * 23.0f;
    const float z = -687.0f + static_cast<float>(i / 32 - 8) * 23.0f;
    game.radar->marks.push_back({x, static_cast<float>(i % 4), z});
  }
}

void BM_MapDrawChart(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  city::vista& map = *game.vista;
  map.layout({1280.0f, 720.0f});
  map.open();
  crowd(game, 512);
  map.move_to(map.centre, 3.0f);
  if (!map.chart_shown) {
    state.SkipWithError("no chart");
    return;
  }
  for (auto _ : state) {
    const int64_t t0 = thread_cpu_nsec();
    map.update(true);
    state.SetIterationTime(static_cast<double>(thread_cpu_nsec() - t0) * 1e-9);
  }
  state.counters["clusters"] = static_cast<double>(map.clusters.size());
  state.counters["symbols"] = static_cast<double>(map.drawn.symbols);
  state.counters["labels"] = static_cast<double>(map.labels.size());
  state.SetLabel("one draw of the chart with 512 marks; thread CPU");
}
BENCHMARK(BM_MapDrawChart)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_MapDrawAerial(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world({"--arrival"});
  city::drive& game = *world.game;
  city::vista& map = *game.vista;
  if (!map.arriving || map.sky == nullptr) {
    state.SkipWithError("no arrival");
    return;
  }
  map.move_to({-500.0f, -700.0f}, 600.0f / std::max(map.size.x, 1.0f));
  for (int i = 0; i < 400 && !map.sky->queue.empty(); ++i) map.sky->tick(0);
  for (auto _ : state) {
    const int64_t t0 = thread_cpu_nsec();
    map.update(true);
    state.SetIterationTime(static_cast<double>(thread_cpu_nsec() - t0) * 1e-9);
  }
  state.counters["names"] = static_cast<double>(map.drawn.names);
  state.counters["tiles"] = static_cast<double>(map.sky->built.size());
  state.SetLabel("one draw of the aerial view at 600 m with its building labels; thread CPU");
}
BENCHMARK(BM_MapDrawAerial)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

// Starts an arrival on the sample and requests an entry at the start point; its first landing step
// has streamed at the site.
bool requested_arrival(benchmark::State& state, city_bench::World& world) {
  city::vista& map = *world.game->vista;
  map.layout({1280.0f, 720.0f});
  map.action("start");
  map.landing_tick(FRAME);
  if (!map.arriving || map.landing_frames != 1) {
    state.SkipWithError("no landing under way");
    return false;
  }
  return true;
}

void BM_LandingWaits(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world({"--arrival"});
  if (!requested_arrival(state, world)) return;
  city::vista& map = *world.game->vista;
  for (auto _ : state) {
    const int64_t t0 = thread_cpu_nsec();
    map.landing_tick(FRAME);
    state.SetIterationTime(static_cast<double>(thread_cpu_nsec() - t0) * 1e-9);
  }
  if (!map.arriving) state.SkipWithError("the landing did not wait");
  state.SetLabel("landing step waiting for the street's actors; thread CPU");
}
BENCHMARK(BM_LandingWaits)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_LandingPlaces(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  for (auto _ : state) {
    city_bench::World world({"--arrival"});
    if (!requested_arrival(state, world)) return;
    city::drive& game = *world.game;
    for (int i = 0; i < 400 && (game.pedestrians.size() < city::vista::ACTORS || game.traffic.size() < city::vista::ACTORS); ++i) {
      game.populate_landing();
    }
    const int64_t t0 = thread_cpu_nsec();
    game.vista->landing_tick(FRAME);
    state.SetIterationTime(static_cast<double>(thread_cpu_nsec() - t0) * 1e-9);
    if (game.vista->arriving) {
      state.SkipWithError("the landing did not place");
      return;
    }
  }
  state.SetLabel("landing step that places and tears down; thread CPU");
}
BENCHMARK(BM_LandingPlaces)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
