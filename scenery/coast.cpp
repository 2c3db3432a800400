#include "scenery/coast.h"

namespace city {

void coast::stream(drive& /*game*/, float /*x*/, float /*z*/) {}

}  // namespace city
