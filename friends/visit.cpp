#include "friends/visit.h"

namespace city {

void visit::reset() { *this = visit{}; }

}  // namespace city
