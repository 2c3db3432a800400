// The roadside placement of the map screen (its `launch`). For now no kerb spot is ever found.
#pragma once

namespace city {

class drive;

class arrival {
 public:
  // Parks the car beside a walking player; refused (false) for now.
  bool summon(drive& game);
};

}  // namespace city
