// Quarter streaming on the baked sample (data/ in the repository, or CITY_STREAM_DATA): decode time
// per outer sector, the worst overrun of an assembly call past its 1000 us budget, and the memory
// that the 25 core quarters take when built.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/drive.h"
#include "engine/core/clock.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/scene_tree.h"

namespace {

std::string data_folder() {
  const char* own = std::getenv("CITY_STREAM_DATA");
  return own != nullptr ? own : CITY_SOURCE_DIR "/data";
}

bool have_data(benchmark::State& state) {
  if (std::filesystem::exists(data_folder() + "/vlad.bin")) return true;
  state.SkipWithError("no baked sample: run the baker into data/ first");
  return false;
}

// A headless world around the main object on the sample.
struct World {
  engine::HeadlessBackend backend{1280, 720};
  engine::SceneTree tree;
  engine::MainLoop loop{backend, tree};
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;
  city::drive* game = nullptr;

  World() {
    city::drive_services services{loop, physics, page, {}, data_folder(), false, {}};
    auto world = std::make_unique<city::drive>(services);
    game = world.get();
    game->print = [](const std::string&) {};
    game->report_error = [](const std::string&) {};
    tree.set_current_scene(std::move(world));
  }
  ~World() { tree.set_current_scene(nullptr); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
};

engine::vec3 core_centre(int i) {
  return {-1300.0f + 400.0f * static_cast<float>(i % 5), 0.0f, -1475.0f + 400.0f * static_cast<float>(i / 5)};
}

// Outer sectors present in the archive around the core.
std::vector<std::pair<int, glm::ivec2>> sectors_near_core(const city::vlad& atlas) {
  std::vector<std::pair<int, glm::ivec2>> found;
  for (int cy = city::vlad::CORE_Y - 3; cy < city::vlad::CORE_Y + city::vlad::CORE_SIDE + 3; ++cy) {
    for (int cx = city::vlad::CORE_X - 3; cx < city::vlad::CORE_X + city::vlad::CORE_SIDE + 3; ++cx) {
      const int id = atlas.key(cx, cy);
      if (id >= city::vlad::FIRST_SECTOR) found.emplace_back(id, glm::ivec2(cx, cy));
    }
  }
  return found;
}

void BM_SectorDecode(benchmark::State& state) {
  if (!have_data(state)) return;
  city::vlad atlas(data_folder(), false);
  const auto sectors = sectors_near_core(atlas);
  if (sectors.empty()) {
    state.SkipWithError("no outer sector near the core");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    const auto& [id, cell] = sectors[next++ % sectors.size()];
    benchmark::DoNotOptimize(atlas.read_sector(id, cell, 0));
  }
  state.counters["sectors"] = static_cast<double>(sectors.size());
  state.SetLabel("one whole outer sector per iteration");
}
BENCHMARK(BM_SectorDecode)->Unit(benchmark::kMicrosecond);

// Streams every core centre and then a drive across the outer ring; every assembly call the passes
// leave for later is made here, timed, and its overrun past the budget kept.
void BM_AssemblyOverrun(benchmark::State& state) {
  if (!have_data(state)) return;
  int64_t worst = 0, calls = 0, slow = 0;
  for (auto _ : state) {
    World world;
    city::drive& game = *world.game;
    std::vector<engine::vec3> route;
    for (int i = 0; i < 25; ++i) route.push_back(core_centre(i));
    for (int k = 0; k < 12; ++k) route.push_back(city::drive::START + engine::vec3(140.0f * k, 0.0f, 95.0f * k));
    for (const engine::vec3& at : route) {
      for (int pass = 0; pass < 400; ++pass) {
        // A pass at a cell's corner, far enough from its centre that the assembly is not urgent.
        const bool more = game.stream_city(at + engine::vec3(230.0f, 0.0f, 230.0f), engine::vec3(0.0f));
        while (!game.parts.empty()) {
          const int64_t began = engine::ticks_usec();
          game.assemble(false);
          const int64_t took = engine::ticks_usec() - began;
          worst = std::max(worst, took - city::drive::ASSEMBLY_BUDGET_US);
          slow += took > city::drive::ASSEMBLY_BUDGET_US ? 1 : 0;
          ++calls;
        }
        if (!more) break;
      }
    }
  }
  state.counters["worst_overrun_us"] = static_cast<double>(std::max<int64_t>(worst, 0));
  state.counters["calls"] = static_cast<double>(calls);
  state.counters["calls_over_budget"] = static_cast<double>(slow);
}
BENCHMARK(BM_AssemblyOverrun)->Unit(benchmark::kMillisecond)->Iterations(1);

size_t arrays_bytes(const engine::Mesh& mesh) {
  size_t bytes = 0;
  for (const engine::Surface& s : mesh.surfaces) {
    const engine::SurfaceArrays& a = s.arrays;
    bytes += a.positions.size() * sizeof(engine::vec3) + a.normals.size() * sizeof(engine::vec3) +
             a.colors.size() * sizeof(engine::vec4) + a.uv.size() * sizeof(engine::vec2) +
             a.uv2.size() * sizeof(engine::vec2) + a.indices.size() * sizeof(uint32_t);
  }
  return bytes;
}

// What a quarter node holds: its own meshes (shared meshes once), batch buffers, body shapes.
size_t quarter_bytes(engine::Node& node, std::set<const engine::Mesh*>& seen, size_t& shapes) {
  size_t bytes = 0;
  std::vector<engine::Node*> open{&node};
  while (!open.empty()) {
    engine::Node* n = open.back();
    open.pop_back();
    if (auto* m = dynamic_cast<engine::MeshInstance*>(n); m && m->mesh && seen.insert(m->mesh.get()).second) {
      bytes += arrays_bytes(*m->mesh);
    }
    if (auto* b = dynamic_cast<engine::MultiMeshInstance*>(n)) bytes += b->buffer().size() * sizeof(float);
    if (auto* s = dynamic_cast<engine::StaticBody*>(n)) shapes += s->shape_count();
    for (const auto& c : n->children()) open.push_back(c.get());
  }
  return bytes;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Memory of 25 resident quarters. Streaming never keeps all 25 core quarters at once (it keeps the
// ring around the player), so each is counted once, as it becomes resident, while the core centres
// are streamed one after another: their meshes, batch buffers and collision pieces together are what
// 25 resident quarters hold. The process's resident-memory growth over the run is given beside it.
void BM_QuarterMemory(benchmark::State& state) {
  if (!have_data(state)) return;
  double data_mib = 0.0, rss_mib = 0.0, peak = 0.0, shape_count = 0.0;
  for (auto _ : state) {
    const long before = resident_kib();
    World world;
    city::drive& game = *world.game;
    std::set<const engine::Mesh*> seen;
    std::set<int> counted;
    size_t bytes = 0, shapes = 0;
    long highest = 0;
    for (int i = 0; i < 25; ++i) {
      for (int pass = 0; pass < 400 && game.stream_city(core_centre(i), engine::vec3(0.0f)); ++pass) {
      }
      for (const auto& [id, node] : game.quarters) {
        if (id < 25 && counted.insert(id).second) bytes += quarter_bytes(*node, seen, shapes);
      }
      world.tree.flush_deletions();
      highest = std::max(highest, resident_kib());
      peak = std::max(peak, static_cast<double>(game.quarters.size()));
    }
    data_mib = static_cast<double>(bytes) / 1048576.0;
    rss_mib = static_cast<double>(highest - before) / 1024.0;
    shape_count = static_cast<double>(shapes);
  }
  state.counters["core_quarters_data_MiB"] = data_mib;
  state.counters["rss_growth_MiB"] = rss_mib;
  state.counters["peak_resident"] = peak;
  state.counters["collision_pieces"] = shape_count;
  state.SetLabel("meshes, batches and collision pieces of the 25 core quarters");
}
BENCHMARK(BM_QuarterMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
