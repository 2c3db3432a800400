// The nine street pedestrians (the main object's `people`). For now each is a bare figure standing
// hidden under the main object; none walks.
#pragma once

#include "characters/walker.h"
#include "engine/core/math.h"

#include <vector>

namespace engine {
class MeshInstance;
}

namespace city {

class drive;

class street_people {
 public:
  static constexpr int COUNT = 9;

  struct Pedestrian {
    float at = 0.0f;     // m along the path
    float sign = 1.0f;   // walking direction along the path
    engine::MeshInstance* proxy = nullptr;  // the far proxy, none in the live map tab
    bool moving = false;
    float stride = 0.0f;
    float lift = 0.0f;
    int activity = 0;    // 0 walking
    float next = 0.0f;   // s until the next activity
    float hold = 0.0f;   // s left standing still
    engine::vec3 offset{0.0f};  // off the pavement line while dodging
    float duration = 0.0f;      // s of the running sidestep, 0 none
    float margin = 0.0f;        // m of the pavement line left of the path's direction
  };

  std::vector<Pedestrian> states;  // pedestrian i belongs with figure i

  // Adds pedestrian `n`: its figure goes under the main object and onto its `pedestrians` list.
  void add(drive& game, int n);
  void tick(drive& game, double dt);
};

}  // namespace city
