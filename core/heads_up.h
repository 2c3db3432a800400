// The two kinds of control the heads-up layer is made of: the speed line (a centred text on a
// rounded plate, with the readout drawn inside it) and the on-screen action buttons (a rounded,
// bordered plate with outlined text). Both let pointer input through: the main object's dispatcher
// decides what a touch does.
#pragma once

#include <string>

#include "engine/render/canvas.h"
#include "engine/render/controls.h"

namespace city {

// The speed line: text centred both ways on `plate`.
class speed_line : public engine::Label {
 public:
  explicit speed_line(std::string text = {}, float pixel_size = 16.0f);
  engine::BoxStyle plate;
  void draw(engine::Canvas& canvas) override;
};

// An on-screen button whose text carries an outline and may be clipped to the plate.
class hud_button : public engine::Button {
 public:
  explicit hud_button(std::string text = {});
  float outline = 0.0f;
  engine::Color outline_color{0.0f, 0.0f, 0.0f, 1.0f};
  void draw(engine::Canvas& canvas) override;
};

}  // namespace city
