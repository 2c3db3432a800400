#include "vehicles/boulevard.h"

namespace city {

void boulevard::setup(const town& /*district*/, const engine::ShaderMaterialRef& /*road*/,
                      const engine::Curve3D& /*path*/) {}

void boulevard::add_car(engine::Node* car, int i, int count) {
  // Out of order or beyond the ring: not a ring vehicle.
  if (car == nullptr || i != static_cast<int>(cars.size()) || i >= count) return;
  cars.push_back(car);
}

void boulevard::update(drive& /*game*/, double /*dt*/) {}

}  // namespace city
