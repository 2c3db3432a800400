// The in-game phone on the heads-up layer, with the wallet, the wardrobe and the settings file.
// For now it draws no page and reads no settings file; it opens and closes.
#pragma once

#include "characters/wardrobe.h"
#include "engine/render/canvas.h"
#include "phone/pocket.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace city {

class drive;

class handset : public engine::CanvasItem {
 public:
  static constexpr std::array<std::string_view, 10> KEYS{"left", "right", "brake", "gas",     "drift",
                                                         "phone", "board", "job",   "weather", "view"};
  static constexpr std::string_view MINT = "78f5d6";
  static constexpr std::string_view MUTED = "b8ced9";
  // Whether the phone draws anything yet. An open phone takes every input, so until it draws, the
  // player's ways into it (Tab, the "Меню" button, the guided walk's and the concert's buttons)
  // leave it closed; building the phone lifts this.
  static constexpr bool DRAWS = false;

  handset();

  int zoom = 100;
  int lift = 0;
  bool swapped = false;
  bool analog = true;
  bool on_foot = false;
  int music = -1;
  city::pocket pocket;
  city::wardrobe wardrobe;
  bool job_available = false;
  int page = 0;
  std::map<std::string, engine::Rect2> hits;
  std::string hint;
  bool dirty = false;
  drive* game = nullptr;
  std::function<void()> toggle_music;  // the player asked to play or pause the music

  void setup(drive& game_);
  void layout(engine::vec2 screen);
  void open();
  void close();
  void choose(engine::vec2 point);
  void trigger(const std::string& action);
  float button_alpha(std::string_view key) const;
  void sync_controls();
};

}  // namespace city
