// The residential dresser (the main object's `districts`): entrances, balconies, yards, pocket
// gardens, porches and terraces of each quarter. For now every step builds nothing; the shared
// materials exist from construction and take their parameters.
#pragma once

#include "engine/data/resource.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"

#include <map>
#include <vector>

namespace city {

class drive;

class neighbourhood {
 public:
  neighbourhood();

  engine::ShaderMaterialRef street_paint;  // the `garden` shader
  engine::ShaderMaterialRef courtyard;     // the `coast` shader with "yard"
  engine::ShaderMaterialRef concrete;      // the `concrete` shader
  std::map<const engine::Node*, std::vector<float>> homes;  // entrance poses per quarter node

  void include(drive& game, const engine::Resource& packet, engine::Node* area);
  void small_gardens(drive& game, const std::vector<float>& pockets, engine::Node* area);
  void porches(drive& game, engine::Node* area, const std::vector<float>& rows, bool outer);
  void terrain_features(engine::Node* area, const std::vector<float>& terraces);
};

}  // namespace city
