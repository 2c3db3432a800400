// The music stage: one frame of the stage while its host's show plays (the show clock, the screen's
// parameters, the near test), and one update of its three performers in a live show with a gesture
// to answer (the DJ's reaches and both dancers' gestures, headings and poses).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/sample_world.h"
#include "characters/walker.h"
#include "core/drive.h"
#include "engine/data/resource.h"
#include "engine/scene/camera.h"
#include "friends/party.h"

namespace {

using city::bandstand;
using engine::vec3;

std::string district_folder() {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("stage_bench." + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  engine::Resource district;
  const vec3 start = city::drive::START;
  district.set("path",
               std::vector<vec3>{start + vec3(-300.0f, 1.0f, -40.0f), start + vec3(300.0f, 1.0f, 40.0f)});
  engine::save_resource(district, dir + "/district");
  return dir;
}

// The player hosting a show from the dance floor, the camera behind him.
struct world {
  std::string folder = district_folder();
  city_bench::World sample{{}, folder};
  city::drive* game = sample.game;
  world() {
    city::drive& g = *game;
    g.party.command = [](const std::string&) {};
    g.party.action("join");
    g.party.receive(R"({"op":"state","people":[]})");
    const vec3 floor = bandstand::frame() * vec3(0.0f, 0.0f, 3.0f);
    g.stand_on_foot(floor, 0.0f);
    g.person->set_position(floor);
    g.person->air = 0.0f;
    g.party.stage.action(*g.handset, "host");
    g.party.stage.stamp(40000.0);
    g.camera->set_global_transform(
        engine::Transform3D::translated(bandstand::frame() * vec3(0.0f, 1.7f, 7.0f)));
    g.camera->look_at(bandstand::frame().origin + vec3(0.0f, 1.5f, 0.0f));
  }
  ~world() {
    sample.tree.set_current_scene(nullptr);
    std::filesystem::remove_all(folder);
  }
};

void BM_StageFrame(benchmark::State& state) {
  world w;
  city::party& room = w.game->party;
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 8 == 0) room.stage.stamp(40000.0 + frame * 16.7);  // the host's stamps keep it live
    room.stage.update(room);
    benchmark::DoNotOptimize(room.stage.cursor);
  }
  state.counters["playing"] = room.stage.playing ? 1.0 : 0.0;
}
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);

void BM_PerformersUpdate(benchmark::State& state) {
  world w;
  city::drive& g = *w.game;
  city::stage_company& company = g.party.stage.company;
  for (int i = 0; i < 4; ++i) company.tick(g, 1.0 / 60.0);  // all three hired
  g.person->avatar->act(4);
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 8 == 0) {
      state.PauseTiming();
      g.party.stage.stamp(40000.0 + frame * 16.7);
      g.party.stage.update(g.party);
      if (g.person->avatar->gesture == 0) g.person->avatar->act(4);
      state.ResumeTiming();
    }
    company.tick(g, 0.04);  // every tick is an update at 30 a second
  }
  state.counters["performers"] = static_cast<double>(company.actors.size());
  state.counters["updates"] = static_cast<double>(company.updates);
  state.counters["live"] = company.live ? 1.0 : 0.0;
}
BENCHMARK(BM_PerformersUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
