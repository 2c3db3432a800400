// The figure: building one in code (with the template cache warm, and cold), building one from its
// baked pattern, and posing ten figures for one frame; and one walking step of the player's body
// along a street with kerbs and walls. Uses the baked district in data/ when it is there; otherwise
// a stand-in torso and patterns made in memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "characters/driver.h"
#include "characters/walker.h"
#include "core/town.h"
#include "engine/physics/static_body.h"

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

// One physics step of the player's body on foot, walking (arg 0) or running (arg 1) and weaving
// across a 12 m street whose 3 m pavements stand on 0.15 m kerbs, between house walls with posts
// along the kerbs: the bench search over 100 seats, the move and slide, the ground probe, the
// ground patch when it is due, and the figure's pose. The ground is read by down rays against the
// ground layer, as the game's height probe does.
void BM_WalkingStep(benchmark::State& state) {
  engine::PhysicsWorld world;
  engine::Node root;
  auto* ground = root.add<engine::StaticBody>(world, "ground", 2u);
  // The street lies 10 m above the sea.
  ground->add_box({12, 1, 400}, engine::Transform3D::translated({0, 9.5f, 0}));
  for (const float x : {-7.5f, 7.5f})
    ground->add_box({3, 1, 400}, engine::Transform3D::translated({x, 9.65f, 0}));
  auto* solid = root.add<engine::StaticBody>(world, "houses", 1u);
  for (const float x : {-10.0f, 10.0f})
    solid->add_box({2, 12, 400}, engine::Transform3D::translated({x, 16, 0}));
  for (int k = -40; k <= 40; ++k) {
    for (const float x : {-6.2f, 6.2f}) {
      solid->add_cylinder(0.06f, 3.5f,
                          engine::Transform3D::translated({x, 11.75f, 5.0f * static_cast<float>(k)}));
    }
  }
  auto* car = root.add<engine::CharacterBody>(world, "vehicle", 4u, 17u);
  car->set_box({1.97f, 1.52f, 4.52f}, {0, 0.8f, 0});
  car->set_position({4.0f, 10.0f, -150.0f});
  auto* hinge = car->add<engine::Node>("hinge");
  engine::RayQuery probe;
  probe.mask = 2u;
  probe.hit_back_faces = true;
  int64_t probes = 0;
  const auto height = [&](const vec3& p) {
    ++probes;
    probe.from = p + vec3(0, 3, 0);
    probe.to = p - vec3(0, 5, 0);
    const engine::RayHit hit = world.intersect_ray(probe);
    return hit ? hit.point.y : 0.0f;  // no ground reads as the sea
  };
  std::shared_ptr<engine::Resource> seats = std::make_shared<engine::Resource>(districts().coded->resource());
  std::vector<float> benches;
  for (int k = 0; k < 100; ++k) benches.insert(benches.end(), {8.6f, 10.15f, -200.0f + 4.0f * k, -1.57f});
  seats->set("benches", benches);
  const city::town district(seats);
  auto* body = root.add<city::driver>(world);
  body->setup(district, car, height, hinge, nullptr);
  body->walking = true;
  body->running = state.range(0) != 0;
  body->set_position({0, 10, -140});
  body->set_yaw(-0.853f);  // the weave below swings the heading about 0 from here
  body->avatar->visible = true;
  double t = 0.0;
  constexpr double DT = 1.0 / 60.0;
  int64_t steps = 0;
  double metres = 0.0;
  for (auto _ : state) {
    t += DT;
    // Weave from pavement to pavement; back to the start near the street's end.
    const float turn = 0.3f * static_cast<float>(std::sin(t * 0.9));
    const vec3 before = body->global_position();
    body->step(DT, 1.0f, turn, false, false, true);
    const vec3 after = body->global_position();
    metres += glm::length(engine::vec2(after.x - before.x, after.z - before.z));
    if (std::fabs(after.z) > 170.0f) {
      body->set_position({0, 10, -140});
      t = 0.0;
      body->set_yaw(-0.853f);
    }
    ++steps;
  }
  const double count = static_cast<double>(std::max<int64_t>(1, steps));
  state.SetItemsProcessed(state.iterations());
  state.counters["probes_per_step"] = static_cast<double>(probes) / count;
  state.counters["metres_per_step"] = metres / count;
}
BENCHMARK(BM_WalkingStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
