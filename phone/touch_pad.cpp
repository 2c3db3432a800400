#include "phone/touch_pad.h"

#include "core/drive.h"

namespace city {

touch_pad::touch_pad() : engine::CanvasItem("pad") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

void touch_pad::setup(drive& game) {
  game_ = &game;
  visible = false;
}

void touch_pad::arrange(engine::vec2 /*screen*/, float scale) {
  reset();
  radius = RADIUS * scale;
  // At rest the wheel stands over the left and right buttons, its lowest point on their lower edge.
  if (game_ == nullptr) return;
  const auto left = game_->buttons.find("left");
  const auto right = game_->buttons.find("right");
  if (left == game_->buttons.end() || right == game_->buttons.end() || !left->second || !right->second) return;
  const engine::Control& l = *left->second;
  const engine::Control& r = *right->second;
  const engine::vec2 low = glm::min(l.position2d, r.position2d);
  const engine::vec2 high = glm::max(l.position2d + l.size, r.position2d + r.size);
  rest = engine::vec2((low.x + high.x) * 0.5f, high.y - radius);
}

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
