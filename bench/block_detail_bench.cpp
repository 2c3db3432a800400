// Placing the block details of one core quarter (its detail page as the streaming step does) on
// the baked sample (data/ in the repository, or CITY_STREAM_DATA): arg = the core quarter's cell
// page id. The shared meshes are built before timing, so each iteration measures the batches,
// colliders and halos of one page; the nodes it made are freed outside the timing.
// Counters: rows of the page, nodes and bodies made per placement.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/sample_world.h"
#include "core/drive.h"
#include "engine/physics/static_body.h"

namespace {

using city_bench::World;

size_t count_nodes(const engine::Node& n) {
  size_t total = 1;
  for (const auto& c : n.children()) total += count_nodes(*c);
  return total;
}

void BM_PlaceQuarterDetails(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  World w;
  city::drive& game = *w.game;
  const int page = static_cast<int>(state.range(0));
  if (!game.atlas || !game.atlas->has_details(page)) {
    state.SkipWithError("the sample has no detail page for this cell");
    return;
  }
  const std::vector<float> rows = game.atlas->details(page);
  {
    auto warm = std::make_unique<engine::Node>("warm");
    game.scenery.place(game, warm.get(), page);  // builds the shared meshes once
  }
  size_t nodes = 0, bodies = 0;
  for (auto _ : state) {
    auto area = std::make_unique<engine::Node>("quarter");
    engine::Node* node = game.add_child(std::move(area));
    game.scenery.place(game, node, page);
    state.PauseTiming();
    nodes = count_nodes(*node);
    bodies = w.physics.body_count();
    game.remove_child(node);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows.size() / 6);
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["bodies_in_world"] = static_cast<double>(bodies);
}

// The start quarter 12 (cell 24, 48) and quarter 6 (cell 23, 47).
BENCHMARK(BM_PlaceQuarterDetails)->Arg(24 + 61 * 48)->Arg(23 + 61 * 47)->Unit(benchmark::kMicrosecond);

}  // namespace
