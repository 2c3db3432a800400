// Contacts and crashes; the main object's `incidents` holds the player's crash state. For now the
// car is never hit, so it is never disabled.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace city {

class walker;

class road_incidents {
 public:
  static constexpr uint32_t CAR_MASK = 17;
  static constexpr uint32_t WHEEL_STOP = 16;

  bool disabled = false;  // the car is wrecked
  float severity = 0.0f;
  void repair();

  // Whether moving a mover placed at `mover` by the world vector `motion` would press it deeper into
  // one of the visible pedestrians `people`; `bounds` is its footprint (half width, half length).
  // A zero motion, or one that leaves a pedestrian or slides along it, is never blocked.
  static bool blocked(const engine::Transform3D& mover, const engine::vec3& motion, engine::vec2 bounds,
                      const std::vector<walker*>& people);
};

}  // namespace city
