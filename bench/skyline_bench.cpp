// The aerial model on the baked sample's tiles around the arrival centre (CITY_VLAD_DATA overrides
// the folder): `tick` under the map screen's two deadlines, 2350 and 5600 us, called until every
// queued tile is built, with how far past its deadline the worst call ran; the finishing work of a
// tile (what runs after its last house, with no look at the clock); and `locate` for moves that
// re-plan nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/frame_timing.h"
#include "core/vlad.h"
#include "engine/core/clock.h"
#include "engine/scene/camera.h"
#include "maps/skyline.h"

namespace {

constexpr float SPAN = 2757.0f;  // the default aerial span across a 16:9 window
constexpr float ASPECT = 16.0f / 9.0f;

std::string data_folder() {
  const char* env = std::getenv("CITY_VLAD_DATA");
  const std::string dir = env && *env ? std::string(env) : std::string(CITY_SOURCE_DIR) + "/data";
  return std::filesystem::exists(dir + "/vlad.bin") ? dir : std::string();
}

struct Model {
  city::vlad atlas;
  city::skyline sky;
  engine::Camera eye;
  explicit Model(const std::string& dir) : atlas(dir) {
    atlas.load_relief();
    sky.atlas = &atlas;
    sky.report_error = [](const std::string&) {};
    sky.prepare_pages();
    sky.locate(eye, engine::vec2(0.0f), SPAN, ASPECT);
  }
};

double us(int64_t nsec) { return static_cast<double>(nsec) / 1000.0; }

// Runs `call` on a fresh model (made and freed outside the timing) until its queue is empty, for
// each iteration of the benchmark.
template <typename Call>
void build_all(benchmark::State& state, const std::string& dir, Call call) {
  for (auto _ : state) {
    state.PauseTiming();
    auto model = std::make_unique<Model>(dir);
    state.ResumeTiming();
    while (!model->sky.queue.empty()) call(model->sky);
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
}

void BM_TickUnderDeadline(benchmark::State& state) {
  const std::string dir = data_folder();
  if (dir.empty()) {
    state.SkipWithError("no baked sample");
    return;
  }
  const int64_t budget = state.range(0);
  double calls = 0, tiles = 0, longest_wall = 0, longest_cpu = 0, late_wall = 0;
  build_all(state, dir, [&](city::skyline& sky) {
    const int64_t cpu = bench::thread_cpu_nsec();
    const int64_t start = engine::ticks_usec();
    const int64_t deadline = start + budget;
    tiles += sky.tick(deadline) ? 1 : 0;
    const int64_t end = engine::ticks_usec();
    longest_cpu = std::max(longest_cpu, us(bench::thread_cpu_nsec() - cpu));
    longest_wall = std::max(longest_wall, static_cast<double>(end - start));
    late_wall = std::max(late_wall, static_cast<double>(end - deadline));
    ++calls;
  });
  const double runs = static_cast<double>(state.iterations());
  state.counters["tiles"] = tiles / runs;
  state.counters["calls"] = calls / runs;
  state.counters["longest_call_us"] = longest_wall;
  state.counters["longest_call_cpu_us"] = longest_cpu;
  state.counters["most_late_us"] = late_wall;
}
BENCHMARK(BM_TickUnderDeadline)->Arg(2350)->Arg(5600)->Unit(benchmark::kMillisecond);

// With a deadline already past, every call meshes one house and stops, so the call that finishes a
// tile does its last house and then the rest of the tile whole: the work no deadline can cut.
void BM_TileFinishingWork(benchmark::State& state) {
  const std::string dir = data_folder();
  if (dir.empty()) {
    state.SkipWithError("no baked sample");
    return;
  }
  double longest_wall = 0, longest_cpu = 0, sum_cpu = 0, tiles = 0;
  build_all(state, dir, [&](city::skyline& sky) {
    const int64_t cpu = bench::thread_cpu_nsec();
    const int64_t wall = bench::wall_nsec();
    if (!sky.tick(1)) return;
    const double spent = us(bench::thread_cpu_nsec() - cpu);
    longest_cpu = std::max(longest_cpu, spent);
    longest_wall = std::max(longest_wall, us(bench::wall_nsec() - wall));
    sum_cpu += spent;
    ++tiles;
  });
  state.counters["tiles"] = tiles / static_cast<double>(state.iterations());
  state.counters["longest_finish_us"] = longest_wall;
  state.counters["longest_finish_cpu_us"] = longest_cpu;
  state.counters["mean_finish_cpu_us"] = tiles > 0 ? sum_cpu / tiles : 0.0;
}
BENCHMARK(BM_TileFinishingWork)->Unit(benchmark::kMillisecond);

// Moves of 50 m back and forth over the built tiles: camera, ground and levels of detail only.
void BM_LocateWithoutReplan(benchmark::State& state) {
  const std::string dir = data_folder();
  if (dir.empty()) {
    state.SkipWithError("no baked sample");
    return;
  }
  Model model(dir);
  while (model.sky.tick(0)) {
  }
  const engine::vec2 last = model.sky.last;
  bool east = false;
  for (auto _ : state) {
    east = !east;
    model.sky.locate(model.eye, engine::vec2(east ? 50.0f : 0.0f, 0.0f), SPAN, ASPECT);
  }
  if (model.sky.last != last) state.SkipWithError("a move re-planned the queue");
  state.counters["tiles"] = static_cast<double>(model.sky.tiles.size());
}
BENCHMARK(BM_LocateWithoutReplan)->Unit(benchmark::kMicrosecond);

}  // namespace
