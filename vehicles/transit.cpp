#include "vehicles/transit.h"

namespace city {

void transit::reset() {
  doors = 0.0f;
  boarding = false;
}

bool transit::ride(drive& /*city*/, walker& /*figure*/, street_people::Pedestrian& /*state*/, double /*dt*/) {
  return false;
}

}  // namespace city
