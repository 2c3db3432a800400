// The shore dresser: shore plants, surf strips and rocks of each quarter. For now it builds none.
#pragma once

#include "engine/data/resource.h"
#include "engine/scene/mesh.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/texture.h"

#include <vector>

namespace city {

class ridge {
 public:
  engine::ShaderMaterialRef stone;  // the `basalt` shader
  engine::ShaderMaterialRef grass;  // the `dune` shader
  engine::ShaderMaterialRef wash;   // the `surf` shader

  void setup(const engine::TextureRef& materials, const std::vector<engine::MeshRef>& shore_models);
  void stream(engine::Node* area, const engine::Resource& packet);
};

}  // namespace city
