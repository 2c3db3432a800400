#include "phone/button_layout.h"

namespace city {

button_layout::button_layout() : engine::CanvasItem("editor") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

void button_layout::setup(drive& game) {
  game_ = &game;
  visible = false;
}

void button_layout::arrange(engine::vec2 /*screen*/, float zoom, float /*top*/) { unit = zoom; }

void button_layout::handle(const engine::InputEvent& /*event*/) {}

void button_layout::finish(bool /*commit*/) { visible = false; }

}  // namespace city
