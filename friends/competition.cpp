#include "friends/competition.h"

namespace city {

void competition::withdraw(party& /*room*/) { active = false; }

void competition::tick(party& /*room*/, double /*dt*/) {}

void competition::join(party& /*room*/, const std::string& /*action*/) {}

void competition::request(party& /*room*/, bool /*save*/) {}

void competition::personal(handset& /*phone*/) const {}

void competition::scoreboard(handset& /*phone*/) const {}

}  // namespace city
