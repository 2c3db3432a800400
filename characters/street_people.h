// The nine street pedestrians (the main object's `people`). For now each is a bare figure standing
// hidden under the main object; none walks.
#pragma once

#include "characters/walker.h"
#include "vehicles/commute.h"

#include <vector>

namespace city {

class drive;

class street_people {
 public:
  static constexpr int COUNT = 9;

  struct Pedestrian {
    bool moving = false;
    float stride = 0.0f;
    float lift = 0.0f;
  };

  std::vector<Pedestrian> states;  // pedestrian i belongs with figure i

  // Adds pedestrian `n`: its figure goes under the main object and onto its `pedestrians` list.
  void add(drive& game, int n);
  void tick(drive& game, double dt);
  // Lends a free side-street pedestrian to the new ride `key` of the side-street traffic; `near` is
  // the curve offset nearest the player. For now none is free.
  void assign(drive& city, int key, const commute::Run& run, float near);
};

}  // namespace city
