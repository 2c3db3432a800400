// The roadside grass around the player. For now the holder node exists and no tuft is placed.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace city {

class drive;

class roadside {
 public:
  static constexpr int INSTANCES = 441;
  static constexpr float CELL = 5.25f;

  engine::Node* holder = nullptr;  // under the main object

  void setup(drive& game);
  void tick(drive& game, const engine::vec3& centre);
};

}  // namespace city
