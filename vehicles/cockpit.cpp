#include "vehicles/cockpit.h"

namespace city {

void cockpit::setup(engine::CanvasLayer& /*hud*/, engine::Camera& /*camera*/) {}

void cockpit::release_wings() {}

}  // namespace city
