// The phone's map page on the baked sample (data/ or CITY_STREAM_DATA), headless, laid out for a
// 540 x 1170 phone screen: one redraw of the near view around the start with the relief picture's
// region, the host's 512 marks (most of them within the area) and 46 friends of the room on foot
// around the player, recorded with the default font's measuring (target 1 ms; the page is redrawn
// only when something asks for it, never every frame).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/sample_world.h"

namespace {

void BM_MapPageRedraw(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::drive& game = *world.game;
  city::handset& phone = *game.handset;
  phone.layout(engine::vec2(540.0f, 1170.0f));
  game.speed = 0.0f;
  // The host's marks on a grid around the start, every kind.
  const engine::vec2 start(city::drive::START.x, city::drive::START.z);
  std::string marks = "[";
  for (int i = 0; i < static_cast<int>(city::radar::MARKS); ++i) {
    if (i > 0) marks += ",";
    marks += "[";
    marks += std::to_string(static_cast<int>(start.x) - 1400 + 120 * (i % 24));
    marks += ",";
    marks += std::to_string(static_cast<int>(start.y) - 1400 + 130 * (i / 24));
    marks += ",";
    marks += std::to_string(i % 4);
    marks += "]";
  }
  marks += "]";
  game.radar->replace_marks(marks);
  for (int i = 0; i < 46; ++i) {
    city::person one;
    one.id = i + 1;
    const engine::vec2 off(static_cast<float>(i % 8) * 90.0f - 360.0f,
                           static_cast<float>(i / 8) * 90.0f - 270.0f);
    one.spot = start + off;
    game.party.peers.put(one);
  }
  game.radar->here = start;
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
