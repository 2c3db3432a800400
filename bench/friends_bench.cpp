// The friends room client: one frame of the client with 46 friends in the room and 12 of them
// drawn (the pose line, the drawing rule, easing, posing), and applying one 46-person snapshot
// (parsing, checking and completing every record, the figures' bookkeeping); one physics step of
// the passenger frame (buttons, speed line, camera, minimap; the traffic it steps is the traffic
// benchmarks') with the frame of the car carrying him, and one frame of a home visit (the partner's
// figure eased and posed, the loft's buttons); one physics step of a running sprint and drift; and
// one physics step of a group trip's driver (the stop's distance and standstill, the status line,
// now and then a route request), within 0.1 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/sample_world.h"
#include "core/drive.h"
#include "engine/data/resource.h"
#include "engine/physics/static_body.h"

namespace {

using engine::Json;
using engine::vec3;

std::string district_folder() {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("friends_bench." + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  engine::Resource district;
  const vec3 start = city::drive::START;
  district.set("path", std::vector<vec3>{start + vec3(-300.0f, 1.0f, -40.0f), start + vec3(300.0f, 1.0f, 40.0f)});
  engine::save_resource(district, dir + "/district");
  return dir;
}

// 46 friends: walkers, cars and motorcycles in turn, spread around the start, the first 12 near.
std::string snapshot(int moved) {
  Json people = Json::array();
  for (int i = 1; i <= 46; ++i) {
    const bool car = i % 3 != 0;
    const bool bike = i % 3 == 2;
    const double east = (i <= 12 ? 4.0 * i : 30.0 * i) + 0.1 * moved;
    people.push_back(Json{{"id", i},          {"east", east},         {"south", -2.75 + i % 5}, {"angle", 0.1 * i},
                          {"car", car},       {"speed", car ? 8.0 : 1.4}, {"name", "Друг " + std::to_string(i)},
                          {"tint", i % 6},    {"kit", 17715 + 19683 * (i % 5) + i % 3},
                          {"details", bike ? 963 : car ? 960 : 972}, {"riding", false}, {"music", i % 4 == 0}});
  }
  return engine::json_write(Json{{"op", "state"}, {"people", people}, {"venue", {{"status", ""}, {"metres", 0}}}});
}

// The main object on the small district, with a ground under the start and the room joined.
struct world {
  std::string folder = district_folder();
  city_bench::World sample{{}, folder};
  city::drive* game = sample.game;
  world() {
    auto ground = std::make_unique<engine::StaticBody>(sample.physics, "ground", city::drive::GROUND_MASK);
    ground->transform.origin = city::drive::START;
    ground->add_box(vec3(800.0f, 2.0f, 800.0f));
    game->add_child(std::move(ground));
    game->party.command = [](const std::string&) {};
    game->party.action("join");
  }
  ~world() {
    sample.tree.set_current_scene(nullptr);
    std::filesystem::remove_all(folder);
  }
};

void BM_ClientFrame(benchmark::State& state) {
  world w;
  city::party& room = w.game->party;
  room.receive(snapshot(0));
  const double dt = 1.0 / 60.0;
  for (int i = 0; i < 30; ++i) room.tick(dt);  // the figures made
  int frame = 0;
  for (auto _ : state) {
    // A snapshot comes every 12th frame (0.2 s), keeping the room alive; its cost is the other
    // benchmark's.
    if (++frame % 12 == 0) {
      state.PauseTiming();
      room.receive(snapshot(frame % 2));
      state.ResumeTiming();
    }
    room.tick(dt);
  }
  state.counters["figures"] = static_cast<double>(room.actors.size());
  state.counters["peers"] = static_cast<double>(room.peers.size());
}
BENCHMARK(BM_ClientFrame)->Unit(benchmark::kMicrosecond);

void BM_ApplySnapshot(benchmark::State& state) {
  world w;
  city::party& room = w.game->party;
  const std::string lines[2] = {snapshot(0), snapshot(1)};
  room.receive(lines[0]);
  for (int i = 0; i < 30; ++i) room.tick(1.0 / 60.0);
  size_t k = 0;
  for (auto _ : state) room.receive(lines[++k % 2]);
  state.counters["figures"] = static_cast<double>(room.actors.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * lines[0].size()));
}
BENCHMARK(BM_ApplySnapshot)->Unit(benchmark::kMicrosecond);

// A friend driving past the start at 8 m/s, and the room's ride or visit fields.
std::string ride_snapshot(double east, const Json& extra) {
  Json line = extra;
  line["op"] = "state";
  line["people"] = Json::array({Json{{"id", 7},       {"east", east},  {"south", -2.75}, {"angle", 1.3},
                                     {"car", true},   {"speed", 8.0},  {"name", "Друг"}, {"tint", 2},
                                     {"kit", 17715},  {"details", 960}, {"riding", false}, {"music", true}}});
  return engine::json_write(line);
}

void BM_PassengerStep(benchmark::State& state) {
  world w;
  city::drive& g = *w.game;
  city::party& room = g.party;
  g.stand_on_foot(city::drive::START + vec3(3.0f, 1.0f, 0.0f), 0.0f);
  room.receive(ride_snapshot(4.0, Json{{"driver", 7}}));
  const double dt = 1.0 / 60.0;
  for (int i = 0; i < 30; ++i) room.tick(dt);  // the carrying car made with the seats
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 12 == 0) {
      state.PauseTiming();
      room.receive(ride_snapshot(4.0 + 0.1 * (frame % 240), Json{{"driver", 7}}));
      state.ResumeTiming();
    }
    room.tick(dt);
    room.passenger_frame(dt);
  }
  state.counters["riding"] = room.driver != 0 ? 1.0 : 0.0;
}
BENCHMARK(BM_PassengerStep)->Unit(benchmark::kMicrosecond);

void BM_VisitFrame(benchmark::State& state) {
  world w;
  city::party& room = w.game->party;
  const Json home{{"home", {{"peer", 7}, {"host", true}, {"active", true}, {"decor", 7}, {"design", 4}}}};
  room.receive(ride_snapshot(4.0, home));
  const double dt = 1.0 / 60.0;
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 12 == 0) {
      // The partner walks about the loft.
      state.PauseTiming();
      Json moved = home;
      moved["home"]["inside"] = Json::array({std::sin(0.01 * frame), std::cos(0.01 * frame), 0.3, 0.0});
      room.receive(ride_snapshot(4.0, moved));
      state.ResumeTiming();
    }
    room.tick(dt);
  }
  state.counters["inside"] = room.visit.joined ? 1.0 : 0.0;
}
BENCHMARK(BM_VisitFrame)->Unit(benchmark::kMicrosecond);

// One physics step of a running race: the sprint's gate, status line and beacon, or the drift's
// score and status line (the countdown that started it is outside the loop).
void BM_RaceStep(benchmark::State& state, const char* kind) {
  world w;
  city::drive& g = *w.game;
  city::party& room = g.party;
  room.receive(ride_snapshot(40.0, Json::object()));
  room.action(kind);
  room.receive(engine::json_write(Json{{"op", "countdown"}, {"id", 3}, {"lane", 0}, {"kind", kind}, {"delay", 0}}));
  g.drift = 5.0f;
  g.speed = 12.0f;
  const double dt = 1.0 / 60.0;
  for (auto _ : state) room.race.tick(room, dt);
  state.counters["active"] = room.race.active ? 1.0 : 0.0;
}
BENCHMARK_CAPTURE(BM_RaceStep, sprint, "race")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_RaceStep, drift, "drift")->Unit(benchmark::kMicrosecond);

void BM_TripStep(benchmark::State& state) {
  world w;
  city::drive& g = *w.game;
  city::party& room = g.party;
  room.receive(ride_snapshot(4.0, Json{{"crew", {7}}}));
  city::concert& tour = room.tour;
  const double dt = 1.0 / 60.0;
  int step = 0;
  for (auto _ : state) {
    // The combined trip at its first stop: rolling past it, then standing out its pause; a
    // second of every four away from it, asking for a route every 2 s.
    if (tour.phase != 1 || tour.route != 1) {
      tour.stop(room);
      tour.route = 1;
      tour.phase = 1;
      tour.festival = true;
      tour.riders = {7};
    }
    const int second = (++step / 60) % 4;
    g.radar->here = city::concert::ROUTES[1][0] + engine::vec2(second == 3 ? 40.0f : 3.0f, 0.0f);
    g.speed = second == 0 ? 2.0f : 0.0f;
    tour.tick(room, dt);
  }
  state.counters["phase"] = tour.phase;
}
BENCHMARK(BM_TripStep)->Unit(benchmark::kMicrosecond);

}  // namespace
