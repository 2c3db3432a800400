#include "friends/concert.h"

namespace city {

void concert::tick(party& /*room*/, double /*dt*/) {}

void concert::draw(handset& /*phone*/) const {}

}  // namespace city
