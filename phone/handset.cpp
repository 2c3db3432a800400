#include "phone/handset.h"

#include "core/drive.h"

namespace city {

handset::handset() : engine::CanvasItem("handset") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

void handset::setup(drive& game_) {
  game = &game_;
  visible = false;
}

void handset::layout(engine::vec2 /*screen*/) {}

void handset::open() {
  if (game == nullptr) return;
  game->clear_controls();
  page = 0;
  visible = true;
}

void handset::close() {
  wardrobe.dispose();
  visible = false;
  if (game != nullptr) game->clear_controls();
}

void handset::choose(engine::vec2 point) {
  for (const auto& hit : hits) {
    if (hit.second.has_point(point)) {
      trigger(hit.first);
      return;
    }
  }
  close();
}

void handset::trigger(const std::string& action) {
  if (action == "exit") close();
}

float handset::button_alpha(std::string_view /*key*/) const { return 1.0f; }

void handset::sync_controls() {}

}  // namespace city
