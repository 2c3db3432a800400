// One physics step of the main-road ring with its nine vehicles: on a straight 1880 m path with
// six signalled junctions, every vehicle within sight of the camera (so each is also probed for
// ground height by a down ray, lit and turned), and the step repeated on a running clock so that
// lights change and queues form and clear as in play.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/physics/character_body.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"
#include "engine/scene/standard_material.h"
#include "vehicles/actor_keys.h"
#include "vehicles/boulevard.h"

namespace {

using engine::vec3;

void BM_RingStep(benchmark::State& state) {
  engine::PhysicsWorld physics;
  // Flat ground under the whole ring, 1 m below the path, for the return lane's height probes.
  engine::StaticBody ground(physics, "ground", 2);
  ground.add_box(vec3(2200.0f, 1.0f, 60.0f), engine::Transform3D::translated(vec3(940.0f, 4.5f, 0.0f)));
  engine::CharacterBody player(physics, "player");
  player.transform.origin = vec3(-500.0f, 0.0f, -500.0f);
  std::vector<city::walker*> nobody;
  std::vector<engine::Node*> no_fleet;

  city::boulevard ring;
  ring.world.vehicle = &player;
  ring.world.pedestrians = &nobody;
  ring.world.fleet = &no_fleet;
  ring.world.physics = &physics;
  ring.world.height_at = [&physics](const vec3& p) {
    engine::RayQuery q;
    q.from = p + vec3(0.0f, 3.0f, 0.0f);
    q.to = p - vec3(0.0f, 3.0f, 0.0f);
    q.mask = 2;
    const engine::RayHit hit = physics.intersect_ray(q);
    return hit.hit ? hit.point.y : 0.0f;
  };
  engine::Curve3D path(city::boulevard::SPACING);
  for (int k = 0; k <= 380; ++k) path.add_point(vec3(1880.0f * static_cast<float>(k) / 380.0f, 5.0f, 0.0f));
  std::vector<vec3> junctions;
  for (float x : {270.0f, 520.0f, 770.0f, 1020.0f, 1190.0f, 1432.0f}) {
    junctions.push_back(vec3(x, 5.0f, 0.0f));
    junctions.push_back(vec3(0.0f, 0.0f, 1.0f));
  }
  ring.lay_out(path, city::Records<city::JunctionPair>(std::span<const vec3>(junctions)), {}, {}, nullptr);

  std::vector<std::unique_ptr<engine::Node>> owned;
  std::vector<engine::Node*> cars;
  std::vector<std::shared_ptr<engine::StandardMaterial>> lamps;
  for (int i = 0; i < city::boulevard::COUNT; ++i) {
    auto car = std::make_unique<engine::Node>("car");
    if (i == 3) car->set_meta(city::actor_keys::COACH, true);
    lamps.push_back(std::make_shared<engine::StandardMaterial>());
    car->set_meta(city::actor_keys::BRAKE_LIGHTS, std::static_pointer_cast<engine::Material>(lamps.back()));
    ring.add_car(car.get(), i, city::boulevard::COUNT);
    cars.push_back(car.get());
    owned.push_back(std::move(car));
  }
  const vec3 camera(940.0f, 30.0f, 0.0f);  // within sight of the whole first half
  double clock = 0.0;
  constexpr double DT = 1.0 / 60.0;
  for (auto _ : state) {
    ring.update(clock, DT, cars, &player, camera, 1.0f);
    clock += DT;
  }
  benchmark::DoNotOptimize(ring.offsets.data());
  state.counters["vehicles"] = static_cast<double>(cars.size());
}
BENCHMARK(BM_RingStep)->Unit(benchmark::kMicrosecond);

}  // namespace
