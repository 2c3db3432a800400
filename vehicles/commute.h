// Side-street traffic: pairs of cars on short routes near the player. For now no route is taken; a
// car knocked by the player plays its knock and recovery.
#pragma once

#include "engine/data/curve.h"
#include "engine/scene/node.h"

#include <map>
#include <vector>

namespace city {

class town;
class drive;

class commute {
 public:
  static constexpr int LIMIT = 6;
  static constexpr double REACH = 234.0;
  static constexpr int CACHE_SIZE = 12;

  std::map<int, engine::Curve3D> curves;  // cached route curves
  std::vector<engine::Node*> fleet;
  double elapsed = 0.0;

  void setup(const town& district);
  void tick(drive& city, engine::Node* subject, double dt, float grip);
  // Drops the cached route curves (memory warning).
  void forget();
};

}  // namespace city
