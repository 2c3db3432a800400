// Side-street traffic: pairs of cars on short routes near the player. For now no route is taken.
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

  // One driven route: its line and the lane width.
  struct Run {
    engine::Curve3D curve{1.5f};
    float width = 2.45f;
  };

  std::map<int, engine::Curve3D> curves;  // cached route curves
  std::vector<engine::Node*> fleet;
  std::map<int, Run> rides;  // the routes being driven, by route key
  double elapsed = 0.0;

  void setup(const town& district);
  void tick(drive& city, engine::Node* subject, double dt, float grip);
  // Drops the cached route curves (memory warning).
  void forget();
};

}  // namespace city
