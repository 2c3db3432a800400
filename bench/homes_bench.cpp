// The homes dressing of one core quarter on the baked sample (data/ in the repository, or
// CITY_STREAM_DATA): each of its assembly steps alone (entrances with yards, pocket gardens,
// porches), on the start quarter, each into a fresh quarter node that is freed after the step. The
// node count of one pass is reported with each step.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "bench/sample_world.h"
#include "core/drive.h"

namespace {

using city_bench::World;

constexpr int QUARTER = 12;  // the start quarter

size_t nodes_under(const engine::Node& n) {
  size_t count = 1;
  for (const auto& c : n.children()) count += nodes_under(*c);
  return count;
}

template <class Step>
void dressing(benchmark::State& state, Step step) {
  World world;
  if (!city_bench::have_data(state)) return;
  city::drive& game = *world.game;
  if (!game.started || !game.atlas) {
    state.SkipWithError("the game did not start on the sample");
    return;
  }
  std::optional<city::town> packet = game.atlas->read_core(QUARTER, true);
  if (!packet) {
    state.SkipWithError("no start quarter");
    return;
  }
  size_t nodes = 0;
  for (auto _ : state) {
    engine::Node* area = game.add_child(std::make_unique<engine::Node>("bench_quarter"));
    step(game, *packet, area);
    state.PauseTiming();
    nodes = nodes_under(*area);
    game.remove_child(area);
    state.ResumeTiming();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["seats"] = static_cast<double>(game.person->benches.size() / 4);
}

void BM_HomesEntrancesAndYards(benchmark::State& state) {
  dressing(state, [](city::drive& game, const city::town& packet, engine::Node* area) {
    game.districts.include(game, packet.resource(), area);
  });
}
BENCHMARK(BM_HomesEntrancesAndYards)->Unit(benchmark::kMicrosecond);

void BM_HomesPocketGardens(benchmark::State& state) {
  dressing(state, [](city::drive& game, const city::town& packet, engine::Node* area) {
    const std::span<const float> rows = packet.floats("pockets");
    game.districts.small_gardens(game, std::vector<float>(rows.begin(), rows.end()), area);
  });
}
BENCHMARK(BM_HomesPocketGardens)->Unit(benchmark::kMicrosecond);

void BM_HomesPorches(benchmark::State& state) {
  dressing(state, [](city::drive& game, const city::town& packet, engine::Node* area) {
    const std::span<const float> rows = packet.floats("porches");
    game.districts.porches(game, area, std::vector<float>(rows.begin(), rows.end()), false);
  });
}
BENCHMARK(BM_HomesPorches)->Unit(benchmark::kMicrosecond);

}  // namespace
