#include "maps/skyline.h"

namespace city {

float skyline::height(engine::vec2 /*point*/) const { return 0.0f; }

bool skyline::open_footway(engine::vec2 /*point*/) const { return true; }

}  // namespace city
