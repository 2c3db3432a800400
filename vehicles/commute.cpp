#include "vehicles/commute.h"

#include "vehicles/road_incidents.h"

namespace city {

void commute::setup(const town& /*district*/) {}

void commute::tick(drive& /*city*/, engine::Node* subject, double dt, float /*grip*/) {
  if (dt > 0.0) elapsed += dt;
  // A car knocked by the player plays its knock and recovery where it stands.
  if (subject == nullptr) return;
  const engine::vec3 near = subject->global_position();
  for (engine::Node* car : fleet) {
    if (car != nullptr) road_incidents::stopped(*car, near, static_cast<float>(dt));
  }
}

void commute::forget() { curves.clear(); }

}  // namespace city
