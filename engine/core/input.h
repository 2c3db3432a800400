// Input and system events as plain data; the desktop and web backends translate theirs into these.
#pragma once

#include "engine/core/math.h"

#include <cstdint>

namespace engine {

// Physical key codes (USB HID usage ids, which SDL scancodes and the web's KeyboardEvent.code map to).
enum class Key : int32_t {
  unknown = 0,
  a = 4, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  num1 = 30, num2, num3, num4, num5, num6, num7, num8, num9, num0,
  enter = 40, escape = 41, backspace = 42, tab = 43, space = 44,
  f1 = 58, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  right = 79, left = 80, down = 81, up = 82,
  left_ctrl = 224, left_shift = 225, left_alt = 226, right_ctrl = 228, right_shift = 229, right_alt = 230,
};

enum class EventType : uint8_t {
  touch_press,
  touch_drag,
  touch_release,
  touch_cancel,  // a held touch dropped without a release (focus loss, system gesture)
  mouse_button,
  mouse_motion,
  mouse_wheel,
  key,
  focus_lost,
  focus_gained,
  memory_warning,  // the operating system reports low memory
  resize,
  quit,
};

enum class MouseButton : uint8_t { none = 0, left = 1, middle = 2, right = 3 };

struct InputEvent {
  EventType type = EventType::quit;
  int index = 0;            // finger index of a touch
  vec2 position{0.0f};      // pixels from the top-left of the window
  vec2 relative{0.0f};      // motion since the last event (drag, mouse motion)
  MouseButton button = MouseButton::none;
  bool pressed = false;     // key or button down; false on release
  bool emulated_from_touch = false;  // a mouse event the platform made from a touch
  Key key = Key::unknown;   // physical code
  int32_t logical = 0;      // the layout's character or key symbol
  bool echo = false;        // auto-repeat of a held key
  vec2 wheel{0.0f};         // wheel steps, +y away from the user
  int width = 0, height = 0;  // new viewport size on resize
};

}  // namespace engine
