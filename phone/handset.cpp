#include "phone/handset.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/drive.h"

namespace city {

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
  for (const Caption& c : table) {
    if (c.key == key) return c.text;
  }
  return {};
}

}  // namespace

handset::handset() : engine::CanvasItem("handset") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

void handset::setup(drive& game_) {
  game = &game_;
  visible = false;
  settings.report = [g = &game_](const std::string& line) {
    if (g->report_error) g->report_error(line);
  };
  // The live map tab keeps no settings file: it neither reads nor writes one.
  if (game_.survey_only) return;
  settings.place(game_.services().settings_dir);
  read_settings();
}

void handset::layout(engine::vec2 /*screen*/) {}

void handset::open() {
  if (game == nullptr) return;
  sync_controls();
  game->clear_controls();
  page = 0;
  visible = true;
}

void handset::close() {
  wardrobe.dispose();
  visible = false;
  if (game != nullptr) game->clear_controls();
  if (dirty) write_settings();
}

void handset::choose(engine::vec2 point) {
  for (const auto& hit : hits) {
    if (hit.second.has_point(point)) {
      trigger(hit.first);
      return;
    }
  }
  close();
}

void handset::trigger(const std::string& action) {
  if (action == "exit") {
    close();
    return;
  }
  // The wardrobe's own: the mirror and the six choices from any page, the saved looks on theirs.
  static constexpr std::array<std::string_view, 8> WARDROBE{"rotate",   "zoom", "face",      "jacket",
                                                            "trousers", "fit",  "accessory", "hair"};
  const bool looks =
      page == 27 && (action == "cancel" || action.rfind("save", 0) == 0 || action.rfind("wear", 0) == 0);
  if (looks || std::find(WARDROBE.begin(), WARDROBE.end(), action) != WARDROBE.end()) {
    wardrobe.act(*this, action);
  } else if (action.rfind("page", 0) == 0) {
    int n = 0;
    const char* first = action.data() + 4;
    const char* last = action.data() + action.size();
    const auto [end, error] = std::from_chars(first, last, n);
    if (error == std::errc() && end == last && first != last && n >= -1 && n <= 28) open_page(n);
  } else if (action.rfind("visit", 0) == 0 && game != nullptr) {
    // A shore place: the phone closes and the next physics step takes the player there.
    int place = -1;
    const char* first = action.data() + 5;
    const char* last = action.data() + action.size();
    const auto [end, error] = std::from_chars(first, last, place);
    const bool known = error == std::errc() && end == last && first != last && place >= 0 &&
                       place < static_cast<int>(coast::SPOTS.size());
    if (known && game->party.driver != 0) {
      hint = "Сначала выйди из машины";
    } else if (known) {
      close();
      game->tapped["coast"] = place;
    }
  } else if (action == "back" && (page == 27 || page == 11)) {
    open_page(2);
  } else if ((page == GARAGE || page == TUNING) && action == "sound" && game != nullptr) {
    // The engine and tyre sound switch; the frame loop silences it at once when switched off.
    game->motor.enabled = !game->motor.enabled;
    dirty = true;
  } else if (page == GARAGE && action == "moto") {
    // The motorcycle: the phone closes on the switch.
    if (game != nullptr && game->motorcycle(true)) {
      close();
    } else {
      hint = "Сначала заверши поездку";
    }
  } else if (page == GARAGE && game != nullptr && action.size() == 5 && action.rfind("pick", 0) == 0 &&
             action[4] >= '0' && action[4] < '0' + fastback::STYLES) {
    // A body: the car comes back from the motorcycle first.
    if (game->incidents.disabled) {
      hint = "Сначала нажми «Ремонт»";
    } else if (game->motorcycle(false)) {
      game->coupe->change_body(action[4] - '0');
      hint.clear();
    } else {
      hint = "Отойди от транспорта на 3 м";
    }
  } else if (page == WORLD && game != nullptr && action.size() == 5 && action.rfind("pick", 0) == 0 &&
             action[4] >= '0' && action[4] <= '3') {
    // Choosing the weather already set restarts its particles and keeps the skid marks.
    game->set_weather(action[4] - '0');
  } else if (page == WORLD && game != nullptr && action == "time") {
    game->set_period(game->period + 1);
  } else if (page == WORLD && game != nullptr && action == "season") {
    game->set_season(game->season + 1);
  }
  // A second tap before the redraw finds nothing to hit.
  hits.clear();
  if (visible && page == 2) wardrobe.preview(*this);
  queue_redraw();
}

void handset::open_page(int n) {
  if (page == 2 && n != 2) wardrobe.dispose();
  if (page == 27 && n != 27) wardrobe.replace = -1;
  page = n;
  hint.clear();
}

// ---- drawing kit ---------------------------------------------------------------------------------

void handset::draw(engine::Canvas& canvas) {
  hits.clear();
  pen = &canvas;
  if (page == 2) {
    wardrobe.draw(*this);
  } else if (page == 27) {
    wardrobe.saved(*this);
  }
  pen = nullptr;
}

void handset::plate(const engine::Rect2& rect, std::string_view colour, float radius,
                    std::string_view border) const {
  if (pen == nullptr) return;
  engine::BoxStyle style = engine::BoxStyle::flat(engine::Color::hex(colour), radius);
  if (!border.empty()) {
    const engine::Color edge = engine::Color::hex(border);
    if (edge.a > 0.0f) style.set_border(1.0f, edge);
  }
  pen->box(rect, style);
}

void handset::label(engine::vec2 at, float width, std::string_view text, float size, std::string_view tint,
                    bool centred) const {
  if (pen == nullptr) return;
  const engine::Color c = engine::Color::hex(tint);
  const engine::TextAlign align = centred ? engine::TextAlign::center : engine::TextAlign::left;
  // On a phone scaled up the glyphs are rasterised at the larger size and scaled back down.
  const float k = pen->transform().scale_factor();
  const int d = std::clamp(static_cast<int>(std::ceil(k - 1e-3f)), 1, 3);
  if (d == 1) {
    pen->text(at, text, size, c, align, width);
    return;
  }
  const float f = static_cast<float>(d);
  pen->push();
  pen->translate(at);
  pen->scale(engine::vec2(1.0f / f));
  pen->text(engine::vec2(0.0f), text, size * f, c, align, width * f);
  pen->pop();
}

void handset::checkmark(engine::vec2 at, float scale) const {
  if (pen == nullptr) return;
  pen->polyline(
      {at + engine::vec2(-7, 0) * scale, at + engine::vec2(-2, 5) * scale, at + engine::vec2(7, -6) * scale},
      engine::Color::hex(MINT), 2.6f * scale, true);
}

void handset::row(float y, std::string_view name, const std::string& action, bool active,
                  std::string_view colour) {
  const engine::Rect2 rect(19, y, 284, 50);
  if (!action.empty()) hits[action] = rect;
  plate(rect, active ? "23615e" : "ffffff12", 15);
  label(engine::vec2(35, y + 31), 221, name, 16, active ? MINT : "ffffff", false);
  if (pen == nullptr) return;
  const engine::vec2 end(273, y + 25);
  const engine::Color dot = colour.empty() ? engine::Color(0, 0, 0, 0) : engine::Color::hex(colour);
  if (dot.a > 0.0f) {
    pen->disc(end, 11, dot);
  } else if (active && !action.empty()) {
    checkmark(end);
  } else if (!action.empty()) {
    label(engine::vec2(end.x - 10, end.y + 8), 20, "›", 22, MINT);
  }
}

void handset::half(int column, float y, std::string_view text, const std::string& key, bool active) {
  const engine::Rect2 rect(static_cast<float>(19 + 145 * column), y, 139, 47);
  if (!key.empty()) hits[key] = rect;
  plate(rect, active ? "23615e" : "ffffff16", 15);
  label(engine::vec2(rect.position.x, y + 29), rect.size.x, text, 14, key.empty() ? MUTED : MINT);
}

void handset::stepper(float y, std::string_view caption, std::string_view value, const std::string& minus,
                      const std::string& plus) {
  label(engine::vec2(23, y + 29), 153, caption, 16, "ffffff", false);
  const auto button = [&](float x, const std::string& action, std::string_view sign) {
    const engine::Rect2 rect(x, y, 45, 46);
    if (!action.empty()) hits[action] = rect;
    plate(rect, "ffffff19", 15);
    label(engine::vec2(x, y + 31), 45, sign, 23, MINT);
  };
  button(145, minus, "−");
  button(258, plus, "+");
  label(engine::vec2(189, y + 29), 69, value, 15);
}

// ---- control profiles ----------------------------------------------------------------------------

float handset::button_alpha(std::string_view key) const {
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
  if (analog && key == "left") return on_foot ? "Джойстик" : "Руль";
  if (on_foot) {
    if (const std::string_view text = look_up(FOOT_CAPTIONS, key); !text.empty()) return std::string(text);
  }
  return std::string(look_up(CAPTIONS, key));
}

std::vector<std::string_view> handset::visible_keys() const {
  if (!analog) return {KEYS.begin(), KEYS.end()};
  std::vector<std::string_view> keys = button_layout::keys(on_foot ? "foot_pad_tall" : "pad_tall");
  for (std::string_view& key : keys) {
    if (key == "pad") key = "left";
  }
  return keys;
}

void handset::keep_controls() {
  Profile& slot = profiles[on_foot ? 1 : 0];
  slot.zoom = zoom;
  slot.opacity = opacity;
  slot.lift = lift;
  slot.swapped = swapped;
  slot.analog = analog;
}

void handset::use_controls(bool foot) {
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
  const bool foot = game->walking() || game->room->active;
  if (foot == on_foot || game->person->transition || game->editor->visible) return;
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
  for (const auto& [key, value] : profile.alphas) cfg.set_int(std::string(opacities), key, value);
}

bool handset::read_settings() {
  if (game == nullptr) return false;
  const std::optional<engine::Settings> loaded = settings.load();
  if (!loaded) return false;
  const engine::Settings& cfg = *loaded;
  drive& g = *game;
  // 1. The saved places of the eight layouts.
  g.editor->read_config(cfg);
  // 2. The frame rate, over the one the budget took at start-up.
  const bool saver = settings_file::flag(cfg, "graphics", "saver", false);
  const bool smooth = settings_file::flag(cfg, "graphics", "high_refresh", false);
  g.power.choose_rate(saver    ? motion_budget::PARKED
                      : smooth ? motion_budget::FAST
                               : motion_budget::ACTIVE,
                      g.viewport());
  // 3. Both profiles; a file from before the on-foot profile gives the on-foot one the driving sections.
  const auto placed = [&g](std::string_view a, std::string_view b) {
    return g.editor->saved.count(a) != 0 || g.editor->saved.count(b) != 0;
  };
  profiles[0] = read_profile(cfg, "hud", "opacity", placed("wide", "tall"));
  profiles[1] = cfg.has_section("foot_hud")
                    ? read_profile(cfg, "foot_hud", "foot_opacity", placed("foot_wide", "foot_tall"))
                    : profiles[0];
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
  keep_controls();
  write_profile(cfg, profiles[0], "hud", "opacity");
  write_profile(cfg, profiles[1], "foot_hud", "foot_opacity");
  wardrobe.save(cfg, g.person->avatar);
  cfg.set_bool("car", "sound", g.motor.enabled);
  cfg.set_bool("car", "wing", !g.cabin.attached() || g.cabin->side_enabled);
  cfg.set_int("car", "film", g.coupe->glass_id);
  cfg.set_int("car", "glow", g.coupe->light_id);
  cfg.set_bool("car", "kit", g.coupe->skirt != nullptr && g.coupe->skirt->visible);
  const bool saved = settings.save(cfg);
  dirty = !saved;  // a failed save tries again at the next close
  return saved;
}

}  // namespace city
