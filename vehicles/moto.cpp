#include "vehicles/moto.h"

#include <memory>

namespace city {

moto::moto() : engine::Node("moto") {
  auto steering = std::make_unique<engine::Node>("fork");
  steering->set_position(FORK);
  fork = add_child(std::move(steering));
}

}  // namespace city
