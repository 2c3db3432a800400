// Trees on the baked sample (data/ in the repository, or CITY_STREAM_DATA): planting the trees and
// tufts of one whole quarter (the core quarter with the most trees), and the budgeted assembly
// calls that plant tree cells, each of which must stay near the 1000 us assembly budget. The tree
// steps are timed alone too (the worst is what a call can overrun its budget by).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "bench/sample_world.h"
#include "core/drive.h"
#include "core/grove.h"
#include "engine/core/clock.h"

namespace {

using city_bench::World;

bool ready(benchmark::State& state, const World& world) {
  if (!city_bench::have_data(state)) return false;
  if (!world.game->started || !world.game->atlas) {
    state.SkipWithError("the game did not start on the sample");
    return false;
  }
  return true;
}

// The tree points of every core quarter.
std::vector<std::vector<engine::vec3>> core_forests(city::drive& game) {
  std::vector<std::vector<engine::vec3>> out;
  for (int id = 0; id < 25; ++id) {
    std::optional<city::town> packet = game.atlas->read_core(id, true);
    if (!packet) continue;
    const std::span<const engine::vec3> forest = packet->forest();
    out.emplace_back(forest.begin(), forest.end());
  }
  return out;
}

int64_t share_of(std::vector<int64_t> us, double share) {
  if (us.empty()) return 0;
  std::sort(us.begin(), us.end());
  return us[std::min(us.size() - 1, static_cast<size_t>(share * static_cast<double>(us.size())))];
}

void BM_QuarterTrees(benchmark::State& state) {
  World world;
  if (!ready(state, world)) return;
  city::drive& game = *world.game;
  std::vector<std::vector<engine::vec3>> forests = core_forests(game);
  const auto densest = std::max_element(forests.begin(), forests.end(),
                                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
  if (densest == forests.end() || densest->empty()) {
    state.SkipWithError("no quarter has trees");
    return;
  }
  const city::grove::stock kit = game.tree_stock();
  for (auto _ : state) {
    auto node = std::make_unique<engine::Node>("quarter");
    city::grove::plant(kit, *densest, node.get(), true);
    benchmark::DoNotOptimize(node->child_count());
    state.PauseTiming();
    node.reset();
    state.ResumeTiming();
  }
  state.counters["trees"] = static_cast<double>(densest->size());
  state.counters["cells"] = static_cast<double>(city::grove::plant_cells(*densest).size());
}
BENCHMARK(BM_QuarterTrees)->Unit(benchmark::kMicrosecond);

// Every tree cell of every core quarter, queued as streaming queues them behind a step that uses
// most of the budget, and run by budgeted calls on the real clock; plus each tree step alone.
void BM_TreeCellAssembly(benchmark::State& state) {
  World world;
  if (!ready(state, world)) return;
  city::drive& game = *world.game;
  const std::vector<std::vector<engine::vec3>> forests = core_forests(game);
  std::vector<int64_t> calls, steps;
  size_t densest_cell = 0;
  for (auto _ : state) {
    for (const std::vector<engine::vec3>& forest : forests) {
      auto node = std::make_unique<engine::Node>("quarter");
      engine::Node* parent = node.get();
      game.parts.clear();
      // A step that takes 900 us of the budget, so the tree step after it crosses the deadline.
      game.parts.push_back([] {
        const int64_t until = engine::ticks_usec() + 900;
        while (engine::ticks_usec() < until) {
        }
      });
      for (std::vector<engine::vec3>& cell : city::grove::plant_cells(forest)) {
        densest_cell = std::max(densest_cell, cell.size());
        game.parts.push_back([&game, &steps, parent, points = std::move(cell)] {
          const int64_t begin = engine::ticks_usec();
          city::grove::vegetation(game.tree_stock(), points, parent, true);
          steps.push_back(engine::ticks_usec() - begin);
        });
      }
      game.forest_tail = static_cast<int>(game.parts.size()) - 1;
      game.assembling = 0;
      while (!game.parts.empty()) {
        const int64_t begin = engine::ticks_usec();
        game.assemble(false);
        calls.push_back(engine::ticks_usec() - begin);
      }
      state.PauseTiming();
      node.reset();
      state.ResumeTiming();
    }
  }
  game.forest_tail = 0;
  state.counters["calls"] = static_cast<double>(calls.size());
  state.counters["call_p99_us"] = static_cast<double>(share_of(calls, 0.99));
  state.counters["call_worst_us"] = static_cast<double>(calls.empty() ? 0 : *std::max_element(calls.begin(), calls.end()));
  state.counters["step_p99_us"] = static_cast<double>(share_of(steps, 0.99));
  state.counters["step_worst_us"] = static_cast<double>(steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end()));
  state.counters["densest_cell_trees"] = static_cast<double>(densest_cell);
  state.SetLabel("budgeted calls that plant tree cells, and the tree steps alone (us)");
}
BENCHMARK(BM_TreeCellAssembly)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
