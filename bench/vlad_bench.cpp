// Decode time per sector (whole, and in 950 us slices as streaming asks for it) and the street
// graph build, on the baked sample when data/ holds one (CITY_VLAD_DATA overrides the folder),
// else on a synthetic sector of 400 houses and a 3000-node graph.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/vlad.h"
#include "engine/core/clock.h"
#include "engine/data/gzip.h"
#include "tests/fixtures/outlines.h"

namespace {

using Bytes = std::vector<uint8_t>;

void u32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void f32(Bytes& b, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  u32(b, u);
}

// The synthetic sector's 14 parts: 400 houses, 80 road and 80 path pieces, flat ground.
std::vector<std::vector<float>> synthetic_parts() {
  std::vector<std::vector<float>> parts(14);
  parts[0].assign(289, 4.0f);
  for (int k = 0; k < 400; ++k) {
    const float x = -10300.0f + 20.0f * (k % 20), z = -20075.0f + 20.0f * (k / 20);
    parts[1].insert(parts[1].end(),
                    {6, 0, 18, 0, x, z, x + 12, z, x + 14, z + 6, x + 12, z + 12, x, z + 12, x - 2, z + 6});
  }
  for (int r = 0; r < 160; ++r) {
    parts[2].insert(parts[2].end(),
                    {-10200.0f + 2.5f * r, -19900.0f, 0, 5.9f, 2.5f * r, 2, 1, 1, 1, 1, 1, 1, 1});
    parts[3].insert(parts[3].end(), {-10200.0f + 2.5f * r, -19950.0f, 0, 2.0f, 2.5f * r, 0, 1, 1, 1, 1});
  }
  return parts;
}

// An archive of one sector (cell 0) made of `parts` and a 3000-node graph, in a temporary folder.
std::string synthetic_folder(const std::string& name, const std::vector<std::vector<float>>& parts) {
  const std::string dir = (std::filesystem::temp_directory_path() / name).string();
  std::filesystem::create_directories(dir);
  Bytes sector;
  for (const auto& p : parts) {
    u32(sector, static_cast<uint32_t>(p.size() * 4));
    for (float v : p) f32(sector, v);
  }
  Bytes graph;
  u32(graph, 3000 * 12);
  for (int i = 0; i < 3000; ++i) {
    f32(graph, static_cast<float>((i % 60) * 50));
    f32(graph, 0.0f);
    f32(graph, static_cast<float>((i / 60) * 50));
  }
  u32(graph, 0);
  for (int i = 0; i < 3000; ++i) {
    for (int step : {1, 60}) {
      if ((step == 1 && i % 60 == 59) || i + step >= 3000) continue;
      u32(graph, static_cast<uint32_t>(i));
      u32(graph, static_cast<uint32_t>(i + step));
    }
  }
  std::vector<int32_t> index(6145 * 3, 0);
  Bytes blocks;
  auto put = [&](int entry, const Bytes& raw) {
    const Bytes z = engine::gzip_deflate(raw);
    index[3 * static_cast<size_t>(entry)] = static_cast<int32_t>(6145 * 12 + blocks.size());
    index[3 * static_cast<size_t>(entry) + 1] = static_cast<int32_t>(z.size());
    index[3 * static_cast<size_t>(entry) + 2] = static_cast<int32_t>(raw.size());
    blocks.insert(blocks.end(), z.begin(), z.end());
  };
  put(0, sector);
  put(4942, graph);
  Bytes file;
  for (int32_t v : index) u32(file, static_cast<uint32_t>(v));
  file.insert(file.end(), blocks.begin(), blocks.end());
  std::FILE* f = std::fopen((dir + "/vlad.bin").c_str(), "wb");
  if (f) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  return dir;
}

std::string data_folder() {
  const char* env = std::getenv("CITY_VLAD_DATA");
  const std::string baked = env && *env ? std::string(env) : std::string(CITY_SOURCE_DIR) + "/data";
  if (std::filesystem::exists(baked + "/vlad.bin")) return baked;
  return synthetic_folder("vlad_bench", synthetic_parts());
}

// The sector with the largest block: the busiest cell of the archive.
struct Busiest {
  int id = -1;
  glm::ivec2 cell{0, 0};
};
Busiest busiest(const city::vlad& atlas) {
  Busiest best;
  int32_t most = -1;
  for (int cy = 0; cy < city::vlad::ROWS; ++cy) {
    for (int cx = 0; cx < city::vlad::COLUMNS; ++cx) {
      const int id = atlas.key(cx, cy);
      if (id < city::vlad::FIRST_SECTOR) continue;
      const int32_t raw = atlas.index[3 * static_cast<size_t>(id - city::vlad::FIRST_SECTOR) + 2];
      if (raw > most) {
        most = raw;
        best = {id, {cx, cy}};
      }
    }
  }
  return best;
}

void BM_DecodeSector(benchmark::State& state) {
  city::vlad atlas(data_folder());
  const Busiest b = busiest(atlas);
  if (b.id < 0) {
    state.SkipWithError("no sector in the archive");
    return;
  }
  const int64_t budget = state.range(0);
  size_t calls = 0, triangles = 0;
  for (auto _ : state) {
    std::optional<city::town> packet;
    while (!(packet = atlas.read_sector(b.id, b.cell, budget))) ++calls;
    ++calls;
    triangles = 0;
    for (const auto& m : packet->meshes)
      if (m) triangles += m->surfaces[0].arrays.triangle_count();
    benchmark::DoNotOptimize(packet);
  }
  state.counters["calls_per_sector"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["quarter"] = b.id;
}
BENCHMARK(BM_DecodeSector)->Arg(0)->Arg(950)->Unit(benchmark::kMillisecond);

// Time this thread has run, in microseconds: unlike the wall clock it leaves out the time others
// held the core, so on a busy machine it still tells a long call from a preempted one.
double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Sliced calls: how many a run, and the longest on the wall clock and on the thread's own.
struct SlicedCalls {
  double calls = 0, longest = 0, longest_cpu = 0;
  // Runs one call, given the deadline of a slice that starts now; answers what it answers.
  template <typename Call>
  auto time(Call call) {
    const double cpu = thread_cpu_us();
    const int64_t start = engine::ticks_usec();
    auto got = call(start + city::vlad::SLICE_USEC);
    longest = std::max(longest, static_cast<double>(engine::ticks_usec() - start));
    longest_cpu = std::max(longest_cpu, thread_cpu_us() - cpu);
    ++calls;
    return got;
  }
  void report(benchmark::State& state) const {
    state.counters["calls"] = calls / static_cast<double>(state.iterations());
    state.counters["longest_call_us"] = longest;
    state.counters["longest_call_cpu_us"] = longest_cpu;
  }
};

std::vector<engine::vec2> long_outline(int64_t kind) {
  return kind == 0 ? city::fixture::convex_lattice() : city::fixture::jagged_star(12000);
}

// One long house row: 0 a convex outline of 11,952 points, 1 a star of 12,000 whose radius
// alternates 50 and 45 m. Meshed in 950 us slices.
void BM_LongHouseRow(benchmark::State& state) {
  const std::vector<engine::vec2> outline = long_outline(state.range(0));
  std::vector<float> rows = {static_cast<float>(outline.size()), 0, 18, 0};
  for (const engine::vec2 p : outline) rows.insert(rows.end(), {p.x, p.y});
  SlicedCalls sliced;
  for (auto _ : state) {
    city::HouseBatch batch(rows);
    while (!sliced.time([&](int64_t deadline) { return batch.advance(deadline); })) {
    }
    benchmark::DoNotOptimize(batch.indices.data());
  }
  sliced.report(state);
}
BENCHMARK(BM_LongHouseRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same rows in the synthetic sector, decoded whole by `read_sector` in 950 us slices: the
// house surface, its collision pieces and the rest of the sector as well as the row.
void BM_LongHouseSector(benchmark::State& state) {
  const std::vector<engine::vec2> outline = long_outline(state.range(0));
  std::vector<std::vector<float>> parts = synthetic_parts();
  parts[1].insert(parts[1].end(), {static_cast<float>(outline.size()), 0, 18, 0});
  for (const engine::vec2 p : outline) parts[1].insert(parts[1].end(), {p.x - 10000.0f, p.y - 19800.0f});
  city::vlad atlas(synthetic_folder("vlad_bench_long_row", parts));
  SlicedCalls sliced;
  for (auto _ : state) {
    std::optional<city::town> packet;
    while (!packet) {
      packet = sliced.time(
          [&](int64_t) { return atlas.read_sector(city::vlad::FIRST_SECTOR, {0, 0}, city::vlad::SLICE_USEC); });
    }
    benchmark::DoNotOptimize(packet);
  }
  sliced.report(state);
}
BENCHMARK(BM_LongHouseSector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StreetGraph(benchmark::State& state) {
  const std::string dir = data_folder();
  size_t nodes = 0;
  for (auto _ : state) {
    city::vlad atlas(dir);
    atlas.prepare_graph();
    nodes = atlas.graph() ? atlas.graph()->point_count() : 0;
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_StreetGraph)->Unit(benchmark::kMillisecond);

}  // namespace
