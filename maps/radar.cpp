#include "maps/radar.h"

namespace city {

radar::radar() : engine::CanvasItem("radar") { mouse_filter = engine::MouseFilter::ignore; }

void radar::setup(const std::vector<engine::vec3>& /*streets*/, const engine::Curve3D& /*path*/,
                  const engine::vec3& /*start*/, const engine::ShaderMaterialRef& /*road*/,
                  engine::Camera& /*camera*/, std::function<float(const engine::vec3&)> /*height_at*/) {}

void radar::layout(engine::vec2 screen, float zoom, float top) {
  // The origin is the disc's centre; the disc scales with the heads-up layer. The screen's shape
  // tells portrait, since a narrow portrait screen scales the layer below 1.
  const bool portrait = screen.y > screen.x;
  // A low landscape screen scales the layer too: (102, 154) at full size.
  position2d = portrait ? engine::vec2(102.0f * zoom, top + 157.0f * zoom)
                        : engine::vec2(102.0f * zoom, top + 130.0f * zoom);
  scale2d = engine::vec2(zoom);
}

void radar::tick(double /*dt*/, engine::Node* /*subject*/, engine::Node* /*car*/, bool /*walking*/,
                 bool /*shop_visit*/) {}

void radar::symbols() {}

void radar::replace_marks(const std::string& json) { marks = json; }

void radar::toggle() {
  mission = !mission;
  checkpoint = 0;
  status.clear();
}

void radar::toggle_walk(bool guided) {
  if (mission) return;
  walk.active = !walk.active;
  walk.course = walk.active && guided;
  status.clear();
}

void radar::cancel_route() {
  route.clear();
  distances.clear();
  leg = 0;
  goal = engine::vec2(engine::INF, engine::INF);
  if (!mission && !walk.active) status.clear();
}

}  // namespace city
