// The bus stop controller of the ring. For now the bus serves no stop.
#pragma once

namespace city {

class transit {
 public:
  float doors = 0.0f;  // door opening 0..1
  bool boarding = false;
  void reset();
};

}  // namespace city
