// The tree meshes shared by every quarter: the bough mesh of trunk and branches. For now the
// bough is an empty mesh, so planted trees draw nothing.
#pragma once

#include "engine/scene/mesh.h"

namespace city {

class grove {
 public:
  // The bough mesh, built once.
  static engine::MeshRef bough();
};

}  // namespace city
