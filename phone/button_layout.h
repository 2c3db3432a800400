// The layout editor of the on-screen buttons (the main object's `editor`). For now it never opens
// (`open` leaves it closed, as a screen that draws nothing would take every input); it keeps the
// player's eight saved layouts and carries them through the settings file.
//
// A layout is named by an optional "foot_" (on foot), an optional "pad_" (the profile uses the pad)
// and "wide" (landscape) or "tall" (portrait). It holds only the controls the player moved, each as
// a place (u, v) within 0..1: the control's top-left corner as a share of its free travel.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.h"
#include "engine/data/settings.h"
#include "engine/render/canvas.h"

namespace city {

class drive;

class button_layout : public engine::CanvasItem {
 public:
  static constexpr std::array<std::string_view, 8> LAYOUTS{
      "wide", "tall", "foot_wide", "foot_tall", "pad_wide", "pad_tall", "foot_pad_wide", "foot_pad_tall"};
  // Kept in the file's own reals, so a place reads back exactly as it was stored.
  using Places = std::map<std::string, engine::SettingsVec2, std::less<>>;

  button_layout();

  float unit = 1.0f;
  // Layout name -> control key -> saved place.
  std::map<std::string, Places, std::less<>> saved;

  // The controls of a layout: "pad" is the steering wheel or the joystick.
  static std::vector<std::string_view> keys(std::string_view layout);

  void setup(drive& game);
  void arrange(engine::vec2 screen, float zoom, float top);
  void open();
  void handle(const engine::InputEvent& event);
  void finish(bool commit);
  // The layout sections of the settings file. A file from before the on-foot profile (no "foot_hud")
  // lets an on-foot layout without a section of its own read the driving one of the same name.
  void read_config(const engine::Settings& cfg);
  void write_config(engine::Settings& cfg) const;

 private:
  drive* game_ = nullptr;
};

}  // namespace city
