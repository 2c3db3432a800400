// The minimap on the baked sample (data/, or CITY_STREAM_DATA) with the main object started: a
// route 250 m down the start street and the most marks the host may send, all within tag reach of
// the car (or a handful, the argument is the count). Measured: the minimap's share of one physics step (its
// full update runs every fifth step or so), one update with its drawing recorded, and the longest single call
// of the street graph's sliced build at the event route's 1600 µs budget (the thread's CPU time per call).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "bench/sample_world.h"
#include "core/vlad.h"

namespace {

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// `count` marks in rows around the start, every kind, the event among them.
std::string crowded_marks(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    const float x = -490.0f + static_cast<float>(i % 32 - 16) * 10.0f;
    const float z = -687.0f + static_cast<float>(i / 32 - 8) * 10.0f;
    if (i > 0) text += ",";
    text += "[";
    text += std::to_string(x) + "," + std::to_string(z) + "," + std::to_string(i % 4);
    text += i == 5 ? ",1]" : "]";
  }
  return text + "]";
}

struct Guided {
  city_bench::World world;
  city::drive& game = *world.game;
  city::radar& map = *game.radar;

  explicit Guided(int marks) {
    map.replace_marks(crowded_marks(marks));
    map.last_update = 0.0;
    map.tick(0.0, game.vehicle, game.vehicle, false, false);
    map.navigate(engine::vec2(-249.0f, -621.0f));
  }
};

void BM_MinimapStep(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  Guided g(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const double t0 = thread_seconds();
    g.map.tick(1.0 / 60.0, g.game.vehicle, g.game.vehicle, false, false);
    state.SetIterationTime(thread_seconds() - t0);
  }
  state.SetLabel(std::to_string(g.map.marks.size()) + " marks, route of " +
                 std::to_string(g.map.route.size()) + " nodes; thread CPU");
}
BENCHMARK(BM_MinimapStep)->Arg(8)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MinimapUpdateWithDrawing(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  Guided g(static_cast<int>(state.range(0)));
  size_t commands = 0;
  for (auto _ : state) {
    const double t0 = thread_seconds();
    g.map.last_update = 0.0;
    g.map.tick(1.0 / 60.0, g.game.vehicle, g.game.vehicle, false, false);
    g.map.update(true);
    state.SetIterationTime(thread_seconds() - t0);
    commands = g.map.commands().size();
  }
  state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_MinimapUpdateWithDrawing)->Arg(8)->Arg(512)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A fresh reader each time, its graph built as the event route builds it; the longest call counts.
void BM_SlicedGraphCall(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  double longest = 0.0, unpack = 0.0;
  int calls = 0;
  for (auto _ : state) {
    city::vlad atlas(city_bench::data_folder());
    double worst = 0.0;
    calls = 0;
    for (bool done = false; !done; ++calls) {
      const double t0 = thread_seconds();
      done = atlas.prepare_graph(city::radar::EVENT_BUDGET_USEC);
      // The first call only unpacks the archive's graph block, which the budget does not cut.
      const double t = thread_seconds() - t0;
      if (calls > 0) {
        worst = std::max(worst, t);
      } else {
        unpack = std::max(unpack, t);
      }
    }
    longest = std::max(longest, worst);
    state.SetIterationTime(worst);
  }
  state.counters["calls"] = calls;
  state.counters["longest_us"] = longest * 1e6;
  state.counters["unpack_us"] = unpack * 1e6;
}
BENCHMARK(BM_SlicedGraphCall)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace
