// Cost of one line from the host pipe: a 1 KB state frame (music state and 56 map marks) handled
// by the host link, as the desktop frame does for each complete line within its time slice. Two
// frames that differ in one mark alternate, so no line is skipped as a repeat of the last.
#include "core/city_feed.h"
#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

std::string state_frame(int first_mark) {
  std::string marks;
  for (int k = 0; k < 56; ++k) {
    if (!marks.empty()) marks += ',';
    marks += '[';
    marks += std::to_string(-1200 + 37 * (k + first_mark));
    marks += ".25,";
    marks += std::to_string(k % 4);
    marks += ',';
    marks += std::to_string(-900 + 23 * k);
    marks += ".5]";
  }
  return "[1,[" + marks + "]]";
}

void BM_StateFrame1KB(benchmark::State& state) {
  engine::HeadlessBackend backend;
  engine::SceneTree tree;
  engine::MainLoop loop(backend, tree);
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;
  city::drive game(city::drive_services{loop, physics, page, {}, "data", false, {}});
  game.handset->game = &game;
  game.vista->setup(game, false);
  city::city_feed& feed = *game.feed;
  feed.setup({}, *game.radar, *game.handset);
  const std::string frames[2] = {state_frame(0), state_frame(1)};
  size_t k = 0;
  for (auto _ : state) {
    feed.apply(frames[k]);
    k ^= 1;
    benchmark::DoNotOptimize(feed.cache);
  }
  state.counters["frame_bytes"] = static_cast<double>(frames[0].size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frames[0].size()));
}
BENCHMARK(BM_StateFrame1KB)->Unit(benchmark::kMicrosecond);

}  // namespace
