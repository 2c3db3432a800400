#include "maps/arrival.h"

namespace city {

bool arrival::summon(drive& /*game*/) { return false; }

}  // namespace city
