#include "maps/map_tab.h"

namespace city {

void map_tab::tick(double /*dt*/) {}

}  // namespace city
