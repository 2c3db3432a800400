// Lamp posts of the outer quarters and the registry of their bulbs for the lamp pool. For now no
// quarter brings posts, so nothing is drawn and no bulb is registered.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/node.h"

#include <map>
#include <vector>

namespace city {

class verge {
 public:
  static constexpr engine::vec3 TIP{1.63f, 6.96f, 0.0f};

  std::map<int, std::vector<engine::vec3>> bulbs;  // quarter id -> bulb points

  void include(int id, const std::vector<float>& records, engine::Node* area, const engine::MaterialRef& halo);
  // An empty batch under `area`; none for now.
  engine::Node* batch(engine::Node* area, const engine::MeshRef& mesh, int count, float limit);
  void nearby(const engine::vec3& focus, const std::map<int, engine::vec2>& centres,
              std::vector<engine::vec3>& result) const;
};

}  // namespace city
