// The in-game phone on the heads-up layer, with the wallet, the wardrobe and the settings file.
// It opens and closes, keeps the two control profiles, reads and writes the settings file, routes
// the wardrobe's actions and offers the pages its drawing kit. Of the pages only the wardrobe's two
// draw yet, and the frame around them is still to come (see DRAWS).
//
// Drawing kit: every page is drawn whole on each redraw in phone units, the 322 x 470 face with y
// downward; label positions are text baselines and colours are "rrggbb" or "rrggbbaa" text. While
// a page is drawn, each tappable element registers its action and rectangle in `hits`. The kit
// draws only inside the phone's drawing, where `pen` is the canvas being recorded.
//
// Control profiles: the live fields (`zoom`, `opacity`, `lift`, `swapped`, `analog` and the
// per-button opacities `alphas()`) belong to the mode in `on_foot`; `profiles` holds the stored
// copy of each mode, driving first. Each mode owns its per-button map: the live one is always its
// own slot's, never copied from the other mode.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "characters/wardrobe.h"
#include "engine/data/settings.h"
#include "engine/render/canvas.h"
#include "phone/pocket.h"
#include "phone/settings_file.h"

namespace city {

class drive;

class handset : public engine::CanvasItem {
 public:
  static constexpr std::array<std::string_view, 10> KEYS{"left",  "right", "brake", "gas",     "drift",
                                                         "phone", "board", "job",   "weather", "view"};
  static constexpr std::string_view MINT = "78f5d6";
  static constexpr std::string_view MUTED = "b8ced9";
  // Whether the phone draws anything yet. An open phone takes every input, so until it draws, the
  // player's ways into it (Tab, the "Меню" button, the guided walk's and the concert's buttons)
  // leave it closed; building the phone lifts this.
  static constexpr bool DRAWS = false;
  static constexpr int GARAGE = 1;  // the garage page: bodies, rims, paint and the motorcycle
  static constexpr int WORLD = 4;   // the world page: weather, time of day and foliage
  static constexpr int TUNING = 10;  // the tuning page: window film, underglow, body kit, sound, mirrors

  // A control setting's range, the step of its phone buttons and its default, in percent (`lift`
  // in pixels).
  struct Range {
    int low, high, step, standard;
  };
  static constexpr Range ZOOM{80, 122, 7, 100};
  static constexpr Range OPACITY{35, 100, 10, 100};
  static constexpr Range LIFT{0, 55, 11, 0};
  static constexpr Range ALPHA{25, 100, 5, 100};  // a button's own opacity

  // One stored control profile.
  struct Profile {
    int zoom = ZOOM.standard;
    int opacity = OPACITY.standard;
    int lift = LIFT.standard;
    bool swapped = false;
    bool analog = true;
    std::map<std::string, int, std::less<>> alphas;  // button key -> own opacity, percent
  };

  handset();

  // ---- the live control profile ----
  int zoom = ZOOM.standard;
  int opacity = OPACITY.standard;
  int lift = LIFT.standard;
  bool swapped = false;
  bool analog = true;
  bool on_foot = false;
  std::array<Profile, 2> profiles;  // driving, on foot
  std::map<std::string, int, std::less<>>& alphas() { return profiles[on_foot ? 1 : 0].alphas; }
  const std::map<std::string, int, std::less<>>& alphas() const { return profiles[on_foot ? 1 : 0].alphas; }

  int music = -1;
  city::pocket pocket;
  city::wardrobe wardrobe;
  bool job_available = false;
  int page = 0;
  std::map<std::string, engine::Rect2> hits;
  std::string hint;
  bool dirty = false;  // the settings changed since the last successful write
  drive* game = nullptr;
  std::function<void()> toggle_music;  // the player asked to play or pause the music
  city::settings_file settings;

  void setup(drive& game_);
  void layout(engine::vec2 screen);
  void open();
  void close();
  void choose(engine::vec2 point);
  // Runs one action: the wardrobe's to its `act`, "page" + N opens page N, "back" returns from
  // pages 27 and 11 to 2; "visit" + place 0..4 closes the phone and asks the next physics step for
  // that shore visit (refused with a hint while the player rides in a friend's car); on the garage "moto" switches to the motorcycle (closing the phone) and
  // "pick" + style 0..5 back to the car with that body, a refusal leaving its `hint`; on the world
  // page "pick" + 0..3 sets that weather, "time" the next time of day and "season" the next
  // foliage; then the wardrobe's mirror catches up while page 2 is shown.
  void trigger(const std::string& action);
  // Shows page N: leaving page 2 frees the wardrobe's mirror, leaving page 27 drops its pending
  // overwrite; the hint is cleared.
  void open_page(int n);

  // ---- drawing kit ----
  engine::Canvas* pen = nullptr;
  // A filled box with rounded corners, and a 1-unit border when `border` is not transparent.
  void plate(const engine::Rect2& rect, std::string_view colour, float radius,
             std::string_view border = {}) const;
  // One line of text, centred in `width` or left-aligned, drawn sharp when the phone is scaled up.
  void label(engine::vec2 at, float width, std::string_view text, float size = 16.0f,
             std::string_view tint = "ffffff", bool centred = true) const;
  // A MINT tick around `at`.
  void checkmark(engine::vec2 at, float scale = 1.0f) const;
  // A full-width row (19, y, 284 x 50): at its right end a dot of `colour` when given, else a tick
  // when active and tappable, else a "›" when tappable.
  void row(float y, std::string_view name, const std::string& action, bool active = false,
           std::string_view colour = {});
  // A half-width button in column 0 or 1; without a key it is greyed and inert.
  void half(int column, float y, std::string_view text, const std::string& key, bool active = false);
  // A caption with "−" and "+" buttons around a value.
  void stepper(float y, std::string_view caption, std::string_view value, const std::string& minus,
               const std::string& plus);
  // The drawing callback: empties `hits` and draws the page.
  void draw(engine::Canvas& canvas) override;

  // ---- profile operations ----
  // A button's opacity 0.25..1: its own, else the profile's for the first five, else 1.
  float button_alpha(std::string_view key) const;
  std::string caption(std::string_view key) const;
  std::vector<std::string_view> visible_keys() const;
  // Stores the live fields into the live mode's slot; makes mode `foot` live and loads its fields.
  void keep_controls();
  void use_controls(bool foot);
  // Swaps the profile when the player went on foot (or indoors) or back into the vehicle.
  void sync_controls();

  // ---- the settings file ----
  // Reads every section into the game (the layouts, the frame rate, both profiles, the outfits, the
  // car extras); false when there is no usable file, and then nothing changes.
  bool read_settings();
  // Writes a fresh file with every section; `dirty` keeps the result.
  bool write_settings();
  // The profile of one mode from its sections; `places` tells whether its arrow layouts hold saved
  // places (the default of "analog" is then off).
  static Profile read_profile(const engine::Settings& cfg, std::string_view hud, std::string_view opacities,
                              bool places);
  static void write_profile(engine::Settings& cfg, const Profile& profile, std::string_view hud,
                            std::string_view opacities);
};

}  // namespace city
