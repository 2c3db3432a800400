// The map tab on the baked sample: the bridge's frame (a poll, a changed view reported to a
// recording page; target 0.1 ms), grouping 512 pins spread over the canvas at 900 and 400 m
// (target 0.1 ms), one step of the cross-fade and one step of the street under the close view (its
// actors filled, a 0.05 s frame in one slice).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/sample_world.h"
#include "engine/core/page_bridge.h"
#include "maps/map_tab.h"
#include "maps/vista.h"

namespace {

using engine::vec2;

constexpr vec2 CANVAS{1280.0f, 720.0f};

// A map-tab game laid out over a landscape canvas at `span` metres over the start point.
struct Tab {
  city_bench::World world{{"--arrival", "--map-tab"}};
  city::drive& game = *world.game;
  city::vista& map = *game.vista;
  engine::RecordingPageBridge page;

  explicit Tab(float span) {
    map.layout(CANVAS);
    map.move_to(vec2(city::drive::START.x, city::drive::START.z), span / CANVAS.x);
    if (map.tab) map.tab->window = &page;
  }
  // 512 pins on a 32 x 16 grid over the canvas, some in each other's reach.
  std::string pins() const {
    std::string list;
    for (int i = 0; i < 512; ++i) {
      const vec2 at = map.world(
          vec2(20.0f + 39.0f * static_cast<float>(i % 32), 20.0f + 42.0f * static_cast<float>(i / 32)));
      if (i > 0) list += ',';
      list += '[';
      list += std::to_string(at.x);
      list += ',';
      list += std::to_string(at.y);
      list += ',';
      list += std::to_string(i % 6);
      list += ']';
    }
    return "[\"points\",1,[" + list + "]]";
  }
};

void BM_BridgeFrame(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  Tab t(900.0f);
  if (!t.map.tab || t.map.sky == nullptr) {
    state.SkipWithError("no map tab");
    return;
  }
  city::map_tab& bridge = *t.map.tab;
  bridge.apply(t.pins());
  t.game.vista->sky->queue.clear();
  bridge.tick(0.05);
  bool east = false;
  for (auto _ : state) {
    east = !east;
    t.map.centre.x += east ? 1.0f : -1.0f;  // a changed view: reported
    bridge.tick(0.05);
    t.page.calls.clear();
  }
  state.counters["reports"] = bridge.reports;
}
BENCHMARK(BM_BridgeFrame)->Unit(benchmark::kMicrosecond);

// At `span` metres: below 680 m every pin is also looked up on the bridge decks.
void BM_GroupPins(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  Tab t(static_cast<float>(state.range(0)));
  if (!t.map.tab) {
    state.SkipWithError("no map tab");
    return;
  }
  city::map_tab& bridge = *t.map.tab;
  bridge.apply(t.pins());
  for (auto _ : state) {
    bridge.project();
    benchmark::DoNotOptimize(bridge.groups.data());
  }
  state.counters["groups"] = static_cast<double>(bridge.groups.size());
}
BENCHMARK(BM_GroupPins)->Arg(900)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_FadeStep(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  Tab t(250.0f);
  city::flight_blend& blend = t.map.blend;
  for (auto _ : state) {
    blend.detail = 0.5f;
    blend.tick(0.016, 250.0f, true);
    benchmark::DoNotOptimize(blend.detail);
  }
}
BENCHMARK(BM_FadeStep)->Unit(benchmark::kMicrosecond);

void BM_StreetStep(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  Tab t(250.0f);
  if (t.map.sky == nullptr) {
    state.SkipWithError("no aerial model");
    return;
  }
  while (t.game.stream_city(t.map.sky->target, engine::vec3(0.0f))) {
  }
  while (t.game.populate()) {
  }
  for (int i = 0; i < 10; ++i) t.map.step_street(0.05);
  for (auto _ : state) {
    t.map.step_street(0.05);
    benchmark::DoNotOptimize(t.game.road_time);
  }
  state.counters["actors"] = static_cast<double>(t.game.traffic.size() + t.game.pedestrians.size());
}
BENCHMARK(BM_StreetStep)->Unit(benchmark::kMicrosecond);

}  // namespace
