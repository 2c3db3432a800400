// Sprint and drift races of the friends room (its `race`). For now no race ever starts.
#pragma once

#include <cstdint>

namespace city {

class party;

class competition {
 public:
  bool active = false;
  int64_t start = 0;  // clock ms of the start

  void withdraw(party& room);
  void tick(party& room, double dt);
};

}  // namespace city
