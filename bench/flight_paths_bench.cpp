// The aerial traffic: one `tick` with full batches (96 route cars, 64 walkers; target 0.1 ms), the
// same with the live map tab's lane alignment at street detail 1 (every vehicle within 165 m laid
// on the lane surfaces), and `select` and `index_lanes` after a move: the selection over the baked
// sample's paths.bin tiles around the arrival centre (CITY_VLAD_DATA overrides the folder), the lane
// index over a 100 m street grid of class 2 rows; and a tick of the live map tab on the baked sample
// with its street actors mirrored and aligned.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/sample_world.h"
#include "maps/flight_paths.h"
#include "maps/vista.h"
#include "maps/skyline.h"

namespace {

using engine::vec2;

void put16(std::vector<uint8_t>& b, int v) {
  const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  b.push_back(static_cast<uint8_t>(u & 0xff));
  b.push_back(static_cast<uint8_t>(u >> 8));
}

void route(std::vector<uint8_t>& b, int kind, uint32_t key, vec2 from, vec2 step, int points) {
  put16(b, kind);
  put16(b, points);
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(key >> (8 * k)));
  for (int i = 0; i < points; ++i) {
    put16(b, static_cast<int>(from.x + step.x * static_cast<float>(i)));
    put16(b, static_cast<int>(from.y + step.y * static_cast<float>(i)));
  }
}

// A bare aerial model with 16 car routes of 800 m and 16 walker routes of 450 m through the centre,
// more than the batches hold, and a 100 m grid of lane rows around it.
struct Traffic {
  city::skyline sky;
  engine::ShaderMaterial ground{"flight_ground"};
  explicit Traffic(bool live) {
    sky.map_layers = sky.add_child(std::make_unique<engine::Node>("map_layers"));
    city::flight_paths& p = sky.paths;
    p.setup(sky, ground);
    p.live = live;
    std::vector<uint8_t> packet;
    for (uint32_t k = 0; k < 16; ++k) {
      const float z = -150.0f + 20.0f * static_cast<float>(k);
      route(packet, 1 + static_cast<int>(k % 3), 1000 + k, vec2(-400, z), vec2(50, 0), 17);
      route(packet, 0, 2000 + k, vec2(-225, z + 8.0f), vec2(25, 0), 19);
    }
    p.packets[city::skyline::tile_at(vec2(0.0f))] = packet;
    for (int id : {city::skyline::tile_at(vec2(0.0f)), city::skyline::tile_at(vec2(0.0f, -500.0f))}) {
      std::vector<float>& rows = sky.lane_data[id];
      const vec2 corner = city::skyline::middle(id) - vec2(400.0f);
      for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
          const vec2 a = corner + 100.0f * vec2(static_cast<float>(i), static_cast<float>(j));
          rows.insert(rows.end(), {a.x, a.y, a.x + 100.0f, a.y, 2.0f, a.x, a.y, a.x, a.y + 100.0f, 2.0f});
        }
      }
    }
  }
};

void BM_TrafficTick(benchmark::State& state) {
  const bool live = state.range(0) != 0;
  Traffic t(live);
  city::flight_paths& p = t.sky.paths;
  const float detail = live ? 1.0f : 0.0f;
  p.tick(t.sky, vec2(0.0f), 900.0f, 0.016, detail);
  for (auto _ : state) {
    p.tick(t.sky, vec2(0.0f), 900.0f, 0.016, detail);
    benchmark::DoNotOptimize(p.cars->buffer().data());
  }
  state.counters["cars"] = p.tally.cars;
  state.counters["walkers"] = p.tally.walkers;
}
BENCHMARK(BM_TrafficTick)->Arg(0)->Arg(1)->ArgName("live")->Unit(benchmark::kMicrosecond);

void BM_IndexLanesAfterMove(benchmark::State& state) {
  Traffic t(true);
  city::flight_paths& p = t.sky.paths;
  bool east = false;
  for (auto _ : state) {
    east = !east;
    p.index_lanes(t.sky, vec2(east ? 70.0f : 0.0f, 0.0f));
    benchmark::DoNotOptimize(p.lanes.size());
  }
  state.counters["cells"] = static_cast<double>(p.lanes.size());
}
BENCHMARK(BM_IndexLanesAfterMove)->Unit(benchmark::kMicrosecond);

std::string paths_file() {
  const char* env = std::getenv("CITY_VLAD_DATA");
  const std::string dir = env && *env ? std::string(env) : std::string(CITY_SOURCE_DIR) + "/data";
  const std::string path = dir + "/" + city::skyline::PATHS_FILE;
  return std::filesystem::exists(path) ? path : std::string();
}

void BM_SelectAfterMove(benchmark::State& state) {
  const std::string path = paths_file();
  if (path.empty()) {
    state.SkipWithError("no baked sample");
    return;
  }
  Traffic t(false);
  city::flight_paths& p = t.sky.paths;
  p.packets.clear();
  p.open(path);
  int slot = 0;
  for (int id = 0; id < city::skyline::TILES && slot < city::skyline::CAPACITY; ++id) {
    if (glm::length(city::skyline::middle(id)) < city::skyline::DISTANCE) p.load_cell(id, slot++);
  }
  bool east = false;
  for (auto _ : state) {
    east = !east;
    p.select(t.sky, vec2(east ? 100.0f : 0.0f, 0.0f), 702.0f);
    benchmark::DoNotOptimize(p.routes.size());
  }
  state.counters["tiles"] = static_cast<double>(p.packets.size());
  state.counters["routes"] = static_cast<double>(p.routes.size());
}
BENCHMARK(BM_SelectAfterMove)->Unit(benchmark::kMicrosecond);

// The live map tab on the baked sample: every street actor filled and shown, mirrored
// onto the aerial roads (walkers first, the bus in its own batch) and laid on the lane surfaces at
// the street detail 1, then the route traffic in the slots left.
void BM_LiveMapTabTick(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world({"--arrival", "--map-tab", "--live-city"});
  city::drive& game = *world.game;
  if (game.vista->sky == nullptr) {
    state.SkipWithError("no aerial model");
    return;
  }
  while (game.populate()) {
  }
  for (const std::vector<engine::Node*>* list : {&game.traffic, &game.commute.fleet}) {
    for (engine::Node* actor : *list) {
      if (actor != nullptr) actor->visible = true;
    }
  }
  for (auto* walker : game.pedestrians) {
    if (walker != nullptr) walker->visible = true;
  }
  city::skyline& sky = *game.vista->sky;
  city::flight_paths& p = sky.paths;
  // The view centre among the actors, wherever the street filled them.
  vec2 centre(0.0f);
  for (auto* walker : game.pedestrians) centre += vec2(walker->global_position().x, walker->global_position().z);
  centre /= std::max<float>(1.0f, static_cast<float>(game.pedestrians.size()));
  p.tick(sky, centre, 400.0f, 0.016, 1.0f);
  for (auto _ : state) {
    p.tick(sky, centre, 400.0f, 0.016, 1.0f);
    benchmark::DoNotOptimize(p.cars->buffer().data());
  }
  state.counters["cars"] = p.tally.cars;
  state.counters["walkers"] = p.tally.walkers;
  state.counters["street_actors"] =
      static_cast<double>(game.traffic.size() + game.commute.fleet.size() + game.pedestrians.size());
}
BENCHMARK(BM_LiveMapTabTick)->Unit(benchmark::kMicrosecond);

}  // namespace
