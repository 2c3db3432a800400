// The on-screen steering wheel and joystick (the main object's `pad`). For now it stays hidden and
// takes no touch; `arrange` already sizes and places the wheel over the left and right buttons.
#pragma once

#include "engine/render/canvas.h"

#include <map>
#include <string>

namespace city {

class drive;

class touch_pad : public engine::CanvasItem {
 public:
  static constexpr float RADIUS = 92.0f;  // of the wheel at control scale 1
  static constexpr float REACH = 1.19f;   // a touch within this many radii of the centre takes it

  touch_pad();

  engine::vec2 axis{0.0f};
  int finger = -2;  // pointer holding it, -2 none
  bool foot = false;
  std::map<int, std::string> pedals;
  float look = 0.0f;
  bool direction = false;
  float radius = 0.0f;        // the wheel's radius, from the last `arrange`
  engine::vec2 rest{0.0f};    // the wheel's centre at rest

  void setup(drive& game);
  void arrange(engine::vec2 screen, float scale);
  void refresh();
  bool covers(const std::string& key) const;
  bool down(int id, engine::vec2 point);
  void move(int id, engine::vec2 point);
  void up(int id);
  void reset();

 private:
  drive* game_ = nullptr;
};

}  // namespace city
