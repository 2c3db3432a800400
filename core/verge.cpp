#include "core/verge.h"

namespace city {

void verge::include(int /*id*/, const std::vector<float>& /*records*/, engine::Node* /*area*/,
                    const engine::MaterialRef& /*halo*/) {}

engine::Node* verge::batch(engine::Node* /*area*/, const engine::MeshRef& /*mesh*/, int /*count*/,
                           float /*limit*/) {
  return nullptr;
}

void verge::nearby(const engine::vec3& /*focus*/, const std::map<int, engine::vec2>& /*centres*/,
                   std::vector<engine::vec3>& /*result*/) const {}

}  // namespace city
