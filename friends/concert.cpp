#include "friends/concert.h"

namespace city {

void concert::tick(party& /*room*/, double /*dt*/) {}

}  // namespace city
