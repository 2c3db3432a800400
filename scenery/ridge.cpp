#include "scenery/ridge.h"

#include <memory>

namespace city {

void ridge::setup(const engine::TextureRef& materials, const std::vector<engine::MeshRef>& /*shore_models*/) {
  stone = std::make_shared<engine::ShaderMaterial>("basalt");
  grass = std::make_shared<engine::ShaderMaterial>("dune");
  wash = std::make_shared<engine::ShaderMaterial>("surf");
  if (materials) stone->set_param("materials", materials);
}

void ridge::stream(engine::Node* /*area*/, const engine::Resource& /*packet*/) {}

}  // namespace city
