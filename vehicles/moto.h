// The motorcycle model, under the vehicle's body beside the car. For now it has no parts but its
// steering node `fork`, where the rider's hands go.
#pragma once

#include "engine/scene/node.h"

namespace city {

class moto : public engine::Node {
 public:
  static constexpr engine::vec3 FORK{0.0f, 1.12f, 0.487f};

  moto();
  float steer = 0.0f;
  engine::Node* fork = nullptr;  // turns about the vertical only
};

}  // namespace city
