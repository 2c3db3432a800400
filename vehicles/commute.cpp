#include "vehicles/commute.h"

namespace city {

void commute::setup(const town& /*district*/) {}

void commute::tick(drive& /*city*/, engine::Node* /*subject*/, double dt, float /*grip*/) {
  if (dt > 0.0) elapsed += dt;
}

void commute::forget() { curves.clear(); }

}  // namespace city
