#include "scenery/bay.h"

#include <memory>

namespace city {

void bay::on_enter_tree() {
  if (shader) return;
  shader = std::make_shared<engine::ShaderMaterial>(map_tab ? "flight_water" : "water");
  hills_material = std::make_shared<engine::ShaderMaterial>("hills");
}

}  // namespace city
