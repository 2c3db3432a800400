// The phone's map page on the baked sample (data/ or CITY_STREAM_DATA), headless, laid out for a
// 540 x 1170 phone screen: one redraw of the near view around the start with the relief picture's
// region, the host's 512 marks (most of them within the area) and 46 friends of the room on foot
// around the player, recorded with the default font's measuring (target 1 ms; the page is redrawn
// only when something asks for it, never every frame).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/crowded_room.h"
#include "bench/sample_world.h"

namespace {

void BM_MapPageRedraw(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  city::handset& phone = *game.handset;
  phone.layout(engine::vec2(540.0f, 1170.0f));
  game.speed = 0.0f;
  city_bench::crowd_room(game);
  phone.open();
  phone.open_page(city::handset::MAP);
  phone.update(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(phone.update(true));
  }
  state.counters["marks"] = static_cast<double>(game.radar->marks.size());
  state.counters["commands"] = static_cast<double>(phone.commands().size());
}
BENCHMARK(BM_MapPageRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
