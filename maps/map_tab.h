// The map-tab bridge of the map screen: host requests, view reports and pins. For now it polls
// nothing and posts no view.
#pragma once

namespace city {

class map_tab {
 public:
  bool primed = false;  // the first useful map-tab view has been posted
  void tick(double dt);
};

}  // namespace city
