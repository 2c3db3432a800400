#include "phone/career.h"

namespace city {

void career::tick(drive& /*game*/, double /*dt*/) {}

void career::restore(const std::vector<double>& /*snapshot*/) {}

void career::practice() {}

void career::job_done(int /*task*/, drive& /*game*/) {}

void career::draw(handset& /*phone*/) const {}

void career::badges(handset& /*phone*/) const {}

}  // namespace city
