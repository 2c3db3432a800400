// The motorcycle model, under the vehicle's body beside the car. For now it has no parts.
#pragma once

#include "engine/scene/node.h"

namespace city {

class moto : public engine::Node {
 public:
  moto();
  float steer = 0.0f;
};

}  // namespace city
