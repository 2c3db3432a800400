#include "scenery/courtyard.h"

#include <memory>

namespace city {

engine::MeshRef courtyard::square() { return std::make_shared<engine::Mesh>(); }

}  // namespace city
