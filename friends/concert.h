// Group trips of the friends room (its `tour`). For now no trip runs and its phone page draws
// nothing.
#pragma once

namespace city {

class handset;
class party;

class concert {
 public:
  static constexpr int FESTIVAL = 4;  // the combined trip's row
  int phase = 0;      // 0 none, 1 and 2 the legs, 3 finished
  int selected = 0;   // the row chosen on page 21, 0..4
  int proposed = -1;  // the route a passenger proposed to this driver, -1 none
  void tick(party& room, double dt);
  // Page 21 "Едем вместе".
  void draw(handset& phone) const;
};

}  // namespace city
