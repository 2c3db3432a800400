// Facade shadow selection per frame on the real clock: every frame one `advance` call, as the frame
// loop makes it while jobs wait. Reported per call against the 530 us budget: worst, 99th
// percentile and median of the thread's processor time in microseconds (the call's own work),
// the same in wall time (which a loaded machine inflates), and in wall time over the calls that the
// scheduler did not switch out (`unswitched_*`, with the count of those it did), and the calls and
// batches made.
//   - sample: the 25 core quarters of the baked sample (data/ in the repository, or
//     CITY_STREAM_DATA) all added at once, as a start among them would;
//   - dense: quarters of 250000 trim records each, so every call but the last of a job runs up to
//     its deadline (the budget itself is what is measured); the last also builds the batch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

#include "core/facade_shade.h"
#include "core/town.h"
#include "engine/data/resource.h"
#include "engine/scene/mesh.h"
#include "engine/scene/scene_tree.h"

namespace {

std::string data_folder() {
  const char* own = std::getenv("CITY_STREAM_DATA");
  return own != nullptr ? own : CITY_SOURCE_DIR "/data";
}

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

using Records = std::vector<std::shared_ptr<const std::vector<float>>>;

// The calling thread's processor time: a call's own work, without the time a loaded machine gives
// to other processes in the middle of it.
double thread_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// Times the scheduler took the thread off its processor (involuntary switches) so far.
long switches() {
  rusage use{};
  getrusage(RUSAGE_THREAD, &use);
  return use.ru_nivcsw;
}

struct Calls {
  std::vector<double> wall_us, cpu_us;
  std::vector<double> whole_us;  // wall time of the calls that ran without being switched out
};

// Runs every job to its end, one call a frame; adds each call's duration to `calls`.
void drain(const Records& quarters, Calls& calls, double& batches) {
  engine::SceneTree tree;
  engine::Node* root = tree.set_current_scene(std::make_unique<engine::Node>("city"));
  city::facade_shade shade;
  std::vector<engine::Node*> nodes;
  for (size_t i = 0; i < quarters.size(); ++i) {
    nodes.push_back(root->add_child(std::make_unique<engine::Node>("quarter_" + std::to_string(i))));
    shade.add(nodes.back(), quarters[i]);
  }
  const engine::MeshRef mesh = std::make_shared<engine::Mesh>();
  while (shade.waiting()) {
    const long switched = switches();
    const double cpu = thread_us();
    const auto began = std::chrono::steady_clock::now();
    shade.advance(mesh);
    const auto spent = std::chrono::steady_clock::now() - began;
    calls.cpu_us.push_back(thread_us() - cpu);
    calls.wall_us.push_back(std::chrono::duration<double, std::micro>(spent).count());
    if (switches() == switched) calls.whole_us.push_back(calls.wall_us.back());
  }
  for (engine::Node* q : nodes) batches += static_cast<double>(q->child_count());
  benchmark::DoNotOptimize(nodes.data());
}

void report(benchmark::State& state, const Calls& calls, double batches, double records) {
  state.counters["worst_us"] = percentile(calls.cpu_us, 1.0);
  state.counters["p99_us"] = percentile(calls.cpu_us, 0.99);
  state.counters["median_us"] = percentile(calls.cpu_us, 0.5);
  state.counters["wall_worst_us"] = percentile(calls.wall_us, 1.0);
  state.counters["wall_p99_us"] = percentile(calls.wall_us, 0.99);
  state.counters["unswitched_worst_us"] = percentile(calls.whole_us, 1.0);
  state.counters["unswitched_p99_us"] = percentile(calls.whole_us, 0.99);
  state.counters["switched_calls"] = static_cast<double>(calls.wall_us.size() - calls.whole_us.size());
  state.counters["budget_us"] = static_cast<double>(city::facade_shade::BUDGET_US);
  state.counters["calls"] = static_cast<double>(calls.cpu_us.size());
  state.counters["batches"] = batches;
  state.counters["records"] = records;
}

void BM_FacadeShadeSample(benchmark::State& state) {
  Records quarters;
  double records = 0.0;
  for (int i = 0; i < 25; ++i) {
    const engine::ResourceResult loaded = engine::load_resource(data_folder() + "/" + city::town::quarter_file(i));
    if (!loaded.ok()) {
      state.SkipWithError("no baked sample: run the baker into data/ first");
      return;
    }
    const city::town packet(loaded.resource);
    const std::span<const float> trim = packet.trim().data();
    if (trim.empty()) continue;
    quarters.push_back(std::make_shared<const std::vector<float>>(trim.begin(), trim.end()));
    records += static_cast<double>(trim.size() / city::facade_shade::STRIDE);
  }
  Calls calls;
  double batches = 0.0;
  for (auto _ : state) {
    batches = 0.0;
    drain(quarters, calls, batches);
  }
  report(state, calls, batches, records);
}
BENCHMARK(BM_FacadeShadeSample)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FacadeShadeDense(benchmark::State& state) {
  constexpr size_t PER_QUARTER = 250000;
  Records quarters;
  for (int q = 0; q < 4; ++q) {
    std::vector<float> v;
    v.reserve(PER_QUARTER * city::facade_shade::STRIDE);
    for (size_t i = 0; i < PER_QUARTER; ++i) {
      // One box in two hundred is large, the rest are small trim: the calls measure the selection,
      // not the building of a large batch.
      const float w = i % 200 == 0 ? 1.8f : 0.3f;  // 0.27 m2 of footprint never casts
      const float h = 0.4f + static_cast<float>(i % 7) * 0.3f;
      const float record[16] = {w,    0.0f, 0.0f, static_cast<float>(i % 400), 0.0f, h,    0.0f, 3.0f,
                                0.0f, 0.0f, 0.9f, static_cast<float>(q),       0.7f, 0.6f, 0.5f, 1.0f};
      v.insert(v.end(), record, record + 16);
    }
    quarters.push_back(std::make_shared<const std::vector<float>>(std::move(v)));
  }
  Calls calls;
  double batches = 0.0;
  for (auto _ : state) {
    batches = 0.0;
    drain(quarters, calls, batches);
  }
  report(state, calls, batches, static_cast<double>(PER_QUARTER * quarters.size()));
}
BENCHMARK(BM_FacadeShadeDense)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
