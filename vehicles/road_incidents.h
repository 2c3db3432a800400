// Contacts and crashes; the main object's `incidents` holds the player's crash state. For now the
// car is never hit, so it is never disabled.
#pragma once

#include <cstdint>

namespace city {

class road_incidents {
 public:
  static constexpr uint32_t CAR_MASK = 17;
  static constexpr uint32_t WHEEL_STOP = 16;

  bool disabled = false;  // the car is wrecked
  float severity = 0.0f;
  void repair();
};

}  // namespace city
