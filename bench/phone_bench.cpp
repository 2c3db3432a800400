// The phone on the baked sample (data/ or CITY_STREAM_DATA), headless, laid out for a 540 x 1170
// phone screen (scale 1.48: labels drawn at twice their size and scaled back):
// - the open phone's work in a frame in which nothing asked for a redraw: its per-frame update (the
//   wallet's deadlines), the canvas's check that it need not record again, and the tessellation of
//   its recorded page that the canvas renderer does on every frame it draws (target 0.1 ms);
// - one redraw of the home page: the frame, six tiles with their icons, six half buttons and the
//   footer recorded with the default font's measuring;
// - the layout editor on a 1080 x 2340 phone: one move of a dragged button with its fit tests
//   (target 0.1 ms), and one redraw of the editor with a control held.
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

namespace {

// The layout editor open on a 1080 x 2340 phone with the wheel's layout.
city::button_layout& open_editor(city_bench::World& world) {
  world.backend.set_viewport_size(1080, 2340);
  city::drive& game = *world.game;
  game.speed = 0.0f;
  game.resize();
  game.handset->open();
  game.handset->trigger("layout");
  return *game.editor;
}

engine::InputEvent finger(engine::EventType type, engine::vec2 at) {
  engine::InputEvent e;
  e.type = type;
  e.index = 0;
  e.position = at;
  e.pressed = type == engine::EventType::touch_press;
  return e;
}

// One move of a dragged button through the input dispatch: the ghost clamped into the bounds and
// its fit test against the bounds, the toolbar, the minimap, the speed and status lines and the
// seven other controls (target 0.1 ms). It sweeps across the lower half, fitting and not.
void BM_LayoutDragMove(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::button_layout& editor = open_editor(world);
  city::drive& game = *world.game;
  const engine::Rect2 view = editor.draft.back().rect;
  const engine::vec2 start = view.position + view.size * 0.5f;
  game.input(finger(engine::EventType::touch_press, start));
  int i = 0;
  int refused = 0;
  for (auto _ : state) {
    const float f = static_cast<float>(i++ % 200) / 200.0f;
    game.input(finger(engine::EventType::touch_drag, start + engine::vec2(600.0f * f, 1500.0f * f)));
    refused += editor.ghost_fits ? 0 : 1;
  }
  state.counters["refused"] = benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LayoutDragMove)->Unit(benchmark::kMicrosecond);

// One redraw of the editor with a control held: the dim, the panel and its chips, the title and the
// eight controls recorded with the default font's measuring.
void BM_LayoutRedraw(benchmark::State& state) {
  if (!city_bench::have_data(state)) return;
  city_bench::World world;
  city::button_layout& editor = open_editor(world);
  const engine::Rect2 view = editor.draft.back().rect;
  world.game->input(finger(engine::EventType::touch_press, view.position + view.size * 0.5f));
  for (auto _ : state) {
    benchmark::DoNotOptimize(editor.update(true));
  }
  state.counters["commands"] = static_cast<double>(editor.commands().size());
}
BENCHMARK(BM_LayoutRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace
