#include "vehicles/boulevard.h"

#include "core/drive.h"
#include "vehicles/road_incidents.h"

namespace city {

void boulevard::setup(const town& /*district*/, const engine::ShaderMaterialRef& /*road*/,
                      const engine::Curve3D& /*path*/) {}

void boulevard::add_car(engine::Node* car, int i, int count) {
  // Out of order or beyond the ring: not a ring vehicle.
  if (car == nullptr || i != static_cast<int>(cars.size()) || i >= count) return;
  cars.push_back(car);
}

void boulevard::update(drive& game, double dt) {
  // A vehicle knocked by the player plays its knock and recovery where it stands.
  const engine::Node* subject = game.focus();
  if (subject == nullptr) return;
  const engine::vec3 near = subject->global_position();
  for (engine::Node* car : cars) {
    if (car != nullptr) road_incidents::stopped(*car, near, static_cast<float>(dt));
  }
}

}  // namespace city
