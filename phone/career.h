// Experience, levels and achievements. For now nothing is counted or reported.
#pragma once

#include <string>
#include <vector>

namespace city {

class drive;

class career {
 public:
  double driven = 0.0;
  double walked = 0.0;

  void tick(drive& game, double dt);
  // The practice line of the readout; empty while no drift practice runs.
  std::string status() const { return {}; }
  void restore(const std::vector<double>& snapshot);
};

}  // namespace city
