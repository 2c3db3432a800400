/*
 * Draws each heads-up control as a plate with its text on top, both kinds taking their baseline
 * from one shared helper so that their text centres alike.
 */
#include "core/heads_up.h"

#include "engine/render/font.h"

namespace city {

namespace {

// The baseline that centres a line of `size` vertically in a box `height` tall.
float middle_baseline(const engine::Canvas& canvas, float height, float size) {
  const engine::Font* font = canvas.font();
  const float ascent = font ? font->ascent(size) : size * 0.76f;
  // Descent is negative, below the baseline: without a font, size 16 gives 12.16 - 3.84 = 8.32, so
  // a box 40 tall has its baseline at 20 + 4.16 = 24.16.
  const float descent = font ? font->descent(size) : -size * 0.24f;
  return height * 0.5f + (ascent + descent) * 0.5f;
}

}  // namespace

speed_line::speed_line(std::string text, float pixel_size) : engine::Label(std::move(text), pixel_size) {
  align = engine::TextAlign::center;
  mouse_filter = engine::MouseFilter::pass;
}

void speed_line::draw(engine::Canvas& canvas) {
  const engine::Rect2 r = rect();
  canvas.box(r, plate);
  // An empty line still shows its plate.
  if (text().empty()) return;
  canvas.text(engine::vec2(0.0f, middle_baseline(canvas, r.size.y, font_size)), text(), font_size, color,
              engine::TextAlign::center, r.size.x, outline, outline_color);
}

hud_button::hud_button(std::string text) : engine::Button(std::move(text)) {
  mouse_filter = engine::MouseFilter::pass;
}

void hud_button::draw(engine::Canvas& canvas) {
  const engine::Rect2 r = rect();
  // Disabled wins over pressed; the font colour below must be chosen in the same order, or plate
  // and text would show different states.
  const engine::BoxStyle& style = disabled ? disabled_style : is_pressed() ? pressed_style : normal;
  canvas.box(r, style);
  if (text().empty()) return;
  const engine::Color c = disabled ? font_disabled_color : is_pressed() ? font_pressed_color : font_color;
  canvas.text(engine::vec2(0.0f, middle_baseline(canvas, r.size.y, font_size)), text(), font_size, c,
              engine::TextAlign::center, r.size.x, outline, outline_color);
}

}  // namespace city
