// The heads-up layer of the main object and everything the pointer and the keys do to it: building
// the speed line and the ten buttons, laying them out for the screen, turning touches into one-shot
// taps and held buttons, and the order in which an input event finds its taker.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/drive.h"
#include "engine/core/math.h"

namespace city {

using engine::vec2;

namespace {

struct ButtonLook {
  std::string_view key;
  std::string_view text;   // caption at start; the physics step changes some while playing
  std::string_view panel;  // RRGGBBAA
};

// In the phone's key order: the first five are the driving controls.
constexpr std::array<ButtonLook, 10> BUTTON_LOOKS{{
    {"left", "‹", "0c1a28c9"},
    {"right", "›", "0c1a28c9"},
    {"brake", "Тормоз / R", "623b46e6"},
    {"gas", "Газ", "24735fee"},
    {"drift", "Ручник", "0c1a28c9"},
    {"phone", "Меню", "0c1a28e8"},
    {"board", "Из авто", "16596fe6"},
    {"job", "Курьер", "0c1a28c9"},
    {"weather", "Сухо", "0c1a28c9"},
    {"view", "Салон", "0c1a28c9"},
}};

constexpr float PORTRAIT_ZOOM = 1.66f;
// The portrait layout is drawn for a screen this wide; narrower ones scale it down with their width
// (at 1.66 a 540 px screen would put "Меню" over the speed line).
constexpr float PORTRAIT_WIDTH = 1080.0f;
// The landscape layout needs a screen this high for the view button to clear the left arrow and the
// steering wheel's reach, and this high below the speed line's top for the job button to clear the
// handbrake; lower ones (a phone held sideways is about 360 px high) scale it down with their height.
constexpr float LANDSCAPE_HEIGHT = 550.0f;
constexpr float LANDSCAPE_RIGHT_COLUMN = 420.0f;
constexpr float PORTRAIT_TOP = 172.0f;
constexpr float LANDSCAPE_TOP = 24.0f;
constexpr float SPEED_FONT = 22.0f;
constexpr float DIAGNOSTICS_FONT = 13.0f;

float font_of(float size) {
  const std::optional<int64_t> n = engine::round_to_int(std::clamp(size, 1.0f, 256.0f));
  return n ? static_cast<float>(*n) : 1.0f;
}

// The screen rectangle of a control that sits straight on a layer.
engine::Rect2 area_of(const engine::Control& control) {
  return {control.position2d, control.size};
}

bool emulated(const engine::InputEvent& e) {
  return e.emulated_from_touch;
}

bool left_press(const engine::InputEvent& e) {
  return e.type == engine::EventType::mouse_button && e.button == engine::MouseButton::left && e.pressed;
}

bool key_down(const engine::InputEvent& e) {
  return e.type == engine::EventType::key && e.pressed && !e.echo;
}

// The logical key with letters in lower case; 0 when the layout gave none.
int32_t logical_of(const engine::InputEvent& e) {
  return e.logical >= 'A' && e.logical <= 'Z' ? e.logical - 'A' + 'a' : e.logical;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

void drive::build_speed_line() {
  hud.attach(*this);
  speed_label.attach(*hud);
  speed_label->mouse_filter = engine::MouseFilter::pass;
  speed_label->align = engine::TextAlign::center;
  instruments.attach(*speed_label);
  meter.attach(*hud);
  meter->min_value = 0.0f;
  meter->max_value = 90.0f;
  meter->mouse_filter = engine::MouseFilter::pass;
  meter->background = engine::BoxStyle::flat(engine::Color(1.0f, 1.0f, 1.0f, 0.19f), 2.0f);
  meter->fill = engine::BoxStyle::flat(engine::Color::hex("69efd6"), 2.0f);
}

void drive::build_buttons() {
  speed_label->plate = engine::BoxStyle::flat(engine::Color(0.023f, 0.055f, 0.092f, 0.68f), 20.0f);
  speed_label->plate.set_border(1.0f, engine::Color(0.95f, 0.98f, 1.0f, 0.28f));
  speed_label->outline = 6.0f;
  speed_label->queue_redraw();

  for (const ButtonLook& look : BUTTON_LOOKS) {
    auto button = std::make_unique<hud_button>(std::string(look.text));
    button->set_name(std::string(look.key));
    button->outline = 3.0f;
    button->outline_color = engine::Color::hex("061422aa");
    button->clip_contents = look.key == "board";
    engine::BoxStyle plate = engine::BoxStyle::flat(engine::Color::hex(look.panel), 26.0f);
    plate.antialiased = true;
    plate.border = engine::Color(0.87f, 0.968f, 1.0f, 0.51f);
    plate.border_top = 2.0f;
    plate.border_left = plate.border_right = plate.border_bottom = 1.0f;
    plate.shadow = engine::Color(0.005f, 0.016f, 0.034f, 0.21f);
    plate.shadow_size = 4.0f;
    button->normal = plate;
    button->pressed_style = plate;
    button->disabled_style = plate;
    buttons[std::string(look.key)] = static_cast<engine::Button*>(hud->add_child(std::move(button)));
  }
}

// ---- layout ------------------------------------------------------------------------------------

void drive::resize() {
  if (!hud.attached()) return;
  // 1, 2.
  const vec2 screen = viewport();
  if (!(screen.x >= 1.0f) || !(screen.y >= 1.0f) || !engine::finite(screen.x) || !engine::finite(screen.y))
    return;
  power.resize(screen);
  clear_controls();
  const float w = screen.x;
  const float h = screen.y;

  // 3, 4. The speed line and its meter.
  const bool portrait = h > w;
  const float top = portrait ? PORTRAIT_TOP : LANDSCAPE_TOP;
  const float zoom = portrait ? PORTRAIT_ZOOM * std::min(1.0f, w / PORTRAIT_WIDTH)
                              : std::min({1.0f, h / LANDSCAPE_HEIGHT, (h - top) / LANDSCAPE_RIGHT_COLUMN});
  if (!(zoom > 0.0f)) return;
  hud_zoom = zoom;
  speed_label->font_size = font_of((diagnostics ? DIAGNOSTICS_FONT : SPEED_FONT) * zoom);
  speed_label->set_rect(engine::Rect2(w * 0.5f - 116.0f * zoom, top, 232.0f * zoom, 40.0f * zoom));
  meter->set_rect(
      engine::Rect2(speed_label->position2d + vec2(23.0f, 36.0f) * zoom, vec2(186.0f, 3.0f) * zoom));

  // 5. The others lay themselves out; the readout scales with the speed line.
  radar->layout(screen, zoom, top);
  if (cabin.attached()) cabin->resize(screen, zoom, top);
  handset->layout(screen);
  vista->layout(screen);
  lens->layout(screen);
  instruments->scale2d = vec2(zoom);
  instruments->position2d = vec2(0.0f);
  instruments->queue_redraw();

  // 6, 7. The driving controls' scale and how far they rise.
  const float percent = static_cast<float>(handset->zoom) * 0.01f;
  const float lift = static_cast<float>(handset->lift);
  const bool swapped = handset->swapped;
  float s = std::min(zoom * percent, (w - 28.0f) / 550.0f);
  const float bottom = portrait ? h - 58.0f : h;
  float raise = 0.0f;
  if (portrait) {
    const float column = top + (swapped ? 376.0f : 211.0f) * zoom;
    raise =
        std::min(lift * zoom, std::max(0.0f, bottom - std::max(column + 216.0f * s, 380.0f + 128.0f * s)));
  } else if (!swapped) {
    raise = std::min(lift, std::max(0.0f, bottom - 377.0f - 124.0f * s));
  } else {
    s = std::min(s, (bottom - 311.0f) / 208.0f);
    raise = std::min(lift, std::max(0.0f, bottom - 311.0f - 208.0f * s));
  }
  // A window too small for any control keeps the last layout until it grows again.
  if (!(s > 0.0f) || !engine::finite(s) || !engine::finite(raise)) return;
  for (std::string_view key : handset::KEYS) {
    const auto it = buttons.find(std::string(key));
    if (it == buttons.end() || it->second == nullptr) return;
  }
  control_scale = s;

  // 8. Every button in order.
  for (size_t i = 0; i < handset::KEYS.size(); ++i) {
    engine::Button* button = buttons[std::string(handset::KEYS[i])];
    vec2 at{0.0f};
    if (i >= 5) {
      button->size = vec2(110.0f, 60.0f) * zoom;
      button->font_size = font_of(18.0f * zoom);
      if (i <= 7) {
        at = vec2(w - 155.0f * zoom, top + 68.0f * zoom * static_cast<float>(i - 5));
      } else if (i == 8) {
        at = portrait ? vec2(47.0f * zoom, top + 245.0f * zoom) : vec2(47.0f, 244.0f) * zoom;
      } else {
        at = portrait ? vec2(47.0f * zoom, top + 314.0f * zoom) : vec2(47.0f, 312.0f) * zoom;
      }
    } else {
      button->size = vec2(110.0f, 84.0f) * s;
      button->font_size = font_of((i <= 1 ? 36.0f : 18.0f) * s);
      const bool right_side = (i >= 2) != swapped;
      at.x = right_side ? w - (45.0f + 229.0f) * s : 42.0f * s;
      if (i == 1 || i == 3 || i == 4) at.x += 119.0f * s;
      at.y = bottom - raise - (i == 4 ? 224.0f : 128.0f) * s;
      if (i == 4 && !portrait && swapped) {
        at.x = std::max(170.0f, at.x);
        at.y = bottom - raise - 222.0f * s;
      }
    }
    button->position2d = at;
    button->modulate.a = handset->button_alpha(handset::KEYS[i]);
    button->queue_redraw();
  }

  // 9. Analog controls move the action buttons into the wheel's and the pedals' reach.
  if (handset->analog) {
    engine::Button* drift_button = buttons["drift"];
    engine::Button* board = buttons["board"];
    if (handset->on_foot) {
      drift_button->position2d = buttons[swapped ? "brake" : "gas"]->position2d;
      board->size = vec2(168.0f * s, drift_button->size.y);
      board->position2d = drift_button->position2d - vec2(swapped ? 0.0f : 58.0f * s, 94.0f * s);
    } else {
      buttons["view"]->position2d = buttons["weather"]->position2d;
      const engine::Button* brake = buttons["brake"];
      board->size = brake->size;
      board->position2d = brake->position2d - vec2(0.0f, 96.0f * s);
    }
    for (std::string_view key : {"gas", "brake", "drift", "board"}) {
      engine::Button* button = buttons[std::string(key)];
      button->font_size = font_of(19.0f * s);
      button->size.y = 89.0f * s;
    }
  }

  // 10. The pad and the layout editor, which may move buttons to the player's places.
  pad->arrange(screen, s);
  editor->arrange(screen, zoom, top);

  // 11. What the pad stands in for is not shown.
  for (std::string_view key : {"left", "right", "gas", "brake"}) {
    if (pad->covers(std::string(key))) buttons[std::string(key)]->modulate.a = 0.0f;
  }
}

// ---- held controls -----------------------------------------------------------------------------

void drive::clear_controls() {
  room->touch = -2;
  pad->reset();
  touches.clear();
  tapped.clear();
  chase.reset();
}

bool drive::pressed(std::string_view key) const {
  // Read for every button on every step: most steps hold no touch at all, and none builds a string.
  if (touches.empty()) return false;
  const auto it = buttons.find(key);
  if (it == buttons.end() || it->second == nullptr || pad->covers(it->first)) return false;
  const engine::Rect2 area = area_of(*it->second);
  for (const auto& touch : touches) {
    if (area.has_point(touch.second)) return true;
  }
  return false;
}

// ---- pointer handling --------------------------------------------------------------------------

void drive::tap_at(vec2 point) {
  for (const ActionKey& k : ACTION_KEYS) {
    const auto it = buttons.find(std::string(k.action));
    if (it == buttons.end() || it->second == nullptr) continue;
    const engine::Button& button = *it->second;
    if (!button.visible || !area_of(button).has_point(point)) continue;
    if (k.action == "job" && radar->walk.active && radar->walk.course) {
      handset->open();
      handset->trigger("page5");
    } else {
      tapped[std::string(k.action)] = 1;
    }
    return;
  }
}

void drive::pointer_down(int id, vec2 point) {
  // 1.
  if (survey_only || !engine::finite(point.x) || !engine::finite(point.y)) return;
  // 2. The minimap's disc opens the map, but not under a finger already at work.
  if (!room->active && touches.empty() && chase.fingers.empty()) {
    const vec2 local = radar->global_transform2d().inverse() * point;
    if (glm::length(local) <= radar::RADIUS) {
      vista->open();
      return;
    }
  }
  // 3. The speed line toggles the diagnostics.
  if (speed_label->visible && area_of(*speed_label).has_point(point)) {
    diagnostics = !diagnostics;
    speed_label->font_size = font_of((diagnostics ? DIAGNOSTICS_FONT : SPEED_FONT) * editor->unit);
    speed_label->queue_redraw();
    return;
  }
  // 4.
  if (pad->down(id, point)) return;
  // 5. The buttons, in order.
  for (std::string_view key : handset::KEYS) {
    const auto it = buttons.find(std::string(key));
    if (it == buttons.end() || it->second == nullptr) continue;
    const engine::Button& button = *it->second;
    if (!button.visible || pad->covers(std::string(key)) || !area_of(button).has_point(point)) continue;
    const bool pedal = key == "gas" || key == "brake";
    if (pedal) pad->pedals[id] = std::string(key);
    // With analog controls the action buttons tap and never hold; the pedals and the handbrake
    // while driving hold.
    const bool discrete = handset->analog && !pedal && !(key == "drift" && !walking());
    touches[id] = discrete ? OFF_SCREEN : point;
    tap_at(point);
    return;
  }
  // 6. Indoors a free finger looks around.
  if (room->active) {
    if (room->touch == -2) {
      room->touch = id;
      room->last = point;
    }
    return;
  }
  // 7. Anything else orbits the chase camera.
  const bool cockpit_view = cabin.attached() && cabin->enabled;
  if (!cockpit_view && !person->bend && !person->transition) chase.start(id, point);
}

void drive::pointer_move(int id, vec2 point) {
  if (survey_only || !engine::finite(point.x) || !engine::finite(point.y)) return;
  if (room->active) room->drag(id, point);
  if (touches.count(id) != 0) {
    pad->move(id, point);
  } else {
    chase.drag(id, point, viewport().x);
  }
}

void drive::pointer_up(int id) {
  if (room->touch == id) room->touch = -2;
  pad->up(id);
  touches.erase(id);
  chase.fingers.erase(id);
}

// ---- the input dispatch ------------------------------------------------------------------------

void drive::input(const engine::InputEvent& event) {
  if (!started) return;
  switch (event.type) {
    case engine::EventType::focus_lost:
      focus_lost();
      return;
    case engine::EventType::focus_gained:
      focus_regained();
      return;
    case engine::EventType::memory_warning:
      memory_warning();
      return;
    case engine::EventType::resize:
      resize();
      return;
    case engine::EventType::quit:
      return;
    default:
      break;
  }
  // 1-3. The screens in front take every event.
  if (editor->visible) {
    editor->handle(event);
    return;
  }
  if (lens->visible) {
    lens->handle(event);
    return;
  }
  if (vista->visible) {
    vista->handle(event);
    return;
  }
  // 4. The map key.
  if (key_down(event) && (event.key == engine::Key::m || logical_of(event) == 'm') && !room->active) {
    vista->open();
    return;
  }
  // 5. The phone swallows everything; a press chooses.
  if (handset->visible) {
    if (emulated(event)) return;
    if (key_down(event) && (event.key == engine::Key::escape || event.key == engine::Key::tab)) {
      handset->close();
    } else if (event.type == engine::EventType::touch_press || left_press(event)) {
      handset->choose(event.position);
    }
    return;
  }
  // 6. Action keys: the physical position first, then the logical key.
  if (key_down(event)) {
    for (const ActionKey& k : ACTION_KEYS) {
      if (event.key == k.key) {
        tapped[std::string(k.action)] = 1;
        return;
      }
    }
    for (const ActionKey& k : ACTION_KEYS) {
      if (logical_of(event) != 0 && logical_of(event) == k.logical) {
        tapped[std::string(k.action)] = 1;
        return;
      }
    }
    return;
  }
  // 7. A touch already arrived as itself.
  if (emulated(event)) return;
  // 8. Pointers.
  switch (event.type) {
    case engine::EventType::touch_press:
      pointer_down(event.index, event.position);
      return;
    case engine::EventType::touch_release:
    case engine::EventType::touch_cancel:
      pointer_up(event.index);
      return;
    case engine::EventType::touch_drag:
      pointer_move(event.index, event.position);
      return;
    case engine::EventType::mouse_button:
      if (event.button != engine::MouseButton::left) return;
      if (event.pressed) {
        pointer_down(-1, event.position);
      } else {
        pointer_up(-1);
      }
      return;
    case engine::EventType::mouse_wheel:
      if (event.wheel.y > 0.0f) chase.zoom(-WHEEL_STEP);
      if (event.wheel.y < 0.0f) chase.zoom(WHEEL_STEP);
      return;
    case engine::EventType::mouse_motion:
      pointer_move(-1, event.position);
      return;
    default:
      return;
  }
}

}  // namespace city
