// The shop and loft interiors (the main object's `room`). For now no interior can be entered.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace city {

class drive;

class interior : public engine::Node {
 public:
  static constexpr int KINDS = 5;

  interior() : engine::Node("room") {}

  bool active = false;
  int candidate = -1;
  int touch = -2;  // look-around finger, -2 none
  engine::vec2 last{0.0f};
  float slide = 0.0f;
  float bend = 0.0f;
  int kind = -1;
  engine::Node* water = nullptr;

  void enter(drive& game, int kind_index);
  void scan(drive& game, double dt);
  void tick(double dt, float forward, float turn);
  void drag(int id, engine::vec2 point);
};

}  // namespace city
