// The player's vehicle against the traffic on one physics step: `contacts` with the nine ring
// vehicles and six side-street cars shown around the car at the start of the baked sample (data/ in
// the repository), on the headless backend. "close" puts every vehicle within 4.7 to 7 m of the car
// without touching it, so each passes the distance test and runs the axis tests; "spread" scatters
// them 20 to 120 m away, as traffic mostly is, so the distance test turns them away.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"
#include "vehicles/actor_keys.h"

namespace {

constexpr int SIDE_STREET_CARS = 6;

void contacts(benchmark::State& state, bool close) {
  const std::string data = CITY_SOURCE_DIR "/data";
  if (!std::filesystem::exists(data + "/district")) {
    state.SkipWithError("no baked sample in data/ (scripts/bake)");
    return;
  }
  engine::HeadlessBackend backend(1280, 720);
  engine::SceneTree tree;
  engine::MainLoop loop(backend, tree);
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;
  auto world = std::make_unique<city::drive>(city::drive_services{loop, physics, page, {}, data, false, {}});
  city::drive& game = *world;
  game.print = [](const std::string&) {};
  tree.set_current_scene(std::move(world));
  if (!game.started) {
    state.SkipWithError("the game did not start on the sample");
    return;
  }
  while (game.populate()) {
  }
  std::vector<engine::Node*> side;
  for (int i = 0; i < SIDE_STREET_CARS; ++i) side.push_back(game.add_child(game.coupe->traffic(game.town, i)));
  game.commute.fleet = side;
  // Around the car, each vehicle turned along a different heading, none touching it.
  const engine::vec3 at = game.vehicle->global_position();
  std::vector<engine::Node*> all = game.traffic;
  all.insert(all.end(), side.begin(), side.end());
  for (size_t i = 0; i < all.size(); ++i) {
    const float around = engine::TAU * static_cast<float>(i) / static_cast<float>(all.size());
    engine::Node* car = all[i];
    // Within the 6 m (the bus: 9.4 m) of the distance test.
    const float near = city::actor_keys::coach(*car) ? 7.0f : 5.2f + 0.5f * std::sin(3.0f * around);
    const float reach = close ? near : 20.0f + 7.0f * static_cast<float>(i);
    car->visible = true;
    car->transform.basis = engine::basis_from_euler(engine::vec3(0.0f, around, 0.0f));
    car->transform.origin = at + engine::vec3(std::sin(around), 0.0f, std::cos(around)) * reach;
  }
  game.speed = 8.0f;
  for (auto _ : state) {
    game.incidents.contacts(game, game.traffic, false);
    game.incidents.contacts(game, game.commute.fleet, false);
    benchmark::DoNotOptimize(game.speed);
  }
  if (game.incidents.severity != 0.0f || game.vehicle->global_position() != at) {
    state.SkipWithError("a vehicle touched the car: the figure is not of the plain test");
  }
  state.counters["vehicles"] = static_cast<double>(all.size());
  tree.set_current_scene(nullptr);
}

void BM_ContactsClose(benchmark::State& state) { contacts(state, true); }
void BM_ContactsSpread(benchmark::State& state) { contacts(state, false); }

BENCHMARK(BM_ContactsClose)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ContactsSpread)->Unit(benchmark::kNanosecond);

}  // namespace
