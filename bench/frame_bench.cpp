// One frame of the game at the start point on the baked sample (data/ in the repository, or
// CITY_STREAM_DATA): the main object starts, the quarters around the car stream in, and then whole
// frames (events, the physics step, the frame update, drawing, presenting) are timed with the car
// standing at the start.
//
// GL: the desktop backend in a hidden 1280 x 720 window under SDL's offscreen driver; the figure is
// the main thread's own CPU time per frame (Mesa's raster threads are not counted, the vertex work
// and every GL call on the main thread are), and the whole process's beside it. Headless: the wall
// time per frame of the backend that only counts what it would draw. Both report the median, the
// 90th percentile and the worst of the measured frames (a loaded machine moves the median less than
// the mean), and the same of the frames before, in which the quarters around the start stream in (their meshes go
// up to the GPU then, too). GL runs also report where the process's resident memory goes: the heap
// in use, the heap malloc keeps free, and file pages (the code of the game, the GL driver and its
// compiler).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/drive.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/sdl_backend.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "bench/frame_timing.h"
#include "tests/support/offscreen_window.h"

namespace {

using bench::percentile;
using bench::thread_cpu_nsec;
using bench::wall_nsec;

constexpr int WIDTH = 1280, HEIGHT = 720;
constexpr int WARM_FRAMES = 240;     // the streaming settles around the start point
constexpr int MEASURED_FRAMES = 180;  // three seconds of frames at 60 a second
constexpr double FRAME_SECONDS = 1.0 / 60.0;

std::string data_folder() {
  const char* own = std::getenv("CITY_STREAM_DATA");
  return own != nullptr ? own : CITY_SOURCE_DIR "/data";
}

// The CPU time of the whole process (the GL driver's raster threads included), nanoseconds.
int64_t process_cpu_nsec() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Where the process's resident memory goes: the heap's bytes in use and free (kept by malloc, not
// given back), and the resident file pages (the code of the game, the GL driver and its compiler).
struct Holdings {
  double heap_used = 0.0, heap_free = 0.0, file_pages = 0.0;
};
Holdings holdings() {
  Holdings h;
  const struct mallinfo2 info = mallinfo2();
  h.heap_used = static_cast<double>(info.uordblks + info.hblkhd);
  h.heap_free = static_cast<double>(info.fordblks);
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssFile:", 0) == 0) h.file_pages = std::strtod(line.c_str() + 8, nullptr) * 1024.0;
  }
  return h;
}

// The process's resident memory now (VmRSS), bytes; 0 where /proc is missing.
double resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) * 1024.0;
  }
  return 0.0;
}

// Starts the game on `backend`, lets it settle on a 60 Hz time line and times the frames after.
// `samples` >= 0 replaces the 3D view's edge smoothing after start-up with that many samples a
// pixel (the edge filter off).
void run_frames(benchmark::State& state, engine::Backend& backend, std::vector<std::string> options,
                int64_t (*now_nsec)(), int samples = -1) {
  std::vector<double> frames_us, streaming_us, process_us, wall_us;
  int quarters = 0;
  double resident_mib = 0.0;
  Holdings held;
  for (auto _ : state) {
    // Frames follow a 60 Hz time line; the engine's clock stays the real one, so that the time
    // budgets of the streaming hold as they do in play.
    double now = 1.0;
    {
      engine::SceneTree tree;
      engine::MainLoop loop(backend, tree);
      engine::PhysicsWorld physics;
      engine::DesktopPageBridge page;
      auto world = std::make_unique<city::drive>(
          city::drive_services{loop, physics, page, options, data_folder(), false, {}});
      city::drive* game = world.get();
      game->print = [](const std::string&) {};
      tree.set_current_scene(std::move(world));
      if (!game->started) {
        state.SkipWithError("the game did not start on the sample");
      } else {
        if (samples >= 0) {
          loop.set_multisample(samples);
          loop.set_edge_filter(false);
        }
        for (int i = 0; i < WARM_FRAMES; ++i) {
          const int64_t began = now_nsec();
          loop.iterate(now);
          if (i > 0) streaming_us.push_back(static_cast<double>(now_nsec() - began) * 1e-3);
          now += FRAME_SECONDS;
        }
        for (int i = 0; i < MEASURED_FRAMES; ++i) {
          const int64_t began = now_nsec(), all = process_cpu_nsec(), wall = wall_nsec();
          loop.iterate(now);
          frames_us.push_back(static_cast<double>(now_nsec() - began) * 1e-3);
          process_us.push_back(static_cast<double>(process_cpu_nsec() - all) * 1e-3);
          wall_us.push_back(static_cast<double>(wall_nsec() - wall) * 1e-3);
          now += FRAME_SECONDS;
        }
        quarters = static_cast<int>(game->quarters.size());
        resident_mib = resident_bytes() / 1048576.0;
        held = holdings();
      }
      tree.set_current_scene(nullptr);
    }
  }
  state.counters["median_us"] = percentile(frames_us, 0.5);
  state.counters["p90_us"] = percentile(frames_us, 0.9);
  state.counters["worst_us"] = percentile(frames_us, 1.0);
  state.counters["process_cpu_median_us"] = percentile(process_us, 0.5);
  state.counters["wall_median_us"] = percentile(wall_us, 0.5);
  state.counters["resident_MiB"] = resident_mib;
  state.counters["heap_used_MiB"] = held.heap_used / 1048576.0;
  state.counters["heap_free_MiB"] = held.heap_free / 1048576.0;
  state.counters["file_pages_MiB"] = held.file_pages / 1048576.0;
  // While the quarters around the start stream in (after the first frame, which start-up fills).
  state.counters["streaming_p90_us"] = percentile(streaming_us, 0.9);
  state.counters["streaming_worst_us"] = percentile(streaming_us, 1.0);
  state.counters["quarters"] = quarters;
}

bool have_data(benchmark::State& state) {
  if (std::filesystem::exists(data_folder() + "/district")) return true;
  state.SkipWithError("no baked sample: run the baker into data/ first");
  return false;
}

void gl_frames(benchmark::State& state, std::vector<std::string> options, int samples = -1) {
  if (!have_data(state)) return;
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = test::offscreen_window(WIDTH, HEIGHT, &why);
  if (!backend) {
    state.SkipWithError(why.c_str());
    return;
  }
  run_frames(state, *backend, std::move(options), thread_cpu_nsec, samples);
  state.counters["draw_calls"] = backend->renderer()->draw_calls();
  state.counters["triangles"] = static_cast<double>(backend->renderer()->stats().triangles);
  state.counters["shadow_triangles"] = static_cast<double>(backend->renderer()->stats().shadow_triangles);
  state.counters["video_MiB"] = static_cast<double>(backend->renderer()->video_memory_bytes()) / 1048576.0;
  state.SetLabel("main-thread CPU per frame, " + backend->gl_renderer());
}

void headless_frames(benchmark::State& state, std::vector<std::string> options) {
  if (!have_data(state)) return;
  engine::HeadlessBackend backend(WIDTH, HEIGHT);
  run_frames(state, backend, std::move(options), wall_nsec);
  state.SetLabel("wall time per frame");
}

// The headless frame with all 25 core quarters in the tree (besides the outer ones around the start):
// each core quarter is streamed in at its centre, and those that streaming at the start would let
// go are kept by taking them off the resident list (their nodes stay under the main object). Then
// whole frames are timed with the car standing at the start, as above.
void BM_FrameHeadless25Quarters(benchmark::State& state) {
  if (!have_data(state)) return;
  engine::HeadlessBackend backend(WIDTH, HEIGHT);
  std::vector<double> frames_us;
  size_t held = 0;
  for (auto _ : state) {
    engine::SceneTree tree;
    engine::MainLoop loop(backend, tree);
    engine::PhysicsWorld physics;
    engine::DesktopPageBridge page;
    auto world = std::make_unique<city::drive>(city::drive_services{loop, physics, page, {}, data_folder(), false, {}});
    city::drive* game = world.get();
    game->print = [](const std::string&) {};
    tree.set_current_scene(std::move(world));
    if (!game->started) {
      state.SkipWithError("the game did not start on the sample");
      break;
    }
    const engine::vec2 start(city::drive::START.x, city::drive::START.z);
    int kept = 0;
    for (int i = 0; i < 25; ++i) {
      const engine::vec3 centre(-1300.0f + 400.0f * static_cast<float>(i % 5), 0.0f,
                                -1475.0f + 400.0f * static_cast<float>(i / 5));
      for (int pass = 0; pass < 4000 && game->stream_city(centre, engine::vec3(0.0f)); ++pass) {
      }
      // Quarters the start would neither keep nor load again leave the list, not the tree.
      for (auto it = game->quarters.begin(); it != game->quarters.end();) {
        const engine::vec2 c = game->centres.at(it->first);
        if (it->first < 25 && glm::distance(c, start) > city::drive::NORMAL_RADII.load_ahead + 10.0f) {
          game->centres.erase(it->first);
          it = game->quarters.erase(it);
          ++kept;
        } else {
          ++it;
        }
      }
      tree.flush_deletions();
    }
    while (game->stream_city(city::drive::START, engine::vec3(0.0f))) {
    }
    tree.flush_deletions();
    double now = 1.0;
    for (int i = 0; i < WARM_FRAMES; ++i, now += FRAME_SECONDS) loop.iterate(now);
    for (int i = 0; i < MEASURED_FRAMES; ++i, now += FRAME_SECONDS) {
      const int64_t began = wall_nsec();
      loop.iterate(now);
      frames_us.push_back(static_cast<double>(wall_nsec() - began) * 1e-3);
    }
    held = game->quarters.size() + static_cast<size_t>(kept);
    tree.set_current_scene(nullptr);
  }
  state.counters["median_us"] = percentile(frames_us, 0.5);
  state.counters["p90_us"] = percentile(frames_us, 0.9);
  state.counters["quarters"] = static_cast<double>(held);
  state.SetLabel("wall time per frame, 25 core quarters in the tree");
}

// The desktop view as the game draws it (its edges smoothed by the edge filter).
void BM_StartFrameGl(benchmark::State& state) { gl_frames(state, {}); }
// The desktop view with 0, 2 and 4 samples a pixel and no edge filter: what multisampling costs the
// whole process ("process_cpu_median_us", the raster threads' fragment work included) and video
// memory, beside the filter's cost (BM_StartFrameGl against 0 samples).
void BM_StartFrameGlSamples(benchmark::State& state) { gl_frames(state, {}, static_cast<int>(state.range(0))); }
void BM_StartFrameGlBudget(benchmark::State& state) { gl_frames(state, {"--mobile-budget"}); }
void BM_StartFrameHeadless(benchmark::State& state) { headless_frames(state, {}); }

BENCHMARK(BM_StartFrameGl)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartFrameGlSamples)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartFrameGlBudget)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartFrameHeadless)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrameHeadless25Quarters)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
