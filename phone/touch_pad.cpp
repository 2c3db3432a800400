#include "phone/touch_pad.h"

namespace city {

touch_pad::touch_pad() : engine::CanvasItem("pad") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

void touch_pad::setup(drive& game) {
  game_ = &game;
  visible = false;
}

void touch_pad::arrange(engine::vec2 /*screen*/, float /*scale*/) { reset(); }

void touch_pad::refresh() {
  // No analog controls yet: the pad stays hidden and holds no finger.
  if (!visible) finger = -2;
}

bool touch_pad::covers(const std::string& /*key*/) const { return false; }

bool touch_pad::down(int /*id*/, engine::vec2 /*point*/) { return false; }

void touch_pad::move(int /*id*/, engine::vec2 /*point*/) {}

void touch_pad::up(int id) {
  if (id == finger) finger = -2;
  pedals.erase(id);
}

void touch_pad::reset() {
  pedals.clear();
  finger = -2;
  axis = engine::vec2(0.0f);
}

}  // namespace city
