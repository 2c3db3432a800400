#include "core/grove.h"

#include <memory>

namespace city {

engine::MeshRef grove::bough() {
  return std::make_shared<engine::Mesh>();
}

}  // namespace city
