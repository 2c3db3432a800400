// The three ready-made cars of the shop. For now applying one changes nothing.
#pragma once

namespace city {

class drive;

class collection_cars {
 public:
  static void apply(drive& game, int index);
};

}  // namespace city
