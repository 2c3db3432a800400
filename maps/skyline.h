// The aerial model of the city that the map screen shows during an arrival. For now it holds no
// tiles: the relief is flat and every footway is open.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/node.h"

#include <vector>

namespace city {

class skyline : public engine::Node {
 public:
  skyline() : engine::Node("skyline") {}

  std::vector<int> queue;  // tiles still to build

  float height(engine::vec2 point) const;
  bool open_footway(engine::vec2 point) const;
};

}  // namespace city
