// The bus stop controller of the ring. For now the bus serves no stop.
#pragma once

#include "characters/street_people.h"

namespace city {

class drive;
class walker;

class transit {
 public:
  static constexpr int RIDER = 2;          // the street pedestrian who rides the bus
  static constexpr float PICKUP = 408.0f;  // m along the traffic path: the boarding stop
  static constexpr float EXIT = 199.0f;    // the alighting stop

  float doors = 0.0f;  // door opening 0..1
  bool boarding = false;
  void reset();
  // Places the rider for this step when the bus has it; false while it walks as usual.
  bool ride(drive& city, walker& figure, street_people::Pedestrian& state, double dt);
};

}  // namespace city
