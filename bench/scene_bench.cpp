// Building and freeing large scene trees: a streamed quarter adds and frees thousands of nodes.
#include "engine/scene/scene_tree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using engine::Node;
using engine::SceneTree;

constexpr int kNodes = 100000;

// 100,000 nodes as 1,000 blocks of 99 children under a block node (like quarters holding their
// props), built outside the tree and added at once, then freed with their parent.
std::unique_ptr<Node> build_blocks(int nodes, bool grouped) {
  auto top = std::make_unique<Node>("quarter");
  int made = 1;
  while (made < nodes) {
    Node* block = top->add<Node>("block");
    ++made;
    for (int i = 0; i < 99 && made < nodes; ++i, ++made) {
      Node* n = block->add<Node>();
      if (grouped) n->add_to_group("props");
    }
  }
  return top;
}

void BM_BuildAndFreeDetached(benchmark::State& state) {
  for (auto _ : state) {
    auto top = build_blocks(kNodes, false);
    benchmark::DoNotOptimize(top.get());
    top.reset();
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_BuildAndFreeDetached)->Unit(benchmark::kMillisecond);

void BM_EnterTreeThenQueueFree(benchmark::State& state) {
  const bool grouped = state.range(0) != 0;
  SceneTree tree;
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  for (auto _ : state) {
    Node* top = world->add_child(build_blocks(kNodes, grouped));
    top->queue_free();
    tree.flush_deletions();
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_EnterTreeThenQueueFree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProcessWalk(benchmark::State& state) {
  SceneTree tree;
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  world->add_child(build_blocks(kNodes, false));
  for (auto _ : state) tree.process(1.0 / 60.0);
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_ProcessWalk)->Unit(benchmark::kMillisecond);

}  // namespace
