#include "phone/lens.h"

namespace city {

lens::lens() : engine::CanvasItem("lens") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

void lens::setup(drive& game) {
  game_ = &game;
  visible = false;
}

void lens::layout(engine::vec2 screen) {
  scale2d = engine::vec2(screen.y > screen.x ? 1.59f : 1.0f);
  fingers.clear();
}

void lens::handle(const engine::InputEvent& event) {
  if (event.type == engine::EventType::key && event.pressed && !event.echo &&
      (event.key == engine::Key::escape || event.key == engine::Key::tab)) {
    close();
  }
}

void lens::move(double /*dt*/) { moving = false; }

void lens::open() {}

void lens::close() {
  visible = false;
  fingers.clear();
  index = -1;
}

void lens::forget() {
  album = 0;
  if (visible) close();
}

}  // namespace city
