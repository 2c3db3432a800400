#include "maps/vista.h"

#include "core/drive.h"
#include "engine/core/clock.h"

#include <algorithm>
#include <cmath>

namespace city {

vista::vista() : engine::CanvasItem("vista") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

void vista::setup(drive& game, bool map_tab_mode) {
  game_ = &game;
  if (map_tab_mode) tab = std::make_unique<city::map_tab>();
  visible = false;
}

void vista::layout(engine::vec2 screen) {
  const bool portrait = screen.y > screen.x;
  const float scale = portrait ? 1.68f : 1.0f;
  size = screen / scale;
  scale2d = engine::vec2(scale);
  // The arrival's view keeps its centre over the new window.
  if (visible && arriving && !waiting_for_entry) fly_to(entry_centre);
}

void vista::begin(engine::vec2 point, bool hand_off) {
  if (game_ == nullptr) return;
  const bool where = engine::finite(point.x) && engine::finite(point.y);
  if (!visible) {
    arriving = true;
    sky = static_cast<skyline*>(game_->add_child(std::make_unique<skyline>()));
    sky->setup(*game_);
    waiting_for_entry = hand_off;
    if (!hand_off) load_survey();
    open(point);
    if (game_->vehicle != nullptr) game_->vehicle->visible = false;
    if (where) focus = point;
  }
  // Every call while the arrival runs and nothing is touched flies to the point.
  if (!arriving || !where || !fingers.empty()) return;
  entry_centre = point;
  if (!waiting_for_entry) fly_to(point);
}

void vista::load_survey() {
  waiting_for_entry = false;
  if (game_ == nullptr || sky == nullptr) return;
  sky->load_survey(*game_);
  game_->set_period(1);
  sky->set_everywhere("flight_phase", game_->period);
}

float vista::flight_span(engine::vec2 canvas) {
  const float w = std::max(canvas.x, 1.0f), h = std::max(canvas.y, 1.0f);
  if (h > w) {
    const float range = 2020.0f * std::min(1.45f, h / w);
    return 2.0f * range * std::tan(glm::radians(24.5f)) / h;
  }
  return 2.0f * 2020.0f * std::tan(glm::radians(21.0f)) / h;
}

void vista::fly_to(engine::vec2 where) {
  if (game_ == nullptr || sky == nullptr || game_->camera.get() == nullptr) return;
  const engine::vec2 canvas(std::max(size.x, 1.0f), std::max(size.y, 1.0f));
  metres = flight_span(canvas);
  const float span = metres * std::max(canvas.x, canvas.y);
  sky->visible = span > SHOWN_SPAN;
  sky->locate(*game_->camera, where, span, canvas.x / canvas.y);
}

void vista::build_tiles() {
  if (sky == nullptr || waiting_for_entry) return;
  if (!requested.empty() && sky->tiles.size() >= 4) return;
  const bool preparing = fingers.empty() && blend.remaining <= 0.0;
  const engine::Deadline deadline(preparing ? PREPARING_BUDGET_US : TILE_BUDGET_US);
  const int calls = preparing ? PREPARING_TICKS : 1;
  for (int i = 0; i < calls; ++i) {
    if (i > 0 && deadline.passed()) break;
    if (!sky->tick(deadline.end_usec())) break;
  }
}

void vista::open(engine::vec2 point) {
  if (visible || game_ == nullptr) return;
  game_->touches.clear();
  game_->tapped.clear();
  game_->street_light.dark();
  // Rain and snow stay configured behind the map; they are only hidden.
  game_->drops->visible = false;
  // The heads-up layer gives way to the map.
  heads_up_shown_ = game_->hud->visible;
  game_->hud->visible = false;
  if (engine::finite(point.x) && engine::finite(point.y)) focus = point;
  visible = true;
}

void vista::close() {
  if (arriving || !visible) return;
  visible = false;
  fingers.clear();
  if (game_ == nullptr) return;
  game_->drops->visible = true;
  game_->hud->visible = heads_up_shown_;
  game_->stream_delay = 0.0;
  game_->update_lights();
}

void vista::handle(const engine::InputEvent& event) {
  if (waiting_for_entry || !requested.empty()) return;
  if (event.type == engine::EventType::key && event.pressed && !event.echo &&
      (event.key == engine::Key::escape || event.key == engine::Key::m)) {
    close();
  }
}

void vista::action(const std::string& /*key*/) {}

void vista::choose_place(int /*index*/) {}

void vista::move_to(engine::vec2 /*centre*/, float /*metres_per_pixel*/) {}

void vista::reveal_survey() {
  if (!waiting_for_entry) return;
  load_survey();
  fly_to(entry_centre);
}

void vista::tick(double dt) {
  if (blend.remaining > 0.0 && dt > 0.0) blend.remaining = blend.remaining > dt ? blend.remaining - dt : 0.0;
  if (tab) tab->tick(dt);
  if (arriving) build_tiles();
}

void vista::landing_tick() {}

void vista::trim_memory() {
  if (sky != nullptr) sky->drop_page();
}

}  // namespace city
