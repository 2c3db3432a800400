// The aerial traffic of the map view. For now there is none; in the live map tab the main-road
// actors are not drawn yet.
#pragma once

namespace city {

class drive;

class flight_paths {
 public:
  static constexpr float TRAFFIC_SPAN = 2900.0f;
  void tick(drive& game, double dt);
};

}  // namespace city
