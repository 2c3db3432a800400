#include "scenery/roadside.h"

#include "core/drive.h"

#include <memory>

namespace city {

void roadside::setup(drive& game) {
  if (holder != nullptr) return;
  holder = game.add_child(std::make_unique<engine::Node>("roadside"));
  holder->visible = false;
}

void roadside::tick(drive& /*game*/, const engine::vec3& /*centre*/) {}

}  // namespace city
