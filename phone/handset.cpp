/*
 * Runs the in-game phone: it fits the panel to the screen, draws the current page, turns presses
 * into named actions and keeps the player's settings in a file. Drawing a page also fills a map
 * from action names to rectangles; a press looks its point up there, and one dispatcher changes
 * the page or passes the action on to the wallet, the wardrobe, the career or the party. A handled
 * action normally empties that map and asks for a redraw, so the next press meets a fresh page.
 * The drawing helpers share a canvas pointer that is set for the length of one draw. Control
 * settings exist both as live fields and as two stored profiles, one for driving and one on foot,
 * and the live fields must be copied back before a switch or a save.
 */
#include "phone/handset.h"

#include <algorithm>
#include <cmath>

#include "core/drive.h"
#include "engine/data/number_text.h"

namespace city {

using engine::Color;
using engine::Rect2;
using engine::vec2;

namespace {

// The button captions of the per-button page and the layout editor, with arrow buttons driving.
struct Caption {
  std::string_view key;
  std::string_view text;
};
constexpr std::array<Caption, 10> CAPTIONS{{{"left", "Влево"},
                                            {"right", "Вправо"},
                                            {"brake", "Тормоз"},
                                            {"gas", "Газ"},
                                            {"drift", "Ручник"},
                                            {"phone", "Меню"},
                                            {"board", "Действие"},
                                            {"job", "Задание"},
                                            {"weather", "Погода"},
                                            {"view", "Камера"}}};
// On foot instead.
constexpr std::array<Caption, 4> FOOT_CAPTIONS{
    {{"gas", "Вперёд"}, {"brake", "Назад"}, {"drift", "Прыжок"}, {"view", "Шаг / бег"}}};

template <size_t N>
std::string_view look_up(const std::array<Caption, N>& table, std::string_view key) {
  // A key that is not in the table gives an empty view; caption() relies on that to fall back from
  // the on-foot captions to the driving ones.
  for (const Caption& c : table) {
    if (c.key == key) return c.text;
  }
  return {};
}

// "back" from the pages that have a page behind them.
constexpr std::array<std::pair<int, int>, 17> BACK{{{9, 8},
                                                    {10, 1},
                                                    {11, 2},
                                                    {12, 3},
                                                    {14, 13},
                                                    {15, 13},
                                                    {16, 13},
                                                    {17, 13},
                                                    {18, 13},
                                                    {19, 13},
                                                    {20, 13},
                                                    {21, 8},
                                                    {23, 22},
                                                    {24, 8},
                                                    {25, 3},
                                                    {27, 2},
                                                    {28, 9}}};

// The home page's six tiles.
struct Tile {
  std::string_view caption;
  std::string_view colour;
};
constexpr std::array<Tile, 6> TILES{{{"Карта", "68d9c1"},
                                     {"Гараж", "ffb581"},
                                     {"Гардероб", "cfacf8"},
                                     {"Управление", "94c8fb"},
                                     {"Графика", "f6db87"},
                                     {"Задания", "f89aab"}}};
constexpr std::string_view ICON_INK = "112b3d";
constexpr float ICON_STROKE = 2.3f;

// The achievements' buttons lead to these pages.
constexpr std::array<std::string_view, 4> BADGE_PAGES{"page5", "page5", "page8", "page19"};

// The three frame rates: title, subtitle, width.
struct Rate {
  std::string_view title;
  std::string_view subtitle;
  float width;
};
constexpr std::array<Rate, 3> RATES{{{"Экономия", "20 кадров/с", 88.0f},
                                     {"Обычно", "30 кадров/с", 88.0f},
                                     {"Плавно", "до 60 кадров/с", 100.0f}}};

// The dispatch rows of the garage, tuning, world and control pages (besides "pick" + i) ...
constexpr std::array<std::string_view, 29> SETTINGS_ACTIONS{
    "mirrors",  "moto",   "film",   "glow",     "kit",      "sound",   "wave",   "dance",
    "cheer",    "clap",   "prevkey", "nextkey", "minuskey", "pluskey", "clearkey", "season",
    "time",     "smaller", "larger", "dimmer",  "brighter", "lower",   "higher", "swap",
    "analog",   "default", "paint",  "repair",  "rims"};
// ... and of the map, route and coast pages (besides "visit" + i and "route" + i).
constexpr std::array<std::string_view, 6> PLACES_ACTIONS{"reset", "job", "backMap", "overview", "stop", "map"};
// The wardrobe's own, from any page.
constexpr std::array<std::string_view, 8> WARDROBE_ACTIONS{"hair", "fit",      "accessory", "face",
                                                           "jacket", "trousers", "zoom",      "rotate"};

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr shortens its count to the text's length, so a text shorter than the prefix simply
  // compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

template <size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view action) {
  return std::find(list.begin(), list.end(), action) != list.end();
}

// The number after `prefix`: plain decimal digits (a leading '-' when `signed_`), as written by
// the pages; anything else is none.
std::optional<int64_t> suffix_number(std::string_view action, std::string_view prefix, bool signed_ = false) {
  if (!starts_with(action, prefix)) return std::nullopt;
  const std::string_view digits = action.substr(prefix.size());
  // At most 18 characters, so the value always fits in 64 bits: the largest is eighteen nines,
  // below the limit of about 9.2e18.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  const size_t first = signed_ && digits[0] == '-' ? 1 : 0;
  // A lone "-" has no digits and is no number.
  if (first == digits.size()) return std::nullopt;
  for (size_t i = first; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
  }
  const std::optional<int64_t> n = engine::parse_int(digits);
  // One way of writing each number: "page05" and "page-0" are not pages.
  if (!n || engine::format_int(*n) != digits) return std::nullopt;
  return n;
}

// "a/b/c" split at each '/'.
std::vector<std::string_view> fields_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "ride/x/7/12" gives four
  // fields, a text without a slash gives one, and two slashes in a row give an empty field between
  // them.
  std::vector<std::string_view> out;
  for (;;) {
    const size_t slash = text.find('/');
    out.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    text.remove_prefix(slash + 1);
  }
}

}  // namespace

// ---- the hit map -----------------------------------------------------------------------------------

Rect2& hit_map::operator[](std::string_view action) {
  // Each use appends an entry, even for a name that is already present, so this is for registering
  // only; looking a name up goes through find() or at(). An action may therefore own several
  // rectangles on one page.
  return entries_.emplace_back(std::string(action), Rect2()).second;
}

// Searches from the end, so the rectangle registered last is the one found for a repeated name.
// locate() goes the other way, because there the earliest entry must win.
const hit_map::entry* hit_map::find(std::string_view action) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->first == action) return &*it;
  }
  return nullptr;
}

// An unknown action gives a shared empty rectangle instead of adding an entry, so asking never
// changes what can be pressed.
const Rect2& hit_map::at(std::string_view action) const {
  static const Rect2 none;
  const entry* e = find(action);
  return e != nullptr ? e->second : none;
}

// The first registered rectangle that contains the point wins where several overlap. The pointer
// leads into the map itself, so it must not be used after the map is cleared or added to.
const std::string* hit_map::locate(vec2 point) const {
  for (const entry& e : entries_) {
    if (e.second.has_point(point)) return &e.first;
  }
  return nullptr;
}

// ---- pages and layout ------------------------------------------------------------------------------

std::string_view handset::title(int n) {
  if (n == HOME) return "Меню";
  return n >= 0 && n < PAGE_COUNT ? PAGES[static_cast<size_t>(n)] : std::string_view();
}

// Pages without an entry in BACK return to the root, and which root depends on how the phone was
// opened. Page 12 goes to 3, and 3 has no entry, so the next step back is the pause page if the
// phone was opened at speed and the home page otherwise.
int handset::back_of(int n, bool pause) {
  for (const auto& [from, to] : BACK) {
    if (from == n) return to;
  }
  return pause ? PAUSE : HOME;
}

// In portrait the tightest of height, width and a cap of 2.68 decides; in landscape the height and
// a cap of 1.07 do. The margins are subtracted first, so a small window gives zero or less: a
// landscape height of 30 leaves -12. layout() treats such a result as no room.
float handset::scale_for(vec2 size) {
  const float w = size.x, h = size.y;
  if (!engine::finite(w) || !engine::finite(h)) return 0.0f;
  if (h > w) return std::min({(h - 185.0f) / HEIGHT, 2.68f, (w - 62.0f) / WIDTH});
  return std::min((h - 42.0f) / HEIGHT, 1.07f);
}

vec2 handset::corner_for(vec2 size, float scale) {
  vec2 at = (size - vec2(WIDTH, HEIGHT) * scale) * 0.5f;
  // In landscape the panel keeps its vertical centring but moves to the right edge, RIGHT_INSET
  // away from it. A square window counts as landscape, as it does in scale_for().
  if (!(size.y > size.x)) at.x = size.x - WIDTH * scale - RIGHT_INSET;
  return at;
}

handset::handset() : engine::CanvasItem("handset") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
  program = "handset";
  set_process(true);  // the wallet's deadlines on its pages
}

void handset::setup(drive& game_) {
  game = &game_;
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
  program = "handset";
  // The handler holds a plain pointer to the game, so the game must outlive the phone's settings
  // object. It is installed before the first read further down.
  settings.report = [g = &game_](const std::string& line) {
    if (g->report_error) g->report_error(line);
  };
  // A finished job reaches the wallet first, then the career.
  pocket.setup(*this);
  // The capture takes the present callback before the assignment replaces it, so an earlier
  // listener goes on being called, ahead of the career. An empty callback is skipped.
  game_.radar->completed = [paid = game_.radar->completed, g = &game_](int task) {
    if (paid) paid(task);
    g->career.job_done(task, *g);
  };
  // The live map tab keeps no settings file: it neither reads nor writes one.
  if (game_.survey_only) return;
  // The folder has to be set before read_settings() loads from it.
  settings.place(game_.services().settings_dir);
  read_settings();
}

void handset::layout(vec2 screen_) {
  screen = screen_;
  const float scale = scale_for(screen_);
  queue_redraw();
  // A minimised or tiny window has no room for the panel: unlaid, the phone draws nothing and
  // takes no press until the window grows again.
  if (!(scale > 0.0f) || !std::isfinite(scale)) {
    k = 0.0f;
    return;
  }
  k = scale;
  // choose() undoes this position and scale through the inverse global transform, so drawing and
  // presses work in the same panel units whatever the window size.
  position2d = corner_for(screen_, k);
  scale2d = vec2(k);
}

// ---- opening and closing ---------------------------------------------------------------------------

void handset::page_attribute(std::string_view name, std::string_view value) const {
  if (game != nullptr && game->services().web) game->services().page.set_body_attribute(name, value);
}

void handset::show_controls(bool shown) {
  if (game == nullptr) return;
  // The overall opacity: each button keeps its own (the profile's) apart from it.
  for (const auto& [key, button] : game->buttons) {
    if (button != nullptr) button->self_modulate.a = shown ? 1.0f : 0.0f;
  }
  if (game->speed_label.attached()) game->speed_label->visible = shown;
  // The meter is only hidden here. Showing the controls again does not bring it back; that is left
  // to the code that owns it.
  if (!shown && game->meter.attached()) game->meter->visible = false;
}

void handset::open() {
  if (game == nullptr) return;
  // The profile is matched to driving or walking first, while the controls are still in place;
  // only then are held inputs cleared and the buttons faded out.
  sync_controls();
  game->clear_controls();
  page_attribute("data-phone", "open");
  show_controls(false);
  // Decided once per opening and kept until the next, since back_of() uses it to choose the root
  // page. Speed counts in both directions, so reversing fast enough also gives the short pause
  // menu. In a joined party or on foot the full menu opens at any speed.
  driving_pause = !game->party.joined && !game->walking() && std::fabs(game->speed) >= PAUSE_SPEED;
  set_page(driving_pause ? PAUSE : HOME);
  selected = engine::vec3(engine::INF);
  hint.clear();
  hits.clear();  // nothing of the last time the phone was shown can be pressed
  visible = true;
  queue_redraw();
}

void handset::close() {
  // Closing does not change the page number, so set_page() has no chance to release the wardrobe
  // and it is done here.
  wardrobe.dispose();
  visible = false;
  page_attribute("data-phone", "closed");
  if (game != nullptr) {
    show_controls(true);
    game->clear_controls();
  }
  // Changes made on the pages only mark the settings as dirty, so several of them cost a single
  // save when the phone closes.
  if (dirty) write_settings();
}

void handset::choose(vec2 point) {
  if (!visible || !laid() || !engine::finite(point.x) || !engine::finite(point.y)) return;
  const vec2 local = global_transform2d().inverse() * point;
  // The far edges are exclusive: x equal to WIDTH is already outside. Stating the test as "not
  // inside" also sends a coordinate that is not a number down the closing path. A press inside the
  // panel that meets no action is ignored and leaves the phone open.
  if (!(local.x >= 0.0f && local.x < WIDTH && local.y >= 0.0f && local.y < HEIGHT)) {
    close();
    return;
  }
  const std::string* action = hits.locate(local);
  if (action == nullptr) return;
  const std::string chosen = *action;  // the hits go with the action
  trigger(chosen, local);
}

void handset::process(double /*dt*/) {
  if (visible && page >= 14 && page <= 26) pocket.tick();
}

// ---- the dispatch ----------------------------------------------------------------------------------

void handset::set_page(int n) {
  // Page changes go through here so that what a page holds is released on leaving it. Going from
  // page 2 to 27 disposes of the wardrobe's preview too, and leaving 27 drops a pending
  // replacement together with its hint. Staying on the same page releases nothing.
  if (page == 2 && n != 2) wardrobe.dispose();
  if (page == 27 && n != 27) {
    wardrobe.replace = -1;
    hint.clear();
  }
  page = n;
}

// Does the work of arriving at a page, on top of set_page(): requests, refreshes and a reset of
// the map view. The "back" action uses set_page() alone, so going back repeats none of this and
// keeps the map's centre and scale.
void handset::open_page(int n) {
  set_page(n);
  if (game != nullptr) {
    party& room = game->party;
    // The friend is remembered at arrival, so trigger() can notice when the party's current peer
    // has become someone else and refuse to act on the wrong person.
    if (n == MEETING) meeting_peer = room.peer;
    if (n == 28) room.race.request(room, false);
    if (n == 21) {
      // The order counts: first a festival choice is dropped for anyone whose driver number is not
      // 0, then a tour already proposed overrides whatever was selected.
      if (room.driver != 0 && room.tour.selected == concert::FESTIVAL) room.tour.selected = 0;
      if (room.tour.proposed >= 0) room.tour.selected = room.tour.proposed;
    }
    if ((n >= 14 && n <= 18) || n == 20) pocket.refresh(n);
    map_center = game->radar->here;
  }
  metres = MAP_METRES;
  hint.clear();
  selected = engine::vec3(engine::INF);
}

// The tests run from special to general and the first match wins, so their order is part of the
// behaviour. A stale "netaccept" must be stopped before the general "net" branch, and "reset" with
// a driver set must get its hint before places_action() would carry it out. Branches that return
// early leave the hits and the picture as they were, unless they clear them themselves.
void handset::trigger(const std::string& action, vec2 point) {
  party* room = game != nullptr ? &game->party : nullptr;
  // 1. The meeting page without its friend falls back to the friends page.
  if (page == MEETING && room != nullptr && action != "back" && action != "exit" && action != "page8" &&
      (!room->ready || room->peers.count(meeting_peer) == 0 || room->peer != meeting_peer)) {
    // "back", "exit" and "page8" are let through by the test above, so the player can still leave
    // the page by its own buttons after the friend has gone.
    open_page(FRIENDS);
    room->tell("Друг вышел из встречи");
    hits.clear();
    queue_redraw();
    return;
  }
  // 2. An answer to a ride request that is no longer the meeting friend's.
  if ((action == "netaccept" || action == "netdecline") && page == MEETING && room != nullptr &&
      room->request != meeting_peer) {
    // The request may have been replaced between the draw and the press, so it is compared again
    // now; otherwise an answer meant for one friend could go to another.
    room->tell("Запрос на поездку изменился");
    hits.clear();
    queue_redraw();
    return;
  }
  // 3. Ride keys go to ride sharing as they are; the answer redraws.
  if (starts_with(action, "ride/")) {
    // The key has the form ride/verb/peer/ticket, and a wrong field count, an empty verb or a
    // malformed number drops it. "ride/x/12/3" calls ride sharing with x, 12 and 3. The friends
    // page may act for any peer, the meeting page only for the friend it shows.
    const std::vector<std::string_view> f = fields_of(action);
    if (f.size() != 4 || f[1].empty() || room == nullptr) return;
    const std::optional<int64_t> peer = suffix_number(f[2], "", true);
    const std::optional<int64_t> ticket = suffix_number(f[3], "", true);
    if (!peer || !ticket) return;
    if (page == FRIENDS || (page == MEETING && *peer == meeting_peer)) {
      room->ride_action(std::string(f[1]), *peer, *ticket);
    }
    return;
  }
  bool handled = true;
  const std::optional<int64_t> page_n = suffix_number(action, "page", true);
  if (starts_with(action, "grid/") && room != nullptr && (page == FRIENDS || page == 9)) {
    // 4.
    room->race.join(*room, action);
  } else if ((action == "saveRace" || action == "readRace") && room != nullptr && page == 28) {
    // 5.
    room->race.request(*room, action == "saveRace");
  } else if (action == "meetnext") {
    // 6.
    if (room == nullptr) return;
    room->action("next");
    // Must follow the party's new peer at once: with the old one kept, the first check of this
    // method would throw the next press back to the friends page.
    meeting_peer = room->peer;
    hint.clear();
  } else if ((action == "reset" || action == "job" || starts_with(action, "visit")) && room != nullptr &&
             room->driver != 0) {
    // 7.
    hint = "Сначала выйди из машины";
  } else if (starts_with(action, "show")) {
    // 8.
    if (room == nullptr) return;
    // The four letters of the prefix are cut off, so the receiver sees only its own action name;
    // the "priv" and "net" branches work the same way.
    room->stage.action(*this, action.substr(4));
  } else if (starts_with(action, "priv")) {
    // 9.
    pocket.act(action.substr(4));
  } else if (action.size() == 5 && starts_with(action, "trip") && action[4] >= '0' && action[4] <= '4') {
    // 10.
    if (room == nullptr) return;
    room->tour.selected = action[4] - '0';
  } else if (starts_with(action, "net")) {
    // 11.
    if (room == nullptr) return;
    room->action(action.substr(3));
  } else if (action.size() == 6 && starts_with(action, "badge") && action[5] >= '0' && action[5] <= '3') {
    // 12. The achievements lead to their pages exactly as those pages' own buttons do.
    trigger(std::string(BADGE_PAGES[static_cast<size_t>(action[5] - '0')]), point);
    // "badge2" has become "page8" by now, and the inner call has already cleared the hits and
    // asked for the redraw.
    return;
  } else if (starts_with(action, "page")) {
    // 13.
    if (!page_n || *page_n < HOME || *page_n >= PAGE_COUNT) return;
    // page_n is empty for spellings such as "page05", so only the plain form of a number between
    // HOME and the last page gets here.
    open_page(static_cast<int>(*page_n));
  } else if (places_action(action, point) || settings_action(action)) {
    // 14, 15, 24, 25.
  } else if (among(WARDROBE_ACTIONS, action) ||
             (page == 27 && (action == "cancel" || starts_with(action, "save") || starts_with(action, "wear")))) {
    // 16.
    wardrobe.act(*this, action);
  } else if (action == "exit") {
    // 17.
    close();
  } else if (action == "rate20" || action == "rate30" || action == "rate60" || action == "power") {
    // 18.
    choose_rate(action);
  } else if (action == "practice") {
    // 19.
    if (game != nullptr) game->career.practice();
    close();
  } else if (action == "photo") {
    // 20.
    if (game != nullptr) game->lens->open();
  } else if (action == "layout") {
    // 21.
    if (game != nullptr) game->editor->open();
  } else if (action == "back") {
    // 22.
    set_page(back_of(page, driving_pause));
  } else if (action == "music") {
    // 23.
    if (toggle_music) toggle_music();
  } else {
    handled = false;
  }
  // An action nobody knows changes nothing: the hits stay valid and no redraw is asked for.
  if (!handled) return;
  // The wardrobe's mirror catches up; a second press before the redraw finds nothing to hit.
  if (visible && page == 2) wardrobe.preview(*this);
  hits.clear();
  queue_redraw();
}

int handset::picked_rate() const {
  if (game == nullptr) return motion_budget::ACTIVE;
  // The saver is tested first, so it wins if both flags are set.
  if (game->power.saver) return motion_budget::PARKED;
  return game->power.high_refresh ? motion_budget::FAST : motion_budget::ACTIVE;
}

void handset::choose_rate(const std::string& action) {
  if (game == nullptr) return;
  // "rate30" has no branch of its own; it keeps this starting value, as does any other name that
  // matches none of the tests.
  int rate = motion_budget::ACTIVE;
  if (action == "rate20") {
    rate = motion_budget::PARKED;
  } else if (action == "rate60") {
    rate = motion_budget::FAST;
  } else if (action == "power") {
    // A toggle of the saver that leaves smooth mode behind.
    rate = game->power.saver ? motion_budget::ACTIVE : motion_budget::PARKED;
  }
  game->power.choose_rate(rate, game->viewport());
  // On the web the hosting page is told the same rate, so that both sides run at one pace.
  if (game->services().web) game->services().page.call_number("citySetRate", rate);
  dirty = true;
}

bool handset::places_action(const std::string& action, vec2 point) {
  // The shore places: a jump there or a route to their parking.
  const std::optional<int64_t> visit = suffix_number(action, "visit");
  const std::optional<int64_t> route = suffix_number(action, "route");
  if (visit || route) {
    // Numbers of 100 and above become -1 before the narrowing to int, so a very long number cannot
    // wrap round into a valid place. "visit7" passes 7 and true, "route7" passes 7 and false,
    // "visit250" passes -1.
    const int64_t place = visit ? *visit : *route;
    return coast_action(place < 100 ? static_cast<int>(place) : -1, visit.has_value());
  }
  // Returning false lets the dispatcher try settings_action() and the branches after it.
  if (!among(PLACES_ACTIONS, action)) return false;
  return map_action(action, point);
}

bool handset::settings_action(const std::string& action) {
  const std::optional<int64_t> pick = suffix_number(action, "pick");
  if (!pick && !among(SETTINGS_ACTIONS, action)) return false;
  if (game == nullptr) return true;
  // Three cases share one int: "pick7" gives 7, "pick250" is held at 100, and an action without a
  // number gives -1.
  const int picked = pick && *pick < 100 ? static_cast<int>(*pick) : pick ? 100 : -1;
  // The garage gets the first chance, then the world page; whatever is left goes to the controls.
  // A listed action counts as handled even if none of them used it, so the page is redrawn in any
  // case.
  if (garage_action(action, picked) || world_action(action, picked)) return true;
  controls_action(action);
  return true;
}

// ---- the frame and its pages -----------------------------------------------------------------------

void handset::draw(engine::Canvas& canvas) {
  // Emptied before the layout test, so a phone without room on screen keeps no old rectangles.
  hits.clear();
  if (!laid()) return;
  // 1.
  page_attribute("data-phone-page", engine::format_int(page));
  // From here to the end of this method the drawing helpers work; with no canvas set they return
  // at once, although row() and half() still register their hits.
  pen = &canvas;
  // 3. The whole screen dims behind the panel.
  const engine::Transform2D to_phone = canvas.transform().inverse();
  const vec2 top_left = to_phone * vec2(0.0f);
  // The canvas already works in panel units, so both screen corners are brought back into those
  // units; the dimming then covers the whole screen at any panel scale and position.
  canvas.rect(Rect2(top_left, to_phone * screen - top_left), Color::hex("04101c80"));
  // 4. Shadow, body, highlight.
  plate(Rect2(0.0f, 6.0f, WIDTH, HEIGHT), "00000047", 34.0f);
  plate(Rect2(0.0f, 0.0f, WIDTH, HEIGHT), "112539f4", 34.0f, "d8fbffb0");
  canvas.line(vec2(34.0f, 1.0f), vec2(282.0f, 1.0f), Color::hex("eeffff9b"), 1.4f);
  // 5.
  label(vec2(40.0f, 53.0f), 242.0f, title(page), 22.0f);
  // 6. Registered first, the close and back buttons win over anything a page draws under them.
  hits["exit"] = Rect2(264.0f, 20.0f, 50.0f, 51.0f);
  label(vec2(264.0f, 55.0f), 50.0f, "×", 27.0f, MUTED);
  // The two root pages have nothing behind them, so they get neither the button nor its hit area.
  if (page != HOME && page != PAUSE) {
    hits["back"] = Rect2(8.0f, 20.0f, 50.0f, 51.0f);
    label(vec2(8.0f, 56.0f), 50.0f, "‹", 32.0f, MINT);
  }
  // 7.
  page_body();
  // 8.
  if (page != HOME) plate(Rect2(108.0f, 455.0f, 106.0f, 4.0f), "cbe4f3a5", 2.0f);
  pen = nullptr;
}

// The order of the tests matters. The pages listed before the game test can be drawn without a
// game; those after it use the game unchecked, so a new page that needs it belongs below that
// test.
void handset::page_body() {
  if (page == HOME) {
    home_page();
  } else if (page == PAUSE) {
    pause_page();
  } else if (page == 2) {
    wardrobe.draw(*this);
  } else if (page == 27) {
    wardrobe.saved(*this);
  } else if ((page >= 13 && page <= 18) || page == 20) {
    pocket.draw(*this);
  } else if (game == nullptr) {
    return;
  } else if (page == GARAGE) {
    garage_page();
  } else if (page == TUNING) {
    tuning_page();
  } else if (page == WORLD) {
    world_page();
  } else if (page == CONTROLS) {
    controls_page();
  } else if (page == BUTTONS) {
    buttons_page();
  } else if (page == GESTURES) {
    gestures_page();
  } else if (page == HELP) {
    help_page();
  } else if (page == COAST || page == DISTRICTS) {
    coast_page();
  } else if (page == MAP) {
    map_page();
  } else if (page == ROUTE) {
    route_page();
  } else if (page == 9) {
    races_page();
  } else if (page == FRIENDS) {
    friends_page();
  } else if (page == MEETING) {
    meeting_page();
  } else {
    party& room = game->party;
    if (page == 19) room.stage.draw(*this);
    if (page == 21) room.tour.draw(*this);
    if (page == 22) game->career.draw(*this);
    if (page == 23) game->career.badges(*this);
    if (page == 28) room.race.personal(*this);
  }
}

void handset::home_page() {
  for (size_t i = 0; i < TILES.size(); ++i) {
    // Three tiles to a row: tile 4 falls in column 1 of row 1, at x 18 + 97 = 115 and y 75 + 96 =
    // 171.
    const vec2 at(18.0f + 97.0f * static_cast<float>(i % 3), 75.0f + 96.0f * static_cast<float>(i / 3));
    const Rect2 tile(at, vec2(91.0f, 90.0f));
    // The tile's position in TILES is also the number of the page it opens, so reordering the
    // table changes where the tiles lead.
    hits["page" + std::to_string(i)] = tile;
    plate(tile, "ffffff10", 18.0f, "ffffff14");
    plate(Rect2(at + vec2(23.0f, 8.0f), vec2(45.0f)), TILES[i].colour, 14.0f);
    tile_icon(static_cast<int>(i), at + vec2(23.0f, 8.0f));
    label(at + vec2(0.0f, 74.0f), 91.0f, TILES[i].caption, 13.0f);
  }
  const party* room = game != nullptr ? &game->party : nullptr;
  const bool joined = room != nullptr && room->joined;
  half(0, 271.0f, "Побережье", "page6");
  half(1, 271.0f, joined ? "Друзья • " + std::to_string(room->peers.size()) : "Друзья", "page8", true);
  // While the venue status is "ready" or "retry" this slot leads to the achievements on page 23;
  // otherwise it shows the career level and leads to page 22. Without a game the level shown is 1.
  if (room != nullptr && (room->venue_status == "ready" || room->venue_status == "retry")) {
    half(0, 325.0f, "Новый знак", "page23", true);
  } else {
    const int level = game != nullptr ? game->career.level() : 1;
    half(0, 325.0f, "Уровень " + std::to_string(level), "page22");
  }
  half(1, 325.0f, "Ещё приложения", "page13");
  // Only 0 and 1 are states the music button can show. With any other value the slot offers the
  // help page instead, so the row never has a gap.
  if (music == 0 || music == 1) {
    half(0, 379.0f, music == 0 ? "Пауза музыки" : "Вкл. музыку", "music");
  } else {
    half(0, 379.0f, "Как играть", "page25");
  }
  const bool saver = game != nullptr && game->power.saver;
  half(1, 379.0f, saver ? "Экономия вкл." : "Экономия", "power", saver);
  std::string_view footer = "Владивосток";
  if (game != nullptr && game->power.enabled) {
    footer = saver                    ? "Экономия заряда  ·  20 кадров/с"
             : game->power.high_refresh ? "Плавно  ·  до 60 кадров/с"
                                        : "Обычный режим  ·  до 30 кадров/с";
  }
  label(vec2(0.0f, 452.0f), WIDTH, footer, 13.0f, MUTED);
}

void handset::pause_page() {
  row(91.0f, "Продолжить поездку", "exit", true);
  row(157.0f, "Управление", "page3");
  row(223.0f, "Как играть", "page25");
  // With the power budget enabled the three rates are offered; without it there is a single row
  // that toggles the saver.
  if (game != nullptr && game->power.enabled) {
    label(vec2(0.0f, 309.0f), WIDTH, "Частота кадров", 15.0f, MUTED);
    rate_buttons(326.0f);
  } else {
    row(289.0f, "Экономия заряда", "power", game != nullptr && game->power.saver);
  }
  label(vec2(0.0f, 438.0f), WIDTH, "Для полного меню остановись", 15.0f, MUTED);
}

void handset::rate_buttons(float y) {
  const int picked = picked_rate();
  const int chosen = picked == motion_budget::PARKED ? 0 : picked == motion_budget::FAST ? 2 : 1;
  static constexpr std::array<std::string_view, 3> ACTIONS{"rate20", "rate30", "rate60"};
  for (size_t i = 0; i < RATES.size(); ++i) {
    const Rate& r = RATES[i];
    // The buttons start 92 apart and are 88 wide, which leaves gaps of 4. The last one starts at
    // 203 and is 100 wide, so it ends at 303, flush with the right edge of the full-width rows.
    const Rect2 button(19.0f + 92.0f * static_cast<float>(i), y, r.width, 54.0f);
    hits[ACTIONS[i]] = button;
    const bool on = static_cast<int>(i) == chosen;
    plate(button, on ? MINT : "ffffff13", 14.0f);
    label(vec2(button.position.x, y + 22.0f), r.width, r.title, 14.0f, on ? "102b32" : "ffffff");
    label(vec2(button.position.x, y + 41.0f), r.width, r.subtitle, 12.0f, on ? "102b32" : MUTED);
  }
}

// The tiles' line icons, in the 45 x 45 square at `at`.
void handset::tile_icon(int tile, vec2 at) const {
  if (pen == nullptr) return;
  const Color ink = Color::hex(ICON_INK);
  // The points are taken by value because they are shifted by the tile's corner in place; the
  // shapes below can then be written in the square's own coordinates.
  const auto line = [&](std::vector<vec2> points, bool closed = false) {
    for (vec2& p : points) p += at;
    pen->polyline(points, ink, ICON_STROKE, true, closed);
  };
  switch (tile) {
    case 0:  // a folded map
      line({{9, 13}, {18, 9}, {27, 13}, {36, 9}, {36, 32}, {27, 36}, {18, 32}, {9, 36}}, true);
      line({{18, 9}, {18, 32}});
      line({{27, 13}, {27, 36}});
      break;
    case 1:  // a car with its wheels
      line({{10, 29}, {7, 29}, {7, 23}, {13, 21}, {17, 15}, {29, 15}, {33, 21}, {38, 23}, {38, 29}, {35, 29}});
      line({{20, 29}, {26, 29}});
      line({{15, 21}, {31, 21}});
      pen->ring(at + vec2(15, 29), 4.0f, ICON_STROKE, ink, 16);
      pen->ring(at + vec2(31, 29), 4.0f, ICON_STROKE, ink, 16);
      break;
    case 2:  // a jacket with its collar and zip
      line({{17, 9}, {9, 14}, {7, 25}, {12, 26}, {13, 20}, {13, 36}, {32, 36}, {32, 20}, {33, 26}, {38, 25},
            {36, 14}, {28, 9}},
           false);
      line({{17, 9}, {22.5f, 15}, {28, 9}});
      line({{22.5f, 15}, {22.5f, 36}});
      break;
    case 3:  // three sliders
      for (int i = 0; i < 3; ++i) {
        // The three tracks lie at y 13.5, 22.5 and 31.5, each with its knob at a different x.
        const float y = 13.5f + 9.0f * static_cast<float>(i);
        const float knob = i == 0 ? 16.0f : i == 1 ? 29.0f : 21.0f;
        line({{9, y}, {36, y}});
        pen->disc(at + vec2(knob, y), 3.4f, ink);
      }
      break;
    case 4: {  // the sun with eight rays
      const vec2 c = at + vec2(22.5f, 22.5f);
      pen->ring(c, 6.5f, ICON_STROKE, ink, 24);
      for (int i = 0; i < 8; ++i) {
        // Steps of a quarter of PI, or 45 degrees, so eight rays close the circle. They start 10.5
        // from the centre, clear of the ring of radius 6.5.
        const float a = static_cast<float>(i) * engine::PI * 0.25f;
        const vec2 d(std::cos(a), std::sin(a));
        pen->line(c + d * 10.5f, c + d * 14.5f, ink, ICON_STROKE);
      }
      break;
    }
    default:  // a flag on its pole
      line({{14, 8}, {14, 37}});
      line({{14, 10}, {33, 10}, {28, 16.5f}, {33, 23}, {14, 23}});
      break;
  }
}

// ---- drawing kit -----------------------------------------------------------------------------------

void handset::plate(const Rect2& rect, std::string_view colour, float radius, std::string_view border) const {
  if (pen == nullptr) return;
  engine::BoxStyle style = engine::BoxStyle::flat(Color::hex(colour), radius);
  if (!border.empty()) {
    const Color edge = Color::hex(border);
    // A fully transparent border colour is treated as no border at all.
    if (edge.a > 0.0f) style.set_border(1.0f, edge);
  }
  pen->box(rect, style);
}

void handset::label(vec2 at, float width, std::string_view text, float size, std::string_view tint,
                    bool centred) const {
  if (pen == nullptr) return;
  const Color c = Color::hex(tint);
  const engine::TextAlign align = centred ? engine::TextAlign::center : engine::TextAlign::left;
  // On a phone scaled up the glyphs are rasterised at the larger size and scaled back down.
  const float scale = pen->transform().scale_factor();
  // The factor is the scale rounded up and held between 1 and 3: 1.07 gives 2 and 2.68 gives 3.
  // The small subtraction keeps a scale such as 1.0005, which is 1 apart from rounding, on the
  // direct path.
  const int d = std::clamp(static_cast<int>(std::ceil(scale - 1e-3f)), 1, 3);
  if (d == 1) {
    pen->text(at, text, size, c, align, width);
    return;
  }
  const float f = static_cast<float>(d);
  pen->push();
  pen->translate(at);
  pen->scale(vec2(1.0f / f));
  // Size and width grow by the same factor that the canvas has just shrunk by, so the text takes
  // up the place it would have had, only with finer glyphs.
  pen->text(vec2(0.0f), text, size * f, c, align, width * f);
  pen->pop();
}

void handset::checkmark(vec2 at, float scale) const {
  if (pen == nullptr) return;
  pen->polyline({at + vec2(-7, 0) * scale, at + vec2(-2, 5) * scale, at + vec2(7, -6) * scale}, Color::hex(MINT),
                2.6f * scale, true);
}

void handset::row(float y, std::string_view name, const std::string& action, bool active, std::string_view colour) {
  const Rect2 rect(19, y, 284, 50);
  // An empty action makes a row that is drawn but cannot be pressed, and it gets no checkmark or
  // arrow either.
  if (!action.empty()) hits[action] = rect;
  plate(rect, active ? "23615e" : "ffffff12", 15);
  label(vec2(35, y + 31), 221, name, 16, active ? MINT : "ffffff", false);
  if (pen == nullptr) return;
  const vec2 end(273, y + 25);
  const Color dot = colour.empty() ? Color(0, 0, 0, 0) : Color::hex(colour);
  // One mark at most stands at the right end: a colour dot comes first, then the checkmark of an
  // active row, then the arrow. A missing or fully transparent colour counts as no dot.
  if (dot.a > 0.0f) {
    pen->disc(end, 11, dot);
  } else if (active && !action.empty()) {
    checkmark(end);
  } else if (!action.empty()) {
    label(vec2(end.x - 10, end.y + 8), 20, "›", 22, MINT);
  }
}

void handset::half(int column, float y, std::string_view text, const std::string& key, bool active) {
  // Column 0 covers x 19 to 158 and column 1 covers 164 to 303, so a pair lines up with the edges
  // of a full row.
  const Rect2 rect(static_cast<float>(19 + 145 * column), y, 139, 47);
  // Without a key the button stays visible with a muted caption but takes no press.
  if (!key.empty()) hits[key] = rect;
  plate(rect, active ? "23615e" : "ffffff16", 15);
  label(vec2(rect.position.x, y + 29), rect.size.x, text, 14, key.empty() ? MUTED : MINT);
}

void handset::stepper(float y, std::string_view caption, std::string_view value, const std::string& minus,
                      const std::string& plus) {
  label(vec2(23, y + 29), 153, caption, 16, "ffffff", false);
  const auto button = [&](float x, const std::string& action, std::string_view sign) {
    const Rect2 rect(x, y, 45, 46);
    if (!action.empty()) hits[action] = rect;
    plate(rect, "ffffff19", 15);
    label(vec2(x, y + 31), 45, sign, 23, MINT);
  };
  // The minus button covers x 145 to 190 and the plus button 258 to 303; the value is centred
  // between them, from 189 to 258. An empty action leaves its button drawn but dead, which suits a
  // value at its limit.
  button(145, minus, "−");
  button(258, plus, "+");
  label(vec2(189, y + 29), 69, value, 15);
}

// ---- control profiles ----------------------------------------------------------------------------

float handset::button_alpha(std::string_view key) const {
  // The opacity is chosen in three steps: the button's own value if there is one, then the overall
  // value for the first five names in KEYS, and full opacity for the rest. The order of KEYS
  // therefore matters. Stored values are percentages, clamped before use, so 60 within the limits
  // becomes 0.6.
  const auto own = alphas().find(key);
  if (own != alphas().end())
    return static_cast<float>(std::clamp(own->second, ALPHA.low, ALPHA.high)) * 0.01f;
  const auto first = std::find(KEYS.begin(), KEYS.begin() + 5, key);
  if (first != KEYS.begin() + 5)
    return static_cast<float>(std::clamp(opacity, OPACITY.low, OPACITY.high)) * 0.01f;
  return 1.0f;
}

std::string handset::caption(std::string_view key) const {
  if (key == "phone") return "Меню";
  // With analog steering the pad takes the place of the left arrow and uses its key, so it needs a
  // caption of its own before the tables are asked.
  if (analog && key == "left") return on_foot ? "Джойстик" : "Руль";
  if (on_foot) {
    // Only four keys read differently on foot; "job", for example, is not among them and falls
    // through to the driving caption. A key in neither table gives an empty string.
    if (const std::string_view text = look_up(FOOT_CAPTIONS, key); !text.empty()) return std::string(text);
  }
  return std::string(look_up(CAPTIONS, key));
}

std::vector<std::string_view> handset::visible_keys() const {
  if (!analog) return {KEYS.begin(), KEYS.end()};
  std::vector<std::string_view> keys = button_layout::keys(on_foot ? "foot_pad_tall" : "pad_tall");
  for (std::string_view& key : keys) {
    // The layout calls the control "pad", while captions and opacities are kept under "left", so
    // the name is translated here.
    if (key == "pad") key = "left";
  }
  return keys;
}

// Copies the live values into the slot of the profile in use, so on_foot must still name that
// profile when this runs. The opacities of single buttons are not among the values copied.
void handset::keep_controls() {
  Profile& slot = profiles[on_foot ? 1 : 0];
  slot.zoom = zoom;
  slot.opacity = opacity;
  slot.lift = lift;
  slot.swapped = swapped;
  slot.analog = analog;
}

void handset::use_controls(bool foot) {
  // The flag is switched before the slot is picked, since it selects the slot. The live values are
  // overwritten here, so any change to them that keep_controls() has not stored is lost.
  on_foot = foot;
  const Profile& slot = profiles[on_foot ? 1 : 0];
  zoom = slot.zoom;
  opacity = slot.opacity;
  lift = slot.lift;
  swapped = slot.swapped;
  analog = slot.analog;
}

void handset::sync_controls() {
  if (game == nullptr) return;
  // An active room counts as being on foot, even if the player is not walking at that moment.
  const bool foot = game->walking() || game->room->active;
  // No switch happens during the person's transition or while the layout editor is open. Nothing
  // is queued for later: the next call compares the state afresh and catches up then.
  if (foot == on_foot || game->person->transition || game->editor->visible) return;
  // Store, switch, then resize: the old profile must be saved while its flag still holds, and the
  // buttons must be laid out from the new values.
  keep_controls();
  use_controls(foot);
  game->resize();
}

// ---- the settings file ---------------------------------------------------------------------------

handset::Profile handset::read_profile(const engine::Settings& cfg, std::string_view hud,
                                       std::string_view opacities, bool places) {
  Profile p;
  p.zoom = settings_file::whole(cfg, hud, "zoom", ZOOM.standard, ZOOM.low, ZOOM.high);
  p.opacity = settings_file::whole(cfg, hud, "opacity", OPACITY.standard, OPACITY.low, OPACITY.high);
  p.lift = settings_file::whole(cfg, hud, "lift", LIFT.standard, LIFT.low, LIFT.high);
  p.swapped = settings_file::flag(cfg, hud, "swap", false);
  // Buttons the player placed by hand mean the player chose the arrows.
  p.analog = settings_file::flag(cfg, hud, "analog", !places);
  for (std::string_view key : KEYS) {
    // The default of -1 means that the file has no value for this button. No entry is made then,
    // and button_alpha() falls back to the overall opacity.
    const int own = settings_file::whole(cfg, opacities, key, -1, ALPHA.low, ALPHA.high);
    if (own >= 0) p.alphas[std::string(key)] = own;
  }
  return p;
}

void handset::write_profile(engine::Settings& cfg, const Profile& profile, std::string_view hud,
                            std::string_view opacities) {
  const std::string section(hud);
  cfg.set_int(section, "zoom", profile.zoom);
  cfg.set_int(section, "opacity", profile.opacity);
  cfg.set_int(section, "lift", profile.lift);
  cfg.set_bool(section, "swap", profile.swapped);
  cfg.set_bool(section, "analog", profile.analog);
  // Only buttons with a value of their own are written, so the others come back as missing and go
  // on following the overall opacity.
  for (const auto& [key, value] : profile.alphas) cfg.set_int(std::string(opacities), key, value);
}

bool handset::read_settings() {
  if (game == nullptr) return false;
  const std::optional<engine::Settings> loaded = settings.load();
  // With nothing loaded the current values stay as they are, and the caller learns it from the
  // result.
  if (!loaded) return false;
  const engine::Settings& cfg = *loaded;
  drive& g = *game;
  // 1. The saved places of the eight layouts.
  g.editor->read_config(cfg);
  // 2. The frame rate, over the one the budget took at start-up.
  const bool saver = settings_file::flag(cfg, "graphics", "saver", false);
  const bool smooth = settings_file::flag(cfg, "graphics", "high_refresh", false);
  // The saver wins over smooth mode if the file has both set, the same precedence as in
  // picked_rate().
  g.power.choose_rate(saver    ? motion_budget::PARKED
                      : smooth ? motion_budget::FAST
                               : motion_budget::ACTIVE,
                      g.viewport());
  // 3. Both profiles; a file from before the on-foot profile gives the on-foot one the driving sections.
  const auto placed = [&g](std::string_view a, std::string_view b) {
    // Reads the editor's saved places, so the editor must have read the file before the profiles
    // are built. One placed layout of the pair, wide or tall, is enough to make arrows the
    // default.
    return g.editor->saved.count(a) != 0 || g.editor->saved.count(b) != 0;
  };
  profiles[0] = read_profile(cfg, "hud", "opacity", placed("wide", "tall"));
  profiles[1] = cfg.has_section("foot_hud")
                    ? read_profile(cfg, "foot_hud", "foot_opacity", placed("foot_wide", "foot_tall"))
                    : profiles[0];
  // The live fields are filled straight from the fresh profiles. Calling keep_controls() first
  // would overwrite one of them with the values from before the load.
  use_controls(g.walking() || g.room->active);
  // 4. The saved looks and the avatar's outfit.
  wardrobe.restore(cfg, g.town, g.person->avatar);
  // 5. The car's extras.
  if (g.cabin.attached()) g.cabin->side_enabled = settings_file::flag(cfg, "car", "wing", true);
  g.motor.enabled = settings_file::flag(cfg, "car", "sound", false);
  g.coupe->tune(g.road_material, settings_file::whole(cfg, "car", "film", 0),
                settings_file::whole(cfg, "car", "glow", 0), settings_file::flag(cfg, "car", "kit", false));
  return true;
}

bool handset::write_settings() {
  if (game == nullptr) return false;
  const drive& g = *game;
  // A fresh file: whatever this list does not write is dropped.
  engine::Settings cfg;
  g.editor->write_config(cfg);
  cfg.set_bool("graphics", "saver", g.power.saver);
  cfg.set_bool("graphics", "high_refresh", g.power.high_refresh);
  // Must come before the profiles are written: changes made on the pages sit in the live fields,
  // and without this copy the profile in use would be saved with its old values.
  keep_controls();
  write_profile(cfg, profiles[0], "hud", "opacity");
  write_profile(cfg, profiles[1], "foot_hud", "foot_opacity");
  wardrobe.save(cfg, g.person->avatar);
  cfg.set_bool("car", "sound", g.motor.enabled);
  // Without a cabin there is nothing to ask, so true is written, the same value the read uses as
  // its default.
  cfg.set_bool("car", "wing", !g.cabin.attached() || g.cabin->side_enabled);
  // Film, glow and skirts are taken from the car itself, so the file records what was last put on
  // it, whether by the tuning page or by a preset.
  cfg.set_int("car", "film", g.coupe->glass_id);
  cfg.set_int("car", "glow", g.coupe->light_id);
  // The skirts have no stored flag: a missing part or a hidden one both count as not fitted.
  cfg.set_bool("car", "kit", g.coupe->skirt != nullptr && g.coupe->skirt->visible);
  const bool saved = settings.save(cfg);
  dirty = !saved;  // a failed save tries again at the next close
  return saved;
}

}  // namespace city
