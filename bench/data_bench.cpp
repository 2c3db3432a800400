// Speed of the data services on the sizes the game meets: a 1 MiB archive block and a 50 MB
// container (the district resource is of that order).
#include "engine/data/gzip.h"
#include "engine/data/resource.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

std::vector<uint8_t> block_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 7;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    v[i] = static_cast<uint8_t>((i / 64) ^ ((x >> 24) & 3));  // raster-like: smooth with noise
  }
  return v;
}

void BM_InflateBlock1MiB(benchmark::State& state) {
  const std::vector<uint8_t> raw = block_bytes(1u << 20);
  const std::vector<uint8_t> gz = engine::gzip_deflate(raw);
  for (auto _ : state) {
    auto out = engine::gzip_inflate(gz, raw.size());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw.size()));
  state.counters["stored_bytes"] = double(gz.size());
}
BENCHMARK(BM_InflateBlock1MiB)->Unit(benchmark::kMillisecond);

// About 50 MB: records, points and a list of meshes, as the district carries them.
engine::Resource district_sized() {
  engine::Resource r;
  r.set("trim", std::vector<float>(2'000'000, 1.5f));  // 8 MB
  r.set("forest", std::vector<engine::vec3>(1'000'000, engine::vec3(1, 2, 3)));  // 12 MB
  engine::ResourceList meshes;
  for (int m = 0; m < 60; ++m) {
    auto mesh = std::make_shared<engine::Mesh>();
    engine::SurfaceArrays s;
    s.positions.assign(10'000, engine::vec3(0.5f));
    s.normals.assign(10'000, engine::vec3(0, 1, 0));
    s.uv.assign(10'000, engine::vec2(0.25f));
    s.indices.resize(30'000);
    for (size_t i = 0; i < s.indices.size(); ++i) s.indices[i] = uint32_t(i % 10'000);
    mesh->surfaces.push_back({std::move(s), nullptr});
    meshes.push_back(engine::MeshRef(std::move(mesh)));
  }
  r.set("meshes", std::move(meshes));  // 60 x 0.5 MB
  return r;
}

void BM_LoadContainer50MB(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "data_bench_district").string();
  if (!engine::save_resource(district_sized(), path)) {
    state.SkipWithError("cannot write the container");
    return;
  }
  const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    engine::ResourceResult r = engine::load_resource(path);
    if (!r.ok()) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  state.counters["file_bytes"] = double(size);
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadContainer50MB)->Unit(benchmark::kMillisecond);

}  // namespace
