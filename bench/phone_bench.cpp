// The phone on the baked sample (data/ or CITY_STREAM_DATA), headless, laid out for a 540 x 1170
// phone screen (scale 1.48: labels drawn at twice their size and scaled back):
// - the open phone's work in a frame in which nothing asked for a redraw: its per-frame update (the
//   wallet's deadlines), the canvas's check that it need not record again, and the tessellation of
//   its recorded page that the canvas renderer does on every frame it draws (target 0.1 ms);
// - one redraw of the home page: the frame, six tiles with their icons, six half buttons and the
//   footer recorded with the default font's measuring.
#include <benchmark/benchmark.h>

#include "bench/sample_world.h"
#include "engine/render/canvas_mesh.h"
#include "engine/render/font.h"

namespace {

city::handset& open_phone(city_bench::World& world) {
  city::handset& phone = *world.game->handset;
  phone.layout(engine::vec2(540.0f, 1170.0f));
  world.game->speed = 0.0f;
  phone.open();
  phone.update(true);
  return phone;
}

void BM_OpenPhoneFrame(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::handset& phone = open_phone(world);
  engine::CanvasTessellator tessellator(engine::Font::shared_default());
  engine::CanvasMesh mesh;
  for (auto _ : state) {
    phone.process(1.0 / 60.0);
    benchmark::DoNotOptimize(phone.update());
    mesh.clear();
    tessellator.add(phone.commands(), mesh);
    benchmark::DoNotOptimize(mesh.indices.data());
  }
  state.counters["commands"] = static_cast<double>(phone.commands().size());
  state.counters["triangles"] = static_cast<double>(mesh.triangle_count());
}
BENCHMARK(BM_OpenPhoneFrame)->Unit(benchmark::kMicrosecond);

void BM_HomePageRedraw(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::handset& phone = open_phone(world);
  for (auto _ : state) {
    benchmark::DoNotOptimize(phone.update(true));
  }
  state.counters["commands"] = static_cast<double>(phone.commands().size());
  state.counters["hits"] = static_cast<double>(phone.hits.size());
}
BENCHMARK(BM_HomePageRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
