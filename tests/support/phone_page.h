// A phone page drawn headless for the tests of the pages: `draw_page` records the phone's current
// page as a redraw would (frame and body, in phone units at scale 1, no font needed) and lists what
// it drew: its texts with their baselines, sizes and colours, and its hit areas in the order the
// page registered them. The phone's own `hits` are left as the redraw leaves them, so a test can go
// on to `choose` or `trigger`.
//
// Header-only: the test suites collect only *_test.cpp files.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/canvas.h"
#include "phone/handset.h"

namespace city_test {

struct phone_page {
  struct text {
    std::string text;
    engine::vec2 at{0.0f};  // baseline, phone units
    float width = 0.0f;     // the width it is centred in (negative: left-aligned, none)
    float size = 0.0f;
    engine::Color color;
  };
  std::vector<text> texts;
  std::vector<city::hit_map::entry> hits;
  std::vector<engine::CanvasCommand> commands;

  // The first text that reads exactly `s`, or null.
  const text* find(std::string_view s) const {
    for (const text& t : texts) {
      if (t.text == s) return &t;
    }
    return nullptr;
  }
  bool has(std::string_view s) const { return find(s) != nullptr; }
  // The actions of the hit areas, in order.
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const city::hit_map::entry& e : hits) out.push_back(e.first);
    return out;
  }
  // The area of the last registration of `action` (empty when none).
  engine::Rect2 area(std::string_view action) const {
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
      if (it->first == action) return it->second;
    }
    return {};
  }
};

// Draws `phone`'s current page at scale 1 (phone units are then pixels and labels are drawn at their
// own size); a laid-out phone keeps its layout, one that was never laid out stays laid out at 1.
inline phone_page draw_page(city::handset& phone) {
  const float k = phone.k;
  const engine::vec2 screen = phone.screen, corner = phone.position2d, scale = phone.scale2d;
  phone.layout(engine::vec2(384.0f, 655.0f));  // the screen on which the scale is exactly 1
  engine::Canvas canvas(engine::Transform2D{}, engine::Color{}, nullptr);
  phone.draw(canvas);
  if (k > 0.0f) {
    phone.k = k;
    phone.screen = screen;
    phone.position2d = corner;
    phone.scale2d = scale;
  }
  phone_page out;
  out.commands = canvas.take_commands();
  for (const engine::CanvasCommand& c : out.commands) {
    if (c.op != engine::CanvasOp::text) continue;
    out.texts.push_back({c.text, c.to_screen(c.baseline), c.align_width, c.font_size, c.color});
  }
  out.hits.assign(phone.hits.begin(), phone.hits.end());
  return out;
}

}  // namespace city_test
