// Speed of the physics queries the game leans on most: the ground probe (a down ray against a large
// concave district collider) and one move-and-slide step of the vehicle among walls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/physics/character_body.h"
#include "engine/physics/collision_mesh.h"
#include "engine/physics/static_body.h"

namespace {

using engine::vec3;

// Rolling terrain of 400 x 250 quads (200,000 triangles) over 1000 x 1000 m.
engine::TriangleShape terrain() {
  constexpr int NX = 400, NZ = 250;
  constexpr float SIZE = 1000.0f;
  auto height = [](float x, float z) {
    return 3.0f * std::sin(x * 0.013f) * std::cos(z * 0.021f) + 0.4f * std::sin(x * 0.31f + z * 0.17f);
  };
  engine::TriangleShape s;
  s.backface_collision = true;
  s.faces.reserve(static_cast<size_t>(NX) * NZ * 6);
  for (int i = 0; i < NX; ++i) {
    for (int j = 0; j < NZ; ++j) {
      const float x0 = -SIZE / 2 + SIZE * i / NX, x1 = -SIZE / 2 + SIZE * (i + 1) / NX;
      const float z0 = -SIZE / 2 + SIZE * j / NZ, z1 = -SIZE / 2 + SIZE * (j + 1) / NZ;
      const vec3 a(x0, height(x0, z0), z0), b(x0, height(x0, z1), z1), c(x1, height(x1, z1), z1),
          d(x1, height(x1, z0), z0);
      s.faces.insert(s.faces.end(), {a, b, c, a, c, d});
    }
  }
  return s;
}

uint32_t next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

void BM_GroundProbe200kTriangles(benchmark::State& state) {
  engine::PhysicsWorld world;
  engine::Node root;
  auto* ground = root.add<engine::StaticBody>(world, "ground", 2u);
  ground->add_triangles(terrain());
  uint32_t seed = 12345;
  int64_t hits = 0;
  for (auto _ : state) {
    const float x = static_cast<float>(next(seed) % 99000u) / 100.0f - 495.0f;
    const float z = static_cast<float>(next(seed) % 99000u) / 100.0f - 495.0f;
    const engine::RayHit hit = world.intersect_ray({{x, 650, z}, {x, -5, z}, 2u, true, {}});
    hits += hit.hit ? 1 : 0;
    benchmark::DoNotOptimize(hit.point);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] =
      static_cast<double>(hits) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_GroundProbe200kTriangles);

// Making one hull piece of 768 triangles (a strip of road) ready for the world, and adding it to a
// body afterwards: the first is the sliced work of a quarter's decode, the second its assembly step.
engine::TriangleShape road_piece() {
  engine::TriangleShape s;
  s.backface_collision = true;
  for (int i = 0; i < 128; ++i) {
    for (int lane = 0; lane < 3; ++lane) {
      const float x0 = 2.0f * static_cast<float>(lane), x1 = x0 + 2.0f;
      const float z0 = 3.0f * static_cast<float>(i), z1 = z0 + 3.0f;
      const vec3 a(x0, 0.1f * std::sin(z0), z0), b(x1, 0.1f * std::sin(z0), z0), c(x0, 0.1f * std::sin(z1), z1),
          d(x1, 0.1f * std::sin(z1), z1);
      s.faces.insert(s.faces.end(), {a, c, b, b, c, d});
    }
  }
  return s;
}

void BM_PrepareHullPiece768(benchmark::State& state) {
  const engine::TriangleShape piece = road_piece();
  for (auto _ : state) benchmark::DoNotOptimize(engine::CollisionMesh::build(piece));
  state.counters["triangles"] = static_cast<double>(piece.faces.size() / 3);
}
BENCHMARK(BM_PrepareHullPiece768)->Unit(benchmark::kMicrosecond);

void BM_AddPreparedPieceToBody(benchmark::State& state) {
  const engine::CollisionMeshRef piece = engine::CollisionMesh::build(road_piece());
  engine::PhysicsWorld world;
  engine::Node root;
  for (auto _ : state) {
    auto* body = root.add<engine::StaticBody>(world, "road", 2u);
    body->add_mesh(piece);
    state.PauseTiming();
    root.remove_child(body);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddPreparedPieceToBody)->Unit(benchmark::kMicrosecond);

void BM_VehicleMoveAndSlide(benchmark::State& state) {
  engine::PhysicsWorld world;
  engine::Node root;
  // A walled 60 m square with a grid of posts and crates inside, as a street block might have.
  auto* walls = root.add<engine::StaticBody>(world, "walls", 1u);
  walls->add_box({62, 3, 1}, engine::Transform3D::translated({0, 1.5f, 30.5f}));
  walls->add_box({62, 3, 1}, engine::Transform3D::translated({0, 1.5f, -30.5f}));
  walls->add_box({1, 3, 62}, engine::Transform3D::translated({30.5f, 1.5f, 0}));
  walls->add_box({1, 3, 62}, engine::Transform3D::translated({-30.5f, 1.5f, 0}));
  auto* props = root.add<engine::StaticBody>(world, "props", 1u);
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) {
      if (i == 0 && j == 0) continue;
      if ((i + j) % 2 == 0) {
        props->add_cylinder(0.055f, 3.9f, engine::Transform3D::translated({i * 10.0f, 1.95f, j * 10.0f}));
      } else {
        props->add_box({2, 1.5f, 4.5f}, engine::Transform3D::translated({i * 10.0f, 0.75f, j * 10.0f}));
      }
    }
  }
  auto* ground = root.add<engine::StaticBody>(world, "ground", 2u);  // not on the car's mask
  ground->add_box({200, 1, 200}, engine::Transform3D::translated({0, -0.5f, 0}));

  auto* car = root.add<engine::CharacterBody>(world, "vehicle", 4u, 17u);
  car->set_box({1.97f, 1.52f, 4.52f}, {0, 0.8f, 0});
  float heading = 0.3f;
  int64_t contacts = 0;
  for (auto _ : state) {
    heading += 0.012f;  // a 19 m circle through the props, now and then along a wall
    car->transform.basis = glm::mat3_cast(engine::quat(vec3(0, heading, 0)));
    car->velocity = vec3(std::sin(heading), 0, std::cos(heading)) * 14.0f;
    contacts += car->move_and_slide(1.0 / 60.0) ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["contact_share"] =
      static_cast<double>(contacts) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_VehicleMoveAndSlide);

}  // namespace
