#include "vehicles/instruments.h"

#include <cmath>

namespace city {

instruments::instruments() : engine::Control("instruments") { mouse_filter = engine::MouseFilter::ignore; }

void instruments::tick(float speed, int stage, float /*revs*/) {
  if (std::isfinite(speed) && std::fabs(speed) < 1000.0f) value = static_cast<int>(std::lround(std::fabs(speed) * 3.6f));
  gear = stage;
}

void instruments::set_practice(const std::string& text, bool below_route) {
  practice = text;
  shift = below_route;
}

}  // namespace city
