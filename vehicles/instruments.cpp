/*
 * Reduces speed and revs to the whole numbers that are drawn, keeps them with the gear and a
 * status text, and paints them on request. Both setters compare new values with the stored ones
 * and queue a redraw only on a difference, while drawing reads the stored state and changes none
 * of it.
 */
#include "vehicles/instruments.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "engine/data/number_text.h"

namespace city {

namespace {

// A whole number from a real that may be anything: non-finite reads as 0, the rest is clamped
// before rounding so no cast overflows.
int whole(double x, int lo, int hi) {
  if (!std::isfinite(x)) return 0;
  const std::optional<int64_t> n =
      engine::round_to_int(std::clamp(x, static_cast<double>(lo), static_cast<double>(hi)));
  return n ? static_cast<int>(*n) : 0;
}

}  // namespace

instruments::instruments() : engine::Control("instruments") {
  mouse_filter = engine::MouseFilter::ignore;
  size = engine::vec2(WIDTH, 40.0f);
  backdrop = engine::BoxStyle::flat(engine::Color::hex("9cfce824"), 10.0f);
  backdrop.set_border(1.0f, engine::Color::hex("a9fff860"));
}

void instruments::tick(float speed, int stage, float revs) {
  // The sign is dropped, so reversing at -5 m/s shows 18.
  const int shown = whole(std::fabs(static_cast<double>(speed)) * 3.6, 0, 99999);
  // Revs become a bar count before the comparison, so changes too small to move a bar cause no
  // redraw: 0.4 gives 4.4 and lights 4.
  const int lit = whole(static_cast<double>(revs) * BARS, 0, BARS);
  // The gear follows the gearbox on every tick, so a shift alone redraws.
  const bool changed = shown != value || stage != gear || lit != bars;
  value = shown;
  gear = stage;
  bars = lit;
  if (changed) queue_redraw();
}

void instruments::set_practice(const std::string& text, bool below_route) {
  // Repeating the same text and position costs only this comparison.
  if (text == practice && below_route == shift) return;
  practice = text;
  shift = below_route;
  queue_redraw();
}

std::string instruments::gear_text() const {
  if (gear == 0) return "R";
  std::string text = "D";  // appended: GCC 12 falsely warns (-Wrestrict) on "D" + a temporary
  return text += engine::format_int(gear);
}

engine::Color instruments::accent() const {
  return engine::Color::hex(gear == 0 ? REVERSE_ACCENT : ACCENT);
}

void instruments::draw(engine::Canvas& canvas) {
  using engine::vec2;
  const engine::Color tone = accent();
  if (!practice.empty()) {
    canvas.text(vec2(0.0f, shift ? 115.0f : 68.0f), practice, 19.0f, tone, engine::TextAlign::center, WIDTH,
                6.0f, engine::Color::hex(OUTLINE));
  }
  canvas.box(engine::Rect2(10.0f, 6.0f, 46.0f, 28.0f), backdrop);
  canvas.text(vec2(10.0f, 26.0f), gear_text(), 16.0f, tone, engine::TextAlign::center, 46.0f);
  // Right-aligned to end at x = 108, so the unit at 113 stays put as the number of digits changes.
  canvas.text(vec2(57.0f, 30.0f), engine::format_int(value), 28.0f, engine::Color(), engine::TextAlign::right,
              51.0f);
  canvas.text(vec2(113.0f, 28.0f), UNIT, 14.0f, engine::Color::hex(UNIT_COLOR), engine::TextAlign::left,
              40.0f);
  const engine::Color red = engine::Color::hex(RED_BARS);
  const engine::Color dark = engine::Color::hex(DARK_BARS);
  for (int j = 0; j < BARS; ++j) {
    const float x = 162.0f + 5.2f * static_cast<float>(j);
    const float height = 6.0f + 1.25f * static_cast<float>(j);
    // Bar j is lit when j is below the count: with 10 lit, bars 0 to 8 take the gear's accent, bar
    // 9 is red and bar 10 stays dark.
    const engine::Color color = bars > j ? (j >= 9 ? red : tone) : dark;
    canvas.line(vec2(x, 28.0f), vec2(x, 28.0f - height), color, 2.9f, true);
  }
}

}  // namespace city
