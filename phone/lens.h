// The photo mode (the main object's `lens`). For now it never opens (`open` leaves it closed, as a
// screen that draws nothing would take every input) and keeps no album.
#pragma once

#include "engine/core/input.h"
#include "engine/render/canvas.h"

#include <map>
#include <string>

namespace city {

class drive;

class lens : public engine::CanvasItem {
 public:
  lens();

  std::map<int, std::string> fingers;
  bool capturing = false;
  bool moving = false;
  int index = -1;  // album shot shown, -1 none
  int album = 0;   // shots kept

  void setup(drive& game);
  void layout(engine::vec2 screen);
  void handle(const engine::InputEvent& event);
  void move(double dt);
  void open();
  void close();
  void forget();

 private:
  drive* game_ = nullptr;
};

}  // namespace city
