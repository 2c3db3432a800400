// One physics step of the side-street traffic at its fullest: three routes driven (a narrow one with
// a curb stop, a wide one with a curb stop where the second car may overtake, a turn route), six
// cars all within sight of the camera (so each is probed for ground height by a down ray, placed and
// its lamps switched), the player's car standing in a lane, and the step repeated so that the cars
// go round their loops, stop at the curb and merge out as in play.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/physics/character_body.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"
#include "engine/scene/standard_material.h"
#include "vehicles/actor_keys.h"
#include "vehicles/commute.h"
#include "vehicles/fastback.h"

namespace {

using engine::vec3;

// A straight route from `from` along +x, a point every 10 m.
void add_route(std::vector<vec3>& drives, vec3 from, float length, float route_class, float bay) {
  const int n = static_cast<int>(length / 10.0f) + 1;
  drives.emplace_back(static_cast<float>(n), route_class, bay);
  for (int i = 0; i < n; ++i) drives.push_back(from + vec3(10.0f * static_cast<float>(i), 0.0f, 0.0f));
}

void BM_SideStreetStep(benchmark::State& state) {
  engine::PhysicsWorld physics;
  engine::StaticBody ground(physics, "ground", 2);
  ground.add_box(vec3(600.0f, 1.0f, 400.0f), engine::Transform3D::translated(vec3(150.0f, 4.5f, 0.0f)));
  engine::CharacterBody player(physics, "player");
  player.transform.origin = vec3(120.0f, 5.0f, 66.1f);  // in the outer lane of the wide route
  std::vector<city::walker*> nobody;

  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f, 5.0f, 0.0f), 300.0f, 1.0f, 120.0f);
  add_route(drives, vec3(0.0f, 5.0f, 60.0f), 300.0f, 3.0f, 150.0f);
  add_route(drives, vec3(0.0f, 5.0f, -60.0f), 200.0f, 3.0f, -1.0f);

  engine::Node scene;
  std::vector<std::shared_ptr<engine::StandardMaterial>> lamps;
  city::commute traffic;
  traffic.world.vehicle = &player;
  traffic.world.pedestrians = &nobody;
  traffic.world.camera = vec3(150.0f, 40.0f, 0.0f);
  traffic.world.height_at = [&physics](const vec3& p) {
    engine::RayQuery q;
    q.from = p + vec3(0.0f, 3.0f, 0.0f);
    q.to = p - vec3(0.0f, 3.0f, 0.0f);
    q.mask = 2;
    const engine::RayHit hit = physics.intersect_ray(q);
    return hit.hit ? hit.point.y : 0.0f;
  };
  traffic.world.make_car = [&](int number) {
    engine::Node* car = scene.add<engine::Node>("car");
    car->set_meta(city::actor_keys::SERVICE, static_cast<int64_t>(city::fastback::service_of(number)));
    lamps.push_back(std::make_shared<engine::StandardMaterial>());
    car->set_meta(city::actor_keys::BRAKE_LIGHTS, std::static_pointer_cast<engine::Material>(lamps.back()));
    return car;
  };
  traffic.setup(drives);
  engine::Node focus;
  focus.transform.origin = vec3(100.0f, 5.0f, 0.0f);
  // A minute of driving first, so the loops are under way.
  constexpr double DT = 1.0 / 60.0;
  for (int i = 0; i < 3600; ++i) traffic.step(&focus, DT, 1.0f);
  for (auto _ : state) traffic.step(&focus, DT, 1.0f);
  benchmark::DoNotOptimize(traffic.rides.size());
  state.counters["cars"] = static_cast<double>(traffic.fleet.size());
}
BENCHMARK(BM_SideStreetStep)->Unit(benchmark::kMicrosecond);

}  // namespace
