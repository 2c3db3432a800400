// The aerial traffic of the map view. For now there is none: a tile's path raster and routes are
// not read when its cover is loaded, and in the live map tab the main-road actors are not drawn yet.
#pragma once

namespace city {

class drive;

class flight_paths {
 public:
  static constexpr float TRAFFIC_SPAN = 2900.0f;
  void tick(drive& game, double dt);
  // A tile's path raster into its cover layer and its routes; nothing for now.
  void load_cell(int /*id*/, int /*layer*/) {}
  // Forgets an evicted tile's routes; nothing for now.
  void forget(int /*id*/) {}
};

}  // namespace city
