// Home visits of the friends room (its `visit`). For now no visit runs.
#pragma once

#include "engine/core/math.h"

namespace city {

class visit {
 public:
  bool joined = false;
  bool greeting = false;
  double wave_left = 0.0;
  bool bend = false;
  float sit = 0.0f;
  bool companion = false;
  engine::vec3 target{0.0f};
  void reset();
};

}  // namespace city
