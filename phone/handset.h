// The in-game phone on the heads-up layer: a hand-drawn panel of 322 x 470 phone units over the
// game, which serves as the menu ("Меню", page -1), the pause screen while driving (page 26) and the
// host of the pages that the other components draw with its drawing kit. It owns the wallet and the
// wardrobe, keeps the two control profiles, and reads and writes the settings file.
//
// While the phone is shown the main object's physics step does nothing and every input goes to the
// phone (`choose`). A page is drawn whole on each redraw, and only when a redraw was asked for (an
// action, a notice, a host update, a page owner): the dim, the panel, the title, the close and back
// buttons, the page's body and the bar. While it is drawn, each tappable element registers its
// action and rectangle in `hits`; a press is looked up there in order and its action goes to
// `trigger`, which changes state, routes the action to its owner and asks for a redraw. The hits
// are emptied after every handled action, so a second press before the redraw finds nothing.
//
// Drawing kit: every page is drawn in phone units, the 322 x 470 face with y downward; label
// positions are text baselines and colours are "rrggbb" or "rrggbbaa" text. The kit draws only
// inside the phone's drawing, where `pen` is the canvas being recorded. Pages whose owner draws
// nothing yet show the frame alone.
//
// Layout: the panel's scale k follows the screen (`scale_for`); on a screen too small for any
// panel (k <= 0, a minimised window) the phone stays unlaid: it draws nothing and takes no press.
//
// Control profiles: the live fields (`zoom`, `opacity`, `lift`, `swapped`, `analog` and the
// per-button opacities `alphas()`) belong to the mode in `on_foot`; `profiles` holds the stored
// copy of each mode, driving first. Each mode owns its per-button map: the live one is always its
// own slot's, never copied from the other mode.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "characters/wardrobe.h"
#include "engine/data/settings.h"
#include "engine/render/canvas.h"
#include "phone/pocket.h"
#include "phone/settings_file.h"

namespace city {

class drive;
struct person;

// The phone's hit areas in the order the page registered them. `hits[action] = rect` registers an
// area; an action registered twice (the pause page's row and the close button both close) keeps
// both areas, a press trying them in order, while `at` and `find` answer the latest one.
class hit_map {
 public:
  using entry = std::pair<std::string, engine::Rect2>;

  engine::Rect2& operator[](std::string_view action);
  // The latest area of `action`; an empty rectangle when there is none.
  const engine::Rect2& at(std::string_view action) const;
  const entry* find(std::string_view action) const;
  size_t count(std::string_view action) const { return find(action) != nullptr ? 1 : 0; }
  // The action of the first area that holds `point`, or null.
  const std::string* locate(engine::vec2 point) const;
  void clear() { entries_.clear(); }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  std::vector<entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<entry> entries_;
};

class handset : public engine::CanvasItem {
 public:
  static constexpr std::array<std::string_view, 10> KEYS{"left",  "right", "brake", "gas",     "drift",
                                                         "phone", "board", "job",   "weather", "view"};
  static constexpr std::string_view MINT = "78f5d6";
  static constexpr std::string_view MUTED = "b8ced9";
  // The phone draws its frame and pages: Tab, "Меню", the guided walk's job button and the stage's
  // view button open it.
  static constexpr bool DRAWS = true;

  // ---- pages ----
  static constexpr int HOME = -1;    // "Меню"
  static constexpr int MAP = 0;      // the district's map
  static constexpr int ROUTE = 5;    // the jobs and the way back to the start
  static constexpr int GARAGE = 1;   // bodies, rims, paint and the motorcycle
  static constexpr int CONTROLS = 3;  // the live control profile and the layout editor
  static constexpr int WORLD = 4;    // weather, time of day and foliage
  static constexpr int TUNING = 10;  // window film, underglow, body kit, sound, mirrors
  static constexpr int COAST = 6;      // the waterfront's places
  static constexpr int DISTRICTS = 7;  // the residential districts
  static constexpr int FRIENDS = 8;
  static constexpr int GESTURES = 11;
  static constexpr int BUTTONS = 12;  // one button's own opacity
  static constexpr int HELP = 25;
  static constexpr int MEETING = 24;
  static constexpr int PAUSE = 26;
  static constexpr int PAGE_COUNT = 29;  // pages 0..28 besides the home page
  static constexpr std::array<std::string_view, PAGE_COUNT> PAGES{
      "Владивосток", "Гараж",         "Гардероб",       "Управление",  "Мир и графика", "Маршрут",
      "Побережье",   "Жилые районы",  "Друзья",         "Заезды",      "Тюнинг",        "Жесты",
      "Кнопки",      "Приложения",    "Мой счёт",       "Коллекция авто", "Квартира",   "Магнитола",
      "Синхронизация", "Концерт",     "Интерьер",       "Едем вместе", "Прогресс",      "Достижения",
      "Встреча",     "Как играть",    "Пауза",          "Мои образы",  "Мои рекорды"};
  // The title drawn at the top: "Меню" on the home page.
  static std::string_view title(int page);
  // Where "back" leads from `page`; pages outside the table go to the pause page when the phone was
  // opened as the driving pause, else home.
  static int back_of(int page, bool driving_pause);

  // ---- the panel ----
  static constexpr float WIDTH = 322.0f, HEIGHT = 470.0f;
  static constexpr float RIGHT_INSET = 43.0f;  // landscape: the panel's right edge from the screen's
  // The panel's scale k on a screen of `screen` pixels (portrait when taller than wide): 0 or less
  // when no panel fits.
  static float scale_for(engine::vec2 screen);
  // The panel's top-left corner on that screen at scale k: centred, and in landscape hugging the
  // right edge.
  static engine::vec2 corner_for(engine::vec2 screen, float k);

  // A control setting's range, the step of its phone buttons and its default, in percent (`lift`
  // in pixels).
  struct Range {
    int low, high, step, standard;
  };
  static constexpr Range ZOOM{80, 122, 7, 100};
  static constexpr Range OPACITY{35, 100, 10, 100};
  static constexpr Range LIFT{0, 55, 11, 0};
  static constexpr Range ALPHA{25, 100, 5, 100};  // a button's own opacity
  static constexpr float PAUSE_SPEED = 0.35f;     // m/s: opened this fast outside the room, it pauses
  static constexpr float MAP_METRES = 9.0f;       // metres per phone unit of the map page at rest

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

  // ---- phone state ----
  int page = HOME;
  hit_map hits;
  std::string hint;    // one line the pages show in their hint spot
  bool dirty = false;  // the settings changed since the last successful write
  int music = -1;      // the host's music: -1 none, 0 or 1 (which one plays is the host's)
  bool driving_pause = false;  // opened as the pause screen
  engine::vec3 selected{engine::INF, engine::INF, engine::INF};  // the map mark picked, none
  engine::vec2 map_center{0.0f};  // the map page's view: its centre (world x, z) ...
  float metres = MAP_METRES;      // ... and metres per phone unit
  int64_t meeting_peer = 0;       // the friend on the meeting page
  bool job_available = false;     // written by the physics step: a job can start or stop here
  int button_id = 0;              // the button on the per-button opacity page
  float k = 0.0f;                 // the panel's scale as laid out; 0: not laid out
  engine::vec2 screen{0.0f};      // the screen it was laid out for
  city::pocket pocket;
  city::wardrobe wardrobe;
  drive* game = nullptr;
  std::function<void()> toggle_music;  // the player asked to play or pause the music
  city::settings_file settings;

  void setup(drive& game_);
  // Scales and places the panel for a screen of that size; on a screen too small for it the phone
  // stays unlaid.
  void layout(engine::vec2 screen_);
  bool laid() const { return k > 0.0f; }
  void open();
  void close();
  // A press at a screen point while shown: outside the panel it closes the phone, inside it runs
  // the first hit that holds it; a point in no hit does nothing.
  void choose(engine::vec2 point);
  // Runs one action string (`point`: the press in phone units, the origin from code) by the
  // phone's dispatch table; an action that matches no row does nothing.
  void trigger(const std::string& action, engine::vec2 point = engine::vec2(0.0f));
  // Shows page N with the effects of opening it (the meeting friend selected, the records asked
  // for, the trip chosen, the wallet refreshed; the map view back at the player, no hint, no mark).
  void open_page(int n);
  // A friend's name as the pages show it: its first `letters` code points, invalid bytes repaired
  // and control characters left out.
  static std::string shown_name(std::string_view name, size_t letters);
  // The friend's race start the player may take now (the selected friend's, else the first in the
  // room's order), or null; and the key that takes it.
  const person* open_start() const;
  static std::string start_key(const person& p);
  // The meeting friend's state and distance as the card shows them; empty when he is not in the room.
  std::string meeting_line() const;
  // Where a world point (x, z) stands on the map page, in phone units.
  engine::vec2 map_point(engine::vec2 world) const;
  // The per-frame update: the wallet's request deadlines while a wallet page (14 to 26) shows.
  void process(double dt) override;
  engine::Rect2 rect() const override { return engine::Rect2(0.0f, 0.0f, WIDTH, HEIGHT); }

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
  // The three frame-rate buttons at y (the pause and world pages).
  void rate_buttons(float y);
  // The drawing callback: empties `hits` and draws the frame around the page.
  void draw(engine::Canvas& canvas) override;

  // ---- profile operations ----
  // A button's opacity 0.25..1: its own, else the profile's for the first five, else 1.
  float button_alpha(std::string_view key) const;
  std::string caption(std::string_view key) const;
  std::vector<std::string_view> visible_keys() const;
  // The key the per-button page shows: entry `button_id` of the keys shown, wrapped.
  std::string_view shown_key() const;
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

 private:
  // A change of page: leaving page 2 frees the wardrobe's mirror, leaving page 27 drops its pending
  // overwrite and the hint.
  void set_page(int n);
  // The rate the player picked: 20 with the saver on, 60 in smooth mode, else 30.
  int picked_rate() const;
  // The dispatch rows that route to the garage, tuning, world and control pages and to the map,
  // route and coast pages; true when the row matched.
  bool settings_action(const std::string& action);
  // The pages of the car, the world and the controls (pages_garage.cpp, pages_world.cpp,
  // pages_controls.cpp), and the actions they own: each true when the action was its own (`pick`:
  // the number of a "pick" action, -1 for another action).
  void garage_page();
  void tuning_page();
  void world_page();
  void controls_page();
  void buttons_page();
  void gestures_page();
  void help_page();
  bool garage_action(const std::string& action, int pick);
  bool world_action(const std::string& action, int pick);
  bool controls_action(const std::string& action);
  // The shore places' pages (pages_coast.cpp): a route to place `place`'s parking, or a jump there.
  void coast_page();
  bool coast_action(int place, bool jump);
  // The map and route pages (pages_map.cpp) and their actions ("map" with the tap `point` in phone
  // units, "overview", "backMap", "stop", "job", "reset").
  void map_page();
  void route_page();
  bool map_action(const std::string& action, engine::vec2 point);
  // Page 9 "Заезды" (pages_races.cpp): the race starts above the race's results.
  void races_page();

  bool places_action(const std::string& action, engine::vec2 point);
  // The friends room's pages (pages_friends.cpp): 8 with the selected friend's rows, 24, the
  // pending seat offer's pair of buttons at y, and the metres from the player to a friend.
  void friends_page();
  void friend_rows(const person& f);
  void meeting_page();
  void ride_buttons(float y);
  int64_t metres_to(const person& p) const;
  void choose_rate(const std::string& action);
  void home_page();
  void pause_page();
  void tile_icon(int tile, engine::vec2 at) const;
  // The page body of the component that draws it; nothing for pages not built yet.
  void page_body();
  // The on-screen buttons' overall opacity (their own opacity is kept apart) and the speed line.
  void show_controls(bool shown);
  void page_attribute(std::string_view name, std::string_view value) const;
};

}  // namespace city
