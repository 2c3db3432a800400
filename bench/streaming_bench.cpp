// Quarter streaming on the baked sample (data/ in the repository, or CITY_STREAM_DATA): decode time
// per outer sector, the budgeted calls of a drive through the sample on the real clock (calls over
// budget, 99th percentile and worst, per budget), and the memory that the 25 core quarters take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/frame_timing.h"
#include "bench/sample_world.h"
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

using city_bench::data_folder;
using city_bench::have_data;
using city_bench::World;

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

// Durations of one kind of budgeted call, in microseconds.
struct Calls {
  std::vector<int64_t> us;
  void add(int64_t took) { us.push_back(took); }
  int64_t at(double share) const {
    if (us.empty()) return 0;
    std::vector<int64_t> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(share * static_cast<double>(sorted.size())))];
  }
  void report(benchmark::State& state, const std::string& name, int64_t budget) const {
    int64_t over = 0;
    for (int64_t t : us) over += t > budget ? 1 : 0;
    state.counters[name + "_calls"] = static_cast<double>(us.size());
    state.counters[name + "_over"] = static_cast<double>(over);
    state.counters[name + "_p99_us"] = static_cast<double>(at(0.99));
    state.counters[name + "_worst_us"] = static_cast<double>(us.empty() ? 0 : *std::max_element(us.begin(), us.end()));
  }
};

// The sample drive: from the start point through every core quarter in rows, then out across the
// outer ring to the south-east, at 25 m/s on a 60 Hz frame line (so 0.42 m a frame).
std::vector<engine::vec3> sample_drive() {
  std::vector<engine::vec3> corners{city::drive::START};
  for (int row = 0; row < 5; ++row) {
    for (int k = 0; k < 5; ++k) {
      const int column = row % 2 == 0 ? k : 4 - k;
      corners.push_back(core_centre(column + 5 * row) + engine::vec3(60.0f, 0.0f, 60.0f));
    }
  }
  const engine::vec3 last = corners.back();
  for (int k = 1; k <= 8; ++k) corners.push_back(last + engine::vec3(160.0f * k, 0.0f, 110.0f * k));
  std::vector<engine::vec3> frames;
  constexpr float STEP = 25.0f / 60.0f;
  for (size_t i = 0; i + 1 < corners.size(); ++i) {
    const engine::vec3 a = corners[i], b = corners[i + 1];
    const int n = std::max(1, static_cast<int>(glm::distance(a, b) / STEP));
    for (int f = 0; f < n; ++f) frames.push_back(a + (b - a) * (static_cast<float>(f) / static_cast<float>(n)));
  }
  return frames;
}

// The assembly steps by kind, named as the counters name them.
constexpr std::array<const char*, 13> STEP_NAMES{"ground", "buildings", "roads",    "paths",   "shore",
                                                 "terraces", "lamp_posts", "frontage", "details", "entrances",
                                                 "gardens", "porches",   "trees"};

// Streams the sample drive's quarters on the real clock the way the frame loop does (a pass every
// frame while a quarter is decoded or assembled, else after 4 m), timing every pass. A pass while a
// quarter is assembled is one assembly call: budgeted when it is neither urgent nor finishing (the
// quarter under the player missing, or within 221 m of the player per axis). A pass that decodes is
// budgeted when it is not urgent: outer sectors get 950 us slices, core quarters one step a call.
// Every assembly step (each piece of a step cut into pieces) is timed too, in the thread's own CPU
// time, which a loaded machine moves far less than the wall clock: "step_<kind>_p99_us" and
// "_worst_us" against the 1000 us budget, whether the call that ran it was budgeted or not.
void BM_SampleDriveBudgets(benchmark::State& state) {
  if (!have_data(state)) return;
  Calls assembly, urgent, sector, core;
  std::array<Calls, STEP_NAMES.size()> steps;
  size_t peak = 0;
  for (auto _ : state) {
    World world;
    city::drive& game = *world.game;
    game.step_runner = [&steps](city::drive::AssemblyStep kind, const std::function<void()>& call) {
      const int64_t began = bench::thread_cpu_nsec();
      call();
      steps[static_cast<size_t>(kind)].add((bench::thread_cpu_nsec() - began) / 1000);
    };
    const std::vector<engine::vec3> drive = sample_drive();
    engine::vec3 anchor(engine::INF);
    bool work = true;
    for (size_t f = 0; f < drive.size(); ++f) {
      const engine::vec3 at = drive[f];
      const engine::vec3 velocity = f + 1 < drive.size() ? (drive[f + 1] - at) * 60.0f : engine::vec3(0.0f);
      const bool busy = game.assembling >= 0 || game.atlas->pending_id >= 0;
      if (!busy && !work && glm::distance(at, anchor) <= static_cast<float>(city::drive::STREAM_MOVE)) continue;
      anchor = at;
      // What kind of call this pass is, decided as the pass decides it.
      const engine::vec2 place(at.x, at.z);
      const glm::ivec2 cell = city::vlad::cell_of(place.x, place.y);
      const int here = game.atlas->key(cell.x, cell.y);
      const bool floor_missing = here >= 0 && game.quarters.count(here) == 0;
      bool near = false;
      if (const auto c = game.centres.find(game.assembling); c != game.centres.end()) {
        near = std::max(std::fabs(place.x - c->second.x), std::fabs(place.y - c->second.y)) < city::drive::URGENT_REACH;
      }
      const bool assembling = game.assembling >= 0;
      std::set<int> before;
      for (const auto& entry : game.quarters) before.insert(entry.first);
      const int64_t began = engine::ticks_usec();
      work = game.stream_city(at, velocity);
      const int64_t took = engine::ticks_usec() - began;
      int started = -1;
      for (const auto& entry : game.quarters) {
        if (before.count(entry.first) == 0) started = entry.first;
      }
      peak = std::max(peak, game.quarters.size());
      world.tree.flush_deletions();
      if (assembling) {
        (floor_missing || near ? urgent : assembly).add(took);
        continue;
      }
      // A decode pass: urgent when the quarter it made resident lies within reach (it was read
      // whole and assembled at once); otherwise one budgeted slice of a sector or step of a core load.
      bool urgent_pass = floor_missing;
      if (const auto c = game.centres.find(started); c != game.centres.end()) {
        urgent_pass = urgent_pass || std::max(std::fabs(place.x - c->second.x), std::fabs(place.y - c->second.y)) <
                                         city::drive::URGENT_REACH;
      }
      const int id = started >= 0 ? started : game.atlas->pending_id;
      if (urgent_pass) {
        urgent.add(took);
      } else if (id >= city::vlad::FIRST_SECTOR) {
        sector.add(took);
      } else if (id >= 0) {
        core.add(took);
      }
    }
  }
  assembly.report(state, "assembly", city::drive::ASSEMBLY_BUDGET_US);
  urgent.report(state, "urgent", city::drive::ASSEMBLY_BUDGET_US);
  sector.report(state, "sector", city::drive::SECTOR_BUDGET_US);
  core.report(state, "core", city::vlad::SLICE_USEC);
  for (size_t k = 0; k < steps.size(); ++k) {
    if (!steps[k].us.empty()) steps[k].report(state, std::string("step_") + STEP_NAMES[k], city::drive::ASSEMBLY_BUDGET_US);
  }
  state.counters["peak_resident"] = static_cast<double>(peak);
  state.SetLabel("per kind of pass: calls, over budget, p99 and worst (us)");
}
BENCHMARK(BM_SampleDriveBudgets)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Points on the ground around the start at the height the ground answers (as the car asks), at
// height 0 and 300 m up, after the quarters around the start have streamed in.
struct Probes {
  std::vector<engine::vec3> ground, zero, high;
  explicit Probes(city::drive& game) {
    for (int i = 0; i < 400; ++i) {
      const float x = city::drive::START.x + static_cast<float>((i * 37) % 400) - 200.0f;
      const float z = city::drive::START.z + static_cast<float>((i * 53) % 400) - 200.0f;
      const engine::vec3 p(x, 0.0f, z);
      ground.push_back({x, game.height_at(p), z});
      zero.push_back(p);
      high.push_back({x, 300.0f, z});
    }
  }
};

void probe_heights(benchmark::State& state, std::vector<engine::vec3> Probes::*which) {
  if (!have_data(state)) return;
  World world;
  city::drive& game = *world.game;
  while (game.stream_city(city::drive::START, engine::vec3(0.0f))) {
  }
  const Probes probes(game);
  const std::vector<engine::vec3>& points = probes.*which;
  size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(game.height_at(points[next++ % points.size()]));
  state.SetItemsProcessed(state.iterations());
}
void BM_HeightAtTheGround(benchmark::State& state) { probe_heights(state, &Probes::ground); }
void BM_HeightAtZero(benchmark::State& state) { probe_heights(state, &Probes::zero); }
void BM_HeightHighAbove(benchmark::State& state) { probe_heights(state, &Probes::high); }
BENCHMARK(BM_HeightAtTheGround);
BENCHMARK(BM_HeightAtZero);
BENCHMARK(BM_HeightHighAbove);

// One physics step of the game on the start street with the quarters around it streamed in: the
// car driving up the street with the gas held (back to the start every 10 s), the ring's traffic,
// the side streets and the pedestrians around it. The thread's CPU time per step.
void BM_PhysicsStepOnTheStartStreet(benchmark::State& state) {
  if (!have_data(state)) return;
  World world;
  city::drive& game = *world.game;
  while (game.stream_city(city::drive::START, engine::vec3(0.0f))) {
  }
  world.tree.flush_deletions();
  world.backend.set_key_held(engine::Key::w, true);
  std::vector<double> cpu_us;
  int steps = 0;
  for (auto _ : state) {
    if (++steps % 600 == 0) {
      state.PauseTiming();
      game.respawn();
      state.ResumeTiming();
    }
    const int64_t began = bench::thread_cpu_nsec();
    game.physics_step(1.0 / 60.0);
    cpu_us.push_back(static_cast<double>(bench::thread_cpu_nsec() - began) * 1e-3);
  }
  world.backend.set_key_held(engine::Key::w, false);
  state.counters["speed"] = game.speed;
  state.counters["cpu_median_us"] = bench::percentile(cpu_us, 0.5);
  state.counters["cpu_p90_us"] = bench::percentile(cpu_us, 0.9);
  state.SetLabel("one physics step driving on the start street");
}
BENCHMARK(BM_PhysicsStepOnTheStartStreet)->Unit(benchmark::kMicrosecond);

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
