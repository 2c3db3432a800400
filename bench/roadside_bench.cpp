// Roadside tufts on the baked sample (data/ in the repository, or CITY_STREAM_DATA), one `tick` an
// iteration against its 370 us budget, after the quarters around the start have streamed in:
//   Fill:  a disc filled from empty again and again (a jump to the next place each time the disc
//          is full): a re-centring and 12 probes a step, the worst a step can cost;
//   Drive: the centre moves 0.42 m a step (25 m/s) to and fro along the start street, the cells at
//          the disc's edge probed as they enter.
// Counters: probes a step, tufts standing at the end, the worst step and the steps over 370 us on
// the thread's CPU clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "bench/sample_world.h"
#include "core/drive.h"
#include "scenery/roadside.h"

namespace {

using city_bench::World;

constexpr engine::vec3 START{-490.25f, 36.7f, -686.75f};
constexpr int WARM_FRAMES = 240;

int64_t thread_usec() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

bool warmed(benchmark::State& state, World& w) {
  if (!city_bench::have_data(state)) return false;
  if (!w.game->started) {
    state.SkipWithError("the game did not start on the sample");
    return false;
  }
  double now = 1.0;
  for (int i = 0; i < WARM_FRAMES; ++i, now += 1.0 / 60.0) w.loop.iterate(now);
  return true;
}

// `place(n)`: the centre of the n-th step; true when a new disc should be started.
template <class Place>
void run(benchmark::State& state, Place place) {
  World w;
  if (!warmed(state, w)) return;
  city::roadside grass;
  engine::Node holder;
  grass.setup(holder, w.game->meadow);
  int64_t steps = 0, over = 0, worst = 0;
  const int64_t probed = grass.seen.probed;
  for (auto _ : state) {
    const engine::vec3 at = place(steps, grass);
    const int64_t began = thread_usec();
    grass.tick(w.physics, at);
    const int64_t spent = thread_usec() - began;
    worst = std::max(worst, spent);
    over += spent > city::roadside::BUDGET_USEC ? 1 : 0;
    ++steps;
  }
  state.counters["probes_per_step"] = steps > 0 ? static_cast<double>(grass.seen.probed - probed) / static_cast<double>(steps) : 0.0;
  state.counters["tufts"] = static_cast<double>(grass.active.size());
  state.counters["worst_cpu_us"] = static_cast<double>(worst);
  state.counters["over_budget"] = static_cast<double>(over);
}

void BM_RoadsideFill(benchmark::State& state) {
  // Places 120 m apart around the start: each jump drops the whole disc.
  int place = 0;
  run(state, [&place](int64_t, const city::roadside& grass) {
    if (grass.waiting.empty() && grass.seen.recentred > 0) ++place;
    const float angle = 0.9f * static_cast<float>(place % 7);
    const float reach = 120.0f * static_cast<float>(1 + place % 2);
    return START + engine::vec3(reach * std::cos(angle), 0.0f, reach * std::sin(angle));
  });
}
BENCHMARK(BM_RoadsideFill);

void BM_RoadsideDrive(benchmark::State& state) {
  // Along the start heading and back, 300 m each way.
  const engine::vec3 along(std::sin(city::drive::HEADING), 0.0f, std::cos(city::drive::HEADING));
  run(state, [along](int64_t step, const city::roadside&) {
    const float d = 0.42f * static_cast<float>(step % 1428);
    return START + along * (d < 300.0f ? d : 600.0f - d);
  });
}
BENCHMARK(BM_RoadsideDrive);

}  // namespace
