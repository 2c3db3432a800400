// The sea and shore backdrop: sea disc, hills and ferries. For now it builds its water and hills
// materials on entering the scene and draws nothing.
#pragma once

#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"

namespace city {

class bay : public engine::Node {
 public:
  bay() : engine::Node("bay") {}

  bool map_tab = false;  // set before the node enters the scene
  engine::ShaderMaterialRef shader;  // the water material
  engine::Node* hills = nullptr;
  engine::ShaderMaterialRef hills_material;

  void on_enter_tree() override;
};

}  // namespace city
