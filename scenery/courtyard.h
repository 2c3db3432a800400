// The chess-table square model of the outdoor gardens. For now its mesh is empty.
#pragma once

#include "engine/scene/mesh.h"

namespace city {

class courtyard {
 public:
  static engine::MeshRef square();
};

}  // namespace city
