// The figure: building one in code (with the template cache warm, and cold), building one from its
// baked pattern, and posing ten figures for one frame. Uses the baked district in data/ when it is
// there; otherwise a stand-in torso and patterns made in memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "characters/walker.h"
#include "core/town.h"

namespace {

using city::walker;
using engine::vec3;

// A plain lathe for the jacket torso (slot 8) when no baked district is at hand.
engine::MeshRef stand_in_torso() {
  engine::SurfaceArrays s;
  constexpr int AROUND = 20, RINGS = 10;
  for (int r = 0; r < RINGS; ++r) {
    const float y = 0.83f + 0.07f * static_cast<float>(r);
    for (int i = 0; i < AROUND; ++i) {
      const float t = engine::TAU * static_cast<float>(i) / AROUND;
      s.positions.push_back(vec3(0.21f * std::sin(t), y, 0.15f * std::cos(t)));
      s.normals.push_back(vec3(std::sin(t), 0.0f, std::cos(t)));
    }
  }
  for (int r = 1; r < RINGS; ++r) {
    for (int i = 0; i < AROUND; ++i) {
      const auto a = static_cast<uint32_t>((r - 1) * AROUND + i),
                 b = static_cast<uint32_t>((r - 1) * AROUND + (i + 1) % AROUND);
      s.indices.insert(s.indices.end(), {a, b, a + AROUND, b, b + AROUND, a + AROUND});
    }
  }
  auto m = std::make_shared<engine::Mesh>();
  m->surfaces.push_back(engine::Surface{std::move(s), nullptr});
  return m;
}

struct Districts {
  std::unique_ptr<city::town> coded, patterned;

  Districts() {
    const std::string path = CITY_SOURCE_DIR "/data/district";
    std::shared_ptr<const engine::Resource> baked;
    if (std::filesystem::exists(path)) baked = engine::load_resource(path).resource;
    auto bare = std::make_shared<engine::Resource>();
    if (baked != nullptr && baked->find("meshes") != nullptr) {
      bare->set("meshes", *baked->find("meshes"));
    } else {
      engine::ResourceList meshes(static_cast<size_t>(city::town::TORSO_SHELL) + 1);
      meshes[static_cast<size_t>(city::town::TORSO_SHELL)] = stand_in_torso();
      bare->set("meshes", std::move(meshes));
    }
    coded = std::make_unique<city::town>(bare);
    if (baked != nullptr && baked->list("walkers").size() == 3) {
      patterned = std::make_unique<city::town>(baked);
    } else {
      auto with = std::make_shared<engine::Resource>(*bare);
      engine::ResourceList patterns;
      for (int seed = 0; seed < 3; ++seed) {
        walker w;
        w.build(*coded, seed);
        patterns.push_back(w.pattern());
      }
      with->set("walkers", std::move(patterns));
      patterned = std::make_unique<city::town>(with);
    }
  }
};

const Districts& districts() {
  static const Districts d;
  return d;
}

void BM_BuildInCode(benchmark::State& state) {
  const city::town& district = *districts().coded;
  {
    walker warm;
    warm.build(district, 1);
  }
  int seed = 0;
  for (auto _ : state) {
    walker w;
    w.build(district, seed++ % 9);
    benchmark::DoNotOptimize(w.rig);
  }
}
BENCHMARK(BM_BuildInCode)->Unit(benchmark::kMicrosecond);

// The first figure of a class in a run: every group of parts is merged.
void BM_BuildInCodeMergingEverything(benchmark::State& state) {
  const city::town& district = *districts().coded;
  for (auto _ : state) {
    walker::templates().clear();
    walker w;
    w.build(district, 2);
    benchmark::DoNotOptimize(w.rig);
  }
}
BENCHMARK(BM_BuildInCodeMergingEverything)->Unit(benchmark::kMillisecond);

void BM_BuildFromPattern(benchmark::State& state) {
  const city::town& district = *districts().patterned;
  int seed = 0;
  for (auto _ : state) {
    walker w;
    w.build(district, seed++ % 9);
    benchmark::DoNotOptimize(w.rig);
  }
}
BENCHMARK(BM_BuildFromPattern)->Unit(benchmark::kMicrosecond);

// Ten figures as a street might hold them: walking and running at different speeds over measured
// ground, one standing with the phone, one turning on the spot, one waving; each posed once a frame.
void BM_PoseTenFigures(benchmark::State& state) {
  const city::town& district = *districts().patterned;
  std::vector<std::unique_ptr<walker>> figures;
  for (int i = 0; i < 10; ++i) {
    figures.push_back(std::make_unique<walker>());
    figures.back()->build(district, i);
  }
  figures[9]->act(1);
  const walker::Patch ground{0.02f, 0.04f, -0.01f, 0.0f};
  constexpr float DT = 1.0f / 60.0f;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      walker& w = *figures[static_cast<size_t>(i)];
      if (i < 6) {
        w.pose(DT, 0.8f + 0.5f * static_cast<float>(i), 0.0f, 0.0f, false, false, 0.2f, 0.05f, false, 0.0f,
               ground, 0.3f);
      } else if (i == 7) {
        w.pose(DT, 0.0f, 0.0f, 0.0f, false, true);
      } else if (i == 8) {
        w.pose(DT, 0.0f, 0.0f, 0.0f, false, false, 0, 0, false, 0, ground, 3.0f);
      } else {
        if (w.gesture == 0) w.act(i == 9 ? 1 : 4);
        w.pose(DT, 0.0f, 0.0f, 0.0f);
      }
    }
    benchmark::DoNotOptimize(figures[0]->phase);
  }
}
BENCHMARK(BM_PoseTenFigures)->Unit(benchmark::kMicrosecond);

}  // namespace
