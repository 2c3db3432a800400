// Skid marks behind the rear wheels. For now none are laid.
#pragma once

#include "engine/scene/node.h"

namespace city {

class drive;

class tyre_traces : public engine::Node {
 public:
  tyre_traces() : engine::Node("traces") {}
  void setup(drive& game);
  void clear();
};

}  // namespace city
