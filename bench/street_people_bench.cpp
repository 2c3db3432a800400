// One ambient step of the nine street pedestrians: the main object on a small district whose
// traffic path runs past the start point on flat ground, the camera at the start so that the
// pedestrians near it are full figures (dodge tests, activities, poses) and the rest far proxies,
// with the nine main-road vehicles in the list of cars.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/data/resource.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"
#include "engine/scene/scene_tree.h"

namespace {

using engine::vec3;

std::string district_folder() {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("street_people_bench." + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  engine::Resource district;
  const vec3 start = city::drive::START;
  // A straight 600 m path through the start, 1 m up, the pavements 7.45 m and 11.47 m beside it.
  district.set("path", std::vector<vec3>{start + vec3(-300.0f, 1.0f, -40.0f), start + vec3(300.0f, 1.0f, 40.0f)});
  engine::save_resource(district, dir + "/district");
  return dir;
}

void BM_PedestrianStep(benchmark::State& state) {
  const std::string folder = district_folder();
  engine::HeadlessBackend backend(1280, 720);
  engine::SceneTree tree;
  engine::MainLoop loop(backend, tree);
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;
  auto world = std::make_unique<city::drive>(city::drive_services{loop, physics, page, {}, folder, false, {}});
  city::drive* game = world.get();
  game->print = [](const std::string&) {};
  tree.set_current_scene(std::move(world));
  auto ground = std::make_unique<engine::StaticBody>(physics, "ground", city::drive::GROUND_MASK);
  ground->transform.origin = city::drive::START;
  ground->add_box(vec3(800.0f, 2.0f, 800.0f));
  game->add_child(std::move(ground));
  while (game->populate()) {
  }
  if (game->pedestrians.size() != static_cast<size_t>(city::street_people::COUNT)) {
    state.SkipWithError("the pedestrians were not made");
    return;
  }
  game->camera->set_position(city::drive::START + vec3(0.0f, 3.0f, 0.0f));
  for (engine::Node* car : game->traffic) car->visible = true;
  const double dt = 1.0 / 60.0;
  for (int i = 0; i < 120; ++i) game->people.tick(*game, dt, game->traffic);  // settled on the pavements
  for (auto _ : state) game->people.tick(*game, dt, game->traffic);
  state.SetItemsProcessed(state.iterations() * city::street_people::COUNT);
  int near = 0;
  for (const city::walker* figure : game->pedestrians) near += figure->rig != nullptr && figure->rig->visible ? 1 : 0;
  state.counters["full_figures"] = near;
  tree.set_current_scene(nullptr);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PedestrianStep)->Unit(benchmark::kMicrosecond);

}  // namespace
