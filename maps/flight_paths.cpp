#include "maps/flight_paths.h"

namespace city {

void flight_paths::tick(drive& /*game*/, double /*dt*/) {}

}  // namespace city
