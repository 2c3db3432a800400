#include "friends/competition.h"

namespace city {

void competition::withdraw(party& /*room*/) { active = false; }

void competition::tick(party& /*room*/, double /*dt*/) {}

}  // namespace city
