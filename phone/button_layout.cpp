#include "phone/button_layout.h"

#include <cmath>

namespace city {

namespace {

constexpr std::string_view FOOT = "foot_";

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A place the file may hold: both components finite and within 0..1.
bool sound_place(const engine::SettingsVec2& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0;
}

}  // namespace

button_layout::button_layout() : engine::CanvasItem("editor") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

std::vector<std::string_view> button_layout::keys(std::string_view layout) {
  const bool foot = starts_with(layout, FOOT);
  const std::string_view rest = foot ? layout.substr(FOOT.size()) : layout;
  if (starts_with(rest, "pad_")) {
    if (foot) return {"pad", "drift", "phone", "board", "job"};
    return {"pad", "brake", "gas", "drift", "phone", "board", "job", "view"};
  }
  return {"left", "right", "brake", "gas", "drift", "phone", "board", "job", "weather", "view"};
}

void button_layout::setup(drive& game) {
  game_ = &game;
  visible = false;
}

void button_layout::arrange(engine::vec2 /*screen*/, float zoom, float /*top*/) {
  unit = zoom;
}

void button_layout::open() {}

void button_layout::handle(const engine::InputEvent& /*event*/) {}

void button_layout::finish(bool /*commit*/) {
  visible = false;
}

void button_layout::read_config(const engine::Settings& cfg) {
  saved.clear();
  const bool foot_profile = cfg.has_section("foot_hud");
  for (std::string_view layout : LAYOUTS) {
    std::string_view section = layout;
    if (starts_with(layout, FOOT) && !foot_profile && !cfg.has_section(layout))
      section = layout.substr(FOOT.size());
    Places places;
    for (std::string_view key : keys(layout)) {
      const std::optional<engine::SettingsVec2> p = cfg.get_vec2(section, key);
      if (p && sound_place(*p)) places[std::string(key)] = *p;
    }
    if (!places.empty()) saved[std::string(layout)] = std::move(places);
  }
}

void button_layout::write_config(engine::Settings& cfg) const {
  for (const auto& [layout, places] : saved) {
    for (const auto& [key, place] : places) cfg.set_vec2(layout, key, place.x, place.y);
  }
}

}  // namespace city
