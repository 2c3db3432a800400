// The two moving street lights and the head-light beam. For now no light is made: `refresh`
// switches nothing and `dark` has nothing to hide.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/node.h"

#include <vector>

namespace city {

class drive;

class street_light {
 public:
  bool road_only = true;  // the compatibility renderer shows no moving light
  std::vector<engine::Node*> lanterns;
  engine::Node* beam = nullptr;

  void setup(drive& city, engine::Node* vehicle);
  void refresh(drive& city, const std::vector<engine::vec3>& candidates);
  void dark();
};

}  // namespace city
