// The speed and gear readout inside the heads-up speed line: the gear in a small box, the speed in
// km/h, an 11-bar rev strip and an optional status line beneath. The frame loop feeds it every frame;
// it records its drawing again only when something it shows has changed.
//
// It draws in the speed line's own space, 232 units wide; the heads-up layout scales it with the
// screen (`scale2d`).
#pragma once

#include <string>
#include <string_view>

#include "engine/render/canvas.h"
#include "engine/render/controls.h"

namespace city {

class instruments : public engine::Control {
 public:
  static constexpr float WIDTH = 232.0f;  // the speed line's width before the layout's zoom
  static constexpr int BARS = 11;
  static constexpr std::string_view ACCENT = "75ffe1";
  static constexpr std::string_view REVERSE_ACCENT = "ffaf72";
  static constexpr std::string_view RED_BARS = "ff9766";  // lit bars 9 and 10
  static constexpr std::string_view DARK_BARS = "b0dfec44";
  static constexpr std::string_view UNIT_COLOR = "d4e5ef";
  static constexpr std::string_view OUTLINE = "061525";
  static constexpr std::string_view UNIT = "км/ч";

  instruments();

  int value = 0;  // km/h shown
  int gear = 1;   // 0 reverse, 1..4 forward
  int bars = 0;   // lit rev bars 0..11
  std::string practice;
  bool shift = false;  // the status line sits lower, under the minimap's route line
  engine::BoxStyle backdrop;

  // `speed` signed forward speed in m/s, `stage` the gearbox's gear, `revs` 0 at idle to 1 at the
  // red line.
  void tick(float speed, int stage, float revs);
  void set_practice(const std::string& text, bool below_route);

  // What the gear box reads: "R" in reverse, else "D" and the gear.
  std::string gear_text() const;
  engine::Color accent() const;
  void draw(engine::Canvas& canvas) override;
};

}  // namespace city
