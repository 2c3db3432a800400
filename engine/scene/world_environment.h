// A node that sets the environment of the world it sits in (a camera's own one wins).
#pragma once

#include "engine/scene/environment.h"
#include "engine/scene/node.h"

namespace engine {

class WorldEnvironment : public Node {
 public:
  using Node::Node;
  EnvironmentRef environment = std::make_shared<Environment>();
};

}  // namespace engine
