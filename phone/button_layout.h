// The layout editor of the on-screen buttons (the main object's `editor`). For now it never opens.
#pragma once

#include "engine/core/input.h"
#include "engine/render/canvas.h"

namespace city {

class drive;

class button_layout : public engine::CanvasItem {
 public:
  button_layout();

  float unit = 1.0f;

  void setup(drive& game);
  void arrange(engine::vec2 screen, float zoom, float top);
  void handle(const engine::InputEvent& event);
  void finish(bool commit);

 private:
  drive* game_ = nullptr;
};

}  // namespace city
