// Photo mode on the baked sample (data/ in the repository, or CITY_STREAM_DATA):
//   Move:    one `move` an iteration with W and D held, the camera gliding over the start street
//            and held on the 48 m sphere (its ground probe included), against its 0.1 ms;
//   Develop: a read-back frame made into an album shot: 2560 x 1440 scaled to 1440 x 810 and
//            converted to RGB, and a 1280 x 720 frame converted only.
// Counters: the worst move on the thread's CPU clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include "bench/sample_world.h"
#include "core/drive.h"
#include "phone/lens.h"

namespace {

int64_t thread_usec() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void BM_LensMove(benchmark::State& state) {
  city_bench::World w;
  if (!city_bench::have_data(state)) return;
  if (!w.game->started) {
    state.SkipWithError("the game did not start on the sample");
    return;
  }
  double now = 1.0;
  for (int i = 0; i < 240; ++i, now += 1.0 / 60.0) w.loop.iterate(now);
  city::lens& photo = *w.game->lens;
  photo.open();
  if (!photo.visible) {
    state.SkipWithError("photo mode did not open");
    return;
  }
  w.backend.set_key_held(engine::Key::w, true);
  w.backend.set_key_held(engine::Key::d, true);
  int64_t worst = 0;
  for (auto _ : state) {
    const int64_t began = thread_usec();
    photo.move(1.0 / 60.0);
    worst = std::max(worst, thread_usec() - began);
  }
  state.counters["worst_cpu_us"] = static_cast<double>(worst);
  state.counters["from_anchor_m"] = glm::distance(w.game->camera->global_position(), photo.anchor);
}
BENCHMARK(BM_LensMove)->Unit(benchmark::kMicrosecond);

void BM_LensDevelop(benchmark::State& state) {
  engine::Image frame;
  frame.width = static_cast<int>(state.range(0));
  frame.height = static_cast<int>(state.range(1));
  frame.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4);
  for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  for (auto _ : state) {
    engine::Image shot = city::lens::develop(frame);
    benchmark::DoNotOptimize(shot.pixels.data());
  }
}
BENCHMARK(BM_LensDevelop)->Args({2560, 1440})->Args({1280, 720})->Unit(benchmark::kMillisecond);

}  // namespace
