#include "characters/driver.h"

namespace city {

driver::driver(engine::PhysicsWorld& world) : engine::CharacterBody(world, "person", 0, 5) {
  set_capsule(0.31f, 1.86f, engine::vec3(0.0f, 0.94f, 0.0f));
  avatar = add<walker>("avatar");
}

void driver::setup(const town& /*district*/, engine::Node* vehicle,
                   std::function<float(const engine::vec3&)> height_at, engine::Node* /*hinge*/,
                   engine::Node* /*wheel*/) {
  vehicle_ = vehicle;
  height_at_ = std::move(height_at);
}

void driver::step(double /*dt*/) {}

}  // namespace city
