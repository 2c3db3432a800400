#include "friends/bandstand.h"

namespace city {

bool bandstand::floor_access(party& /*room*/) const { return false; }

float bandstand::wide_view(drive& /*game*/, const engine::vec3& /*axis*/, double /*dt*/) { return 0.0f; }

void bandstand::reset() { cursor = 0.0; }

void bandstand::action(handset& /*phone*/, const std::string& /*key*/) {}

void bandstand::draw(handset& /*phone*/) const {}

void bandstand::symbol(engine::Canvas& canvas, engine::vec2 point, float factor, engine::Color colour) {
  using engine::vec2;
  canvas.disc(point + vec2(-1.0f, 2.7f) * factor, 2.42f * factor, colour);
  canvas.line(point + vec2(0.6f, 2.8f) * factor, point + vec2(0.6f, -4.8f) * factor, colour, 1.67f * factor);
  canvas.line(point + vec2(0.0f, -4.33f) * factor, point + vec2(4.0f, -3.1f) * factor, colour, 1.84f * factor);
}

}  // namespace city
