// Sprint and drift races of the friends room (its `race`). For now no race ever starts, no
// record is kept and its phone pages draw nothing.
#pragma once

#include <cstdint>
#include <string>

namespace city {

class handset;
class party;

class competition {
 public:
  bool active = false;
  int64_t start = 0;  // clock ms of the start

  void withdraw(party& room);
  void tick(party& room, double dt);
  // A race start of the friends pages ("grid/" + friend + "/" + grid).
  void join(party& room, const std::string& action);
  // Asks the host to save (true) or read the personal records.
  void request(party& room, bool save);
  // Page 28 "Мои рекорды" and the results half of page 9.
  void personal(handset& phone) const;
  void scoreboard(handset& phone) const;
};

}  // namespace city
