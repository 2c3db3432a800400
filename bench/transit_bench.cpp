// One bus step at its stop: the ring's question to the bus stop controller (how far the bus may go,
// the door timeline, the merge test against the eight other ring vehicles and the player's car)
// followed by the rider's step (the way-free test, the walk between pavement and bus, placement and
// turning). The stop is rerun from arrival whenever the bus has been cleared to leave, so every part
// of the timeline is measured in its share.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "characters/walker.h"
#include "engine/physics/character_body.h"
#include "engine/physics/physics_world.h"
#include "vehicles/actor_keys.h"
#include "vehicles/boulevard.h"
#include "vehicles/transit.h"

namespace {

using engine::vec3;

void BM_BusStep(benchmark::State& state) {
  engine::PhysicsWorld physics;
  engine::CharacterBody player(physics, "player");
  engine::CharacterBody person(physics, "person");
  player.transform.origin = vec3(420.0f, 5.0f, 0.0f);  // in the lane beside the bay, 12 m behind
  person.transform.origin = vec3(430.0f, 5.0f, -10.0f);
  std::vector<city::walker*> nobody;
  std::vector<engine::Node*> no_fleet;

  city::boulevard ring;
  ring.world.vehicle = &player;
  ring.world.pedestrians = &nobody;
  ring.world.fleet = &no_fleet;
  engine::Curve3D path(city::boulevard::SPACING);
  for (int k = 0; k <= 190; ++k) path.add_point(vec3(10.0f * static_cast<float>(k), 5.0f, 0.0f));
  ring.lay_out(path, {}, {}, {}, nullptr);

  std::vector<std::unique_ptr<engine::Node>> owned;
  std::vector<engine::Node*> cars;
  for (int i = 0; i < city::boulevard::COUNT; ++i) {
    auto car = std::make_unique<engine::Node>("car");
    if (i == 3) {
      car->set_meta(city::actor_keys::COACH, true);
      engine::Node* rear = car->add_child(std::make_unique<engine::Node>("leaf"));
      engine::Node* front = car->add_child(std::make_unique<engine::Node>("leaf"));
      car->set_meta(city::actor_keys::LEAVES, std::vector<engine::Node*>{rear, front});
    }
    ring.add_car(car.get(), i, city::boulevard::COUNT);
    cars.push_back(car.get());
    owned.push_back(std::move(car));
  }
  for (size_t i = 0; i < cars.size(); ++i) ring.offsets[i] = 500.0f + 70.0f * static_cast<float>(i);
  city::transit& bus = ring.transit;
  engine::Node* coach = cars[3];
  coach->transform.origin = city::transit::lane(path, city::transit::PICKUP);
  coach->transform.basis = engine::mat3(vec3(0.0f, 0.0f, 1.0f), vec3(0.0f, 1.0f, 0.0f), vec3(-1.0f, 0.0f, 0.0f));
  ring.offsets[3] = city::transit::PICKUP;
  ring.speeds[3] = 0.0f;

  city::walker figure("rider");
  city::street_people::Pedestrian rider;
  rider.margin = 7.45f;
  city::transit::surroundings world;
  world.path = &path;
  world.vehicle = &player;
  world.person = &person;
  world.walking = true;
  world.camera = vec3(-2000.0f, 10.0f, 0.0f);

  constexpr float DT = 1.0f / 60.0f;
  for (auto _ : state) {
    if (bus.departing) {
      // Back to the start: the bus arrives again with the rider waiting on the pavement.
      bus.berth = 0.0f;
      bus.departing = false;
      bus.aboard = false;
      rider.at = city::transit::PICKUP;
    }
    const float gap = bus.allowance(ring, cars, city::transit::PICKUP, 0.0f, &player, DT);
    const bool placed = bus.ride(world, figure, rider, DT);
    benchmark::DoNotOptimize(gap);
    benchmark::DoNotOptimize(placed);
  }
  benchmark::DoNotOptimize(figure.transform.origin);
}
BENCHMARK(BM_BusStep)->Unit(benchmark::kNanosecond);

}  // namespace
