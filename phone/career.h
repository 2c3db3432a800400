// Experience, levels and achievements. For now nothing is counted or reported: the level is the
// first, its pages draw nothing and no practice starts; the phone and the minimap already reach it.
#pragma once

#include <string>
#include <vector>

namespace city {

class drive;
class handset;

class career {
 public:
  double driven = 0.0;
  double walked = 0.0;

  void tick(drive& game, double dt);
  // The practice line of the readout; empty while no drift practice runs.
  std::string status() const { return {}; }
  void restore(const std::vector<double>& snapshot);
  // A drift practice starts (the phone closes after it).
  void practice();
  int level() const { return 1; }
  // A finished job (task id of the minimap) is counted.
  void job_done(int task, drive& game);
  // Page 22 "Прогресс" and page 23 "Достижения".
  void draw(handset& phone) const;
  void badges(handset& phone) const;
};

}  // namespace city
