// The phone's control pages: page 3 "Управление" (the live profile's form, size, opacity, lift and
// side, the layout editor and the reset), page 12 "Кнопки" (one button's own opacity), page 11
// "Жесты" (the avatar's gestures) and page 25 "Как играть" (tips for driving and walking). Every
// change of the controls marks the settings to be written and lays the controls out again.
#include <array>
#include <cmath>
#include <string>

#include "core/drive.h"

namespace city {

namespace {

// The gestures' actions and numbers.
struct Gesture {
  std::string_view action;
  std::string_view caption;
  int number;
};
constexpr std::array<Gesture, 4> MOVES{{{"wave", "Помахать", 1},
                                           {"cheer", "Улыбнуться", 3},
                                           {"clap", "Хлопать в ладоши", 4},
                                           {"dance", "Танцевать", 2}}};

constexpr std::array<std::string_view, 5> FOOT_TIPS{"Круг задаёт направление и бег.", "Веди по улице для обзора.",
                                                    "Нажми «Вызвать авто».", "«Где авто?» покажет машину.",
                                                    "У двери нажми «Сесть»."};
constexpr std::array<std::string_view, 5> DRIVING_TIPS{"Крути обод пальцем.", "Отпусти, чтобы ехать прямо.",
                                                       "Газ и тормоз под другим пальцем.",
                                                       "Удерживай тормоз для заднего хода.",
                                                       "Для выхода нажми «Из авто»."};

// The controls that "swap", "lower" and "higher" move, whose saved places then no longer hold.
constexpr std::array<std::string_view, 7> LOW_CONTROLS{"pad", "left", "right", "brake", "gas", "drift", "board"};

std::string percent(int value) {
  return std::to_string(value) + "%";
}

int stepped(int value, int by, const handset::Range& range) {
  return std::clamp(value + by, range.low, range.high);
}

}  // namespace

void handset::controls_page() {
  const bool foot = on_foot;
  row(70.0f, analog ? (foot ? "Джойстик" : "Круглый руль") : "Стрелки", "analog", analog);
  stepper(122.0f, "Размер", percent(zoom), "smaller", "larger");
  stepper(174.0f, "Видимость", percent(opacity), "dimmer", "brighter");
  stepper(226.0f, "Смещение", std::to_string(lift), "lower", "higher");
  row(285.0f, analog ? (foot ? "Джойстик справа" : "Руль справа") : "Стрелки справа", "swap", swapped);
  half(0, 349.0f, "Видимость", "page12");
  half(1, 349.0f, "Расстановка", "layout", true);
  row(403.0f, foot ? "Сбросить · Пешком" : "Сбросить · За рулём", "default");
}

std::string_view handset::shown_key() const {
  const std::vector<std::string_view> list = visible_keys();
  return list[static_cast<size_t>(engine::mod_pos(button_id, static_cast<int64_t>(list.size())))];
}

void handset::buttons_page() {
  const std::string_view key = shown_key();
  stepper(98.0f, "Кнопка", caption(key), "prevkey", "nextkey");
  const int own = static_cast<int>(std::lround(button_alpha(key) * 100.0f));
  stepper(168.0f, "Видимость", percent(own), "minuskey", "pluskey");
  row(253.0f, "Вернуть для этой кнопки", "clearkey");
  label(engine::vec2(0.0f, 364.0f), WIDTH, "Остальные кнопки не изменятся", 14.0f, MUTED);
}

void handset::gestures_page() {
  for (size_t i = 0; i < MOVES.size(); ++i) {
    row(90.0f + 62.0f * static_cast<float>(i), MOVES[i].caption, std::string(MOVES[i].action));
  }
  label(engine::vec2(0.0f, 376.0f), WIDTH, hint.empty() ? std::string_view("Для остановки начни движение") : hint,
        14.0f, MUTED);
  label(engine::vec2(0.0f, 408.0f), WIDTH, "У сцены попадёшь в ритм с друзьями", 13.0f, MINT);
}

void handset::help_page() {
  const std::array<std::string_view, 5>& tips = on_foot ? FOOT_TIPS : DRIVING_TIPS;
  for (size_t i = 0; i < tips.size(); ++i) {
    label(engine::vec2(0.0f, 108.0f + 43.0f * static_cast<float>(i)), WIDTH, tips[i], 15.0f, MUTED);
  }
  row(339.0f, "Настроить управление", "page3", true);
  row(399.0f, "Вернуться в город", "exit");
}

bool handset::controls_action(const std::string& action) {
  drive& g = *game;
  // Gestures: only standing on the ground, on foot, off the benches and out of friends' cars.
  for (const Gesture& gesture : MOVES) {
    if (action != gesture.action) continue;
    if (page != handset::GESTURES) return true;
    const driver& body = *g.person;
    const bool standing = body.walking && !body.in_door_move() && !body.resting && body.bend == 0.0f &&
                          g.party.driver == 0 && body.air < 0.01f && body.avatar != nullptr;
    if (standing) {
      body.avatar->act(gesture.number);
      close();
    } else {
      hint = "Встань на ноги для жестов";
    }
    return true;
  }
  // One button's own opacity, on the list of the buttons shown.
  const bool per_button = action == "prevkey" || action == "nextkey" || action == "minuskey" ||
                          action == "pluskey" || action == "clearkey";
  const bool profile_action = action == "smaller" || action == "larger" || action == "dimmer" ||
                              action == "brighter" || action == "lower" || action == "higher" || action == "swap" ||
                              action == "analog" || action == "default";
  // Each page's own actions act only on that page.
  if (!per_button && !profile_action) return false;
  if (page != (per_button ? BUTTONS : CONTROLS)) return true;
  if (per_button) {
    const int64_t count = static_cast<int64_t>(visible_keys().size());
    button_id = static_cast<int>(engine::mod_pos(button_id, count));
    const std::string key(shown_key());
    if (action == "prevkey" || action == "nextkey") {
      button_id = static_cast<int>(engine::mod_pos(button_id + (action == "nextkey" ? 1 : -1), count));
    } else if (action == "clearkey") {
      alphas().erase(key);
    } else {
      const int now = static_cast<int>(std::lround(button_alpha(key) * 100.0f));
      alphas()[key] = stepped(now, action == "pluskey" ? ALPHA.step : -ALPHA.step, ALPHA);
    }
  } else if (action == "smaller" || action == "larger") {
    zoom = stepped(zoom, action == "larger" ? ZOOM.step : -ZOOM.step, ZOOM);
  } else if (action == "dimmer" || action == "brighter") {
    opacity = stepped(opacity, action == "brighter" ? OPACITY.step : -OPACITY.step, OPACITY);
  } else if (action == "lower" || action == "higher") {
    lift = stepped(lift, action == "higher" ? LIFT.step : -LIFT.step, LIFT);
  } else if (action == "swap") {
    swapped = !swapped;
  } else if (action == "analog") {
    analog = !analog;
  } else if (action == "default") {
    zoom = ZOOM.standard;
    opacity = OPACITY.standard;
    lift = LIFT.standard;
    swapped = false;
    analog = true;
    alphas().clear();
    // The live mode's four layouts go: on foot those of "foot_", driving the others.
    for (std::string_view layout : button_layout::LAYOUTS) {
      const auto places = g.editor->saved.find(layout);
      if (places != g.editor->saved.end() && (layout.substr(0, 5) == "foot_") == on_foot) g.editor->saved.erase(places);
    }
  } else {
    return false;
  }
  // The low controls moved with the side or the lift: their saved places in this family are gone.
  if (action == "swap" || action == "lower" || action == "higher") {
    const std::string family = std::string(on_foot ? "foot_" : "") + (analog ? "pad_" : "");
    for (const char* shape : {"wide", "tall"}) {
      const auto layout = g.editor->saved.find(family + shape);
      if (layout == g.editor->saved.end()) continue;
      for (std::string_view key : LOW_CONTROLS) {
        const auto place = layout->second.find(key);
        if (place != layout->second.end()) layout->second.erase(place);
      }
      if (layout->second.empty()) g.editor->saved.erase(layout);
    }
  }
  dirty = true;
  g.resize();
  return true;
}

}  // namespace city
