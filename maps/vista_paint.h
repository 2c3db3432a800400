// The map screen's colours and small rectangle helpers, shared by its drawing and its label
// placement (vista_draw.cpp, vista_labels.cpp).
#pragma once

#include "engine/render/canvas.h"
#include "maps/radar.h"
#include "maps/vista.h"

namespace city::vista_paint {

inline bool finite2(engine::vec2 p) { return engine::finite(p.x) && engine::finite(p.y); }

inline engine::Rect2 grown(const engine::Rect2& r, float by) {
  return {r.position - engine::vec2(by), r.size + engine::vec2(2.0f * by)};
}

inline const engine::Color& ink() {
  static const engine::Color c = engine::Color::hex(vista::INK);
  return c;
}
inline const engine::Color& mint() {
  static const engine::Color c = engine::Color::hex(vista::MINT);
  return c;
}
inline const engine::Color& light() {
  static const engine::Color c = engine::Color::hex(vista::TEXT);
  return c;
}
inline const engine::Color& gold() {
  static const engine::Color c = engine::Color::hex(radar::GOLD);
  return c;
}

}  // namespace city::vista_paint
