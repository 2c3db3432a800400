// The walk job of the minimap (its `walk`). For now no job runs and no shop door is recorded.
#pragma once

#include "engine/core/math.h"

#include <map>
#include <string>
#include <vector>

namespace city {

class stroll {
 public:
  struct Door {
    engine::vec3 position{0.0f};
    engine::vec3 normal{0.0f};
    int theme = 0;
  };

  bool active = false;
  bool course = false;
  std::string directions;
  std::map<int, std::vector<Door>> blocks;  // quarter id -> shop doors

  void include_block(int id, const std::vector<float>& shops);
};

}  // namespace city
