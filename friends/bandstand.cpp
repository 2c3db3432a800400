#include "friends/bandstand.h"

namespace city {

bool bandstand::floor_access(party& /*room*/) const { return false; }

float bandstand::wide_view(drive& /*game*/, const engine::vec3& /*axis*/, double /*dt*/) { return 0.0f; }

void bandstand::reset() { cursor = 0.0; }

void bandstand::action(handset& /*phone*/, const std::string& /*key*/) {}

void bandstand::draw(handset& /*phone*/) const {}

}  // namespace city
