#include "vehicles/road_incidents.h"

namespace city {

void road_incidents::repair() {
  disabled = false;
  severity = 0.0f;
}

}  // namespace city
