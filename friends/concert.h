// Group trips of the friends room (its `tour`). For now no trip runs.
#pragma once

namespace city {

class party;

class concert {
 public:
  int phase = 0;  // 0 none, 1 and 2 the legs, 3 finished
  void tick(party& room, double dt);
};

}  // namespace city
