// CPU cost of drawing a frame with the GL renderer (GL calls included, GPU time not waited for)
// and with the headless backend (which only counts what it would draw), and of filling a batch
// from the raw instance buffer the game stores.
#include "engine/core/headless_backend.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/standard_material.h"
#include "tests/engine/render/gl_context.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace engine;

constexpr int W = 640, H = 360;

// Each record is 16 floats: 12 of transform, then four of colour that are the same for every
// instance. The grid is as square as n allows: 50000 gives a side of 224, so the last index,
// 49999, lands in row 223, column 47, and leaves that row part empty. With n = 0 the side is 0
// too, but the loop that divides by it never runs.
std::vector<float> grid_records(size_t n, float spacing) {
  std::vector<float> raw;
  raw.reserve(n * 16);
  const auto side = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  for (size_t i = 0; i < n; ++i) {
    float rec[12];
    const vec3 at(static_cast<float>(i % side) * spacing - 50.0f, 0.0f, -static_cast<float>(i / side) * spacing);
    write_transform_record(Transform3D::translated(at), rec);
    raw.insert(raw.end(), rec, rec + 12);
    raw.insert(raw.end(), {0.5f, 0.8f, 0.3f, 1.0f});
  }
  return raw;
}

Camera* add_camera(Node* world) {
  auto* cam = world->add<Camera>("cam");
  cam->set_perspective(70.0f, 0.1f, 1000.0f);
  cam->set_position(vec3(0, 30, 40));
  cam->make_current();
  cam->look_at(vec3(0, 0, -40));
  auto* sun = world->add<DirectionalLight>("sun");
  sun->shadow_enabled = true;
  // The basis is the rotation that carries -Z onto the wanted direction, which is steeply
  // downwards; normalizing first gives shortest_arc two unit vectors.
  sun->transform.basis = glm::mat3_cast(shortest_arc(vec3(0, 0, -1), glm::normalize(vec3(0.3f, -1.0f, -0.2f))));
  return cam;
}

// One box and one material are shared by 2000 separate nodes, so the cost measured is per node.
// They stand in 50 columns and 40 rows: the last, i = 1999, is at x = 48, z = -78.
void add_meshes(Node* world) {
  MeshRef box = make_mesh(box_arrays());
  auto mat = std::make_shared<StandardMaterial>();
  for (int i = 0; i < 2000; ++i) {
    auto* m = world->add<MeshInstance>(box);
    m->material_override = mat;
    m->set_position(vec3(static_cast<float>(i % 50) * 2.0f - 50.0f, 0.5f, -static_cast<float>(i / 50) * 2.0f));
  }
}

void add_instances(Node* world) {
  auto* batch = world->add<MultiMeshInstance>("trees");
  batch->set_mesh(make_mesh(box_arrays({vec3(0.3f), 0, 0, 0})));
  // The count must agree with the records made below: 50000 of 16 floats, 800,000 in all.
  batch->setup(50000, true, false);
  batch->set_buffer(grid_records(50000, 0.5f));
}

// One scene drawn per iteration by the GL renderer, or by the headless backend.
void draw_with_gl(benchmark::State& state, void (*fill)(Node*)) {
  // The context is declared before the renderer and the tree, so it is destroyed after both. If it
  // failed, the || keeps init from running without one.
  test::GlContext gl(W, H);
  Renderer r;
  if (!gl.ok() || !r.init()) {
    state.SkipWithError("no GLES 3 context");
    return;
  }
  SceneTree tree;
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  add_camera(world);
  fill(world);
  for (auto _ : state) r.draw(tree, W, H);
  state.counters["draw_calls"] = r.draw_calls();
}

void draw_headless(benchmark::State& state, void (*fill)(Node*)) {
  SceneTree tree;
  Node* world = tree.set_current_scene(std::make_unique<Node>("world"));
  add_camera(world);
  fill(world);
  // No GL context is needed here, so this half of the comparison has no skip path.
  HeadlessBackend backend(W, H);
  for (auto _ : state) backend.draw(tree);
  state.counters["objects"] = backend.objects_drawn();
}

void BM_Draw2000Meshes(benchmark::State& state) { draw_with_gl(state, add_meshes); }
BENCHMARK(BM_Draw2000Meshes)->Unit(benchmark::kMillisecond);
void BM_Draw2000MeshesHeadless(benchmark::State& state) { draw_headless(state, add_meshes); }
// Reported in microseconds, while the GL counterpart is in milliseconds.
BENCHMARK(BM_Draw2000MeshesHeadless)->Unit(benchmark::kMicrosecond);
void BM_Draw50000Instances(benchmark::State& state) { draw_with_gl(state, add_instances); }
BENCHMARK(BM_Draw50000Instances)->Unit(benchmark::kMillisecond);
void BM_Draw50000InstancesHeadless(benchmark::State& state) { draw_headless(state, add_instances); }
BENCHMARK(BM_Draw50000InstancesHeadless)->Unit(benchmark::kMicrosecond);

void BM_FillBatch10000FromRawBuffer(benchmark::State& state) {
  MultiMeshInstance batch;
  batch.setup(10000, true, false);
  // Built once outside the loop, so only the copy into the batch is timed.
  const std::vector<float> raw = grid_records(10000, 1.0f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(batch.set_buffer(raw));
    // Makes the compiler treat the batch's memory as read, so the writes cannot be dropped.
    benchmark::ClobberMemory();
  }
  // One iteration counts 10000 * 16 * 4 = 640,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size() * sizeof(float)));
}
BENCHMARK(BM_FillBatch10000FromRawBuffer);

}  // namespace
