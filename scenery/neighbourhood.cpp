#include "scenery/neighbourhood.h"

#include <memory>

namespace city {

neighbourhood::neighbourhood()
    : street_paint(std::make_shared<engine::ShaderMaterial>("garden")),
      courtyard(std::make_shared<engine::ShaderMaterial>("coast")),
      concrete(std::make_shared<engine::ShaderMaterial>("concrete")) {
  courtyard->set_param("yard", true);
}

void neighbourhood::include(drive& /*game*/, const engine::Resource& /*packet*/, engine::Node* /*area*/) {}

void neighbourhood::small_gardens(drive& /*game*/, const std::vector<float>& /*pockets*/,
                                  engine::Node* /*area*/) {}

void neighbourhood::porches(drive& /*game*/, engine::Node* /*area*/, const std::vector<float>& /*rows*/,
                            bool /*outer*/) {}

void neighbourhood::terrain_features(engine::Node* /*area*/, const std::vector<float>& /*terraces*/) {}

}  // namespace city
