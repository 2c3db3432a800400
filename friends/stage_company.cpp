#include "friends/stage_company.h"

namespace city {

void stage_company::tick(drive& /*game*/, double /*dt*/) {}

void stage_company::release() { hired = false; }

}  // namespace city
