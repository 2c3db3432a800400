#include "vehicles/moto.h"

namespace city {

moto::moto() : engine::Node("moto") {}

}  // namespace city
