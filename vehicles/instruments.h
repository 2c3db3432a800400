// The speed and gear readout under the speed line. For now it keeps what it would show and draws
// nothing.
#pragma once

#include "engine/render/controls.h"

#include <string>

namespace city {

class instruments : public engine::Control {
 public:
  instruments();

  int value = 0;
  int gear = 1;
  int bars = 0;
  std::string practice;
  bool shift = false;

  void tick(float speed, int stage, float revs);
  void set_practice(const std::string& text, bool below_route);
};

}  // namespace city
