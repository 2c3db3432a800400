#include "maps/stroll.h"

namespace city {

void stroll::include_block(int /*id*/, const std::vector<float>& /*shops*/) {}

}  // namespace city
