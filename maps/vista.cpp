#include "maps/vista.h"

#include "core/drive.h"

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
}

void vista::begin(engine::vec2 point, bool hand_off) {
  if (visible || game_ == nullptr) return;
  arriving = true;
  waiting_for_entry = hand_off;
  open(point);
  if (game_->vehicle != nullptr) game_->vehicle->visible = false;
  if (engine::finite(point.x) && engine::finite(point.y)) focus = point;
}

void vista::open(engine::vec2 point) {
  if (visible || game_ == nullptr) return;
  game_->touches.clear();
  game_->tapped.clear();
  game_->street_light.dark();
  // Rain and snow stay configured behind the map; they are only hidden.
  game_->drops->visible = false;
  if (engine::finite(point.x) && engine::finite(point.y)) focus = point;
  visible = true;
}

void vista::close() {
  if (arriving || !visible) return;
  visible = false;
  fingers.clear();
  if (game_ == nullptr) return;
  game_->drops->visible = true;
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

void vista::reveal_survey() { waiting_for_entry = false; }

void vista::tick(double dt) {
  if (blend.remaining > 0.0 && dt > 0.0) blend.remaining = blend.remaining > dt ? blend.remaining - dt : 0.0;
  if (tab) tab->tick(dt);
}

void vista::landing_tick() {}

void vista::trim_memory() {}

}  // namespace city
