#include "phone/career.h"

namespace city {

void career::tick(drive& /*game*/, double /*dt*/) {}

void career::restore(const std::vector<double>& /*snapshot*/) {}

}  // namespace city
