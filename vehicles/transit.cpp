#include "vehicles/transit.h"

namespace city {

void transit::reset() {
  doors = 0.0f;
  boarding = false;
}

}  // namespace city
