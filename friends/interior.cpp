#include "friends/interior.h"

namespace city {

void interior::enter(drive& /*game*/, int /*kind_index*/) {}

void interior::scan(drive& /*game*/, double /*dt*/) { candidate = -1; }

void interior::tick(double /*dt*/, float /*forward*/, float /*turn*/) {}

void interior::drag(int /*id*/, engine::vec2 /*point*/) {}

}  // namespace city
