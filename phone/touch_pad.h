// The on-screen steering control (the main object's `pad`): a steering wheel that turns under the
// finger while driving, or a floating joystick on foot. It stands over the "left" and "right"
// buttons (on foot also over "brake" and "gas", which it replaces) whenever the live control
// profile uses the pad, and it also tracks the fingers held on the two pedals and on the handbrake.
//
// The main object feeds it every pointer first (`down` before any button is hit-tested, then
// `move` and `up`), reads `axis` in its physics step while `finger` is still among its touches, and
// keeps `direction` and `look` there. The pad is either free (no finger, output zero, centre at
// `rest`) or held by one finger; `up` of that finger, `reset`, `arrange` and `refresh` when the pad
// stops being active free it.
//
// The wheel turns with the finger's angle around its centre, not with its position: each move adds
// the angle swept since the last one, so any number of small strokes reaches the lock, a stroke
// back turns it back at once, and a finger in the hub or a jump through it changes nothing.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/render/canvas.h"

namespace city {

class drive;

class touch_pad : public engine::CanvasItem {
 public:
  static constexpr float RADIUS = 92.0f;             // at control scale 1
  static constexpr float LOCK = 0.61f * engine::PI;  // the wheel's stop either way
  static constexpr float WHEEL_REACH = 1.19f;  // radii from the centre within which the wheel takes a finger
  static constexpr float STICK_REACH = 1.36f;  // radii from `rest` within which the joystick takes one
  static constexpr float STICK_JUMP = 0.36f;   // radii the joystick's centre jumps toward the finger
  static constexpr float HUB = 0.24f;          // radii of the hub, where the wheel ignores the finger
  static constexpr float JUMP = 0.76f * engine::PI;  // a larger sweep between two samples is ignored
  static constexpr float DEAD_ZONE = 0.105f;         // radii around the stick's centre that give nothing
  static constexpr float THROW = 0.68f;              // radii beyond the dead zone to full deflection
  static constexpr float PEDAL_INSET = 4.0f;         // px inside the other pedal to switch to it
  static constexpr float PEDAL_GRACE = 0.32f;        // of a pedal's height around it before it lets go
  static constexpr float DRIFT_GRACE = 12.0f;        // px around the handbrake before a held tap lets go
  static constexpr engine::Color HELD = engine::Color::rgba8(0x78, 0xf1, 0xcc);  // a held pad's rim and marks

  touch_pad();

  int finger = -2;  // the finger on the pad, -2 none (-1 is the mouse)
  float radius = 0.0f;
  engine::vec2 rest{0.0f};           // the home centre
  engine::vec2 centre{0.0f};         // where it stands now (off `rest` only while a joystick is held)
  engine::vec2 size{0.0f};           // the screen's, from the last `arrange`
  bool foot = false;                 // joystick form
  float angle = 0.0f;                // the wheel's turn, radians, within ±LOCK, positive clockwise
  std::optional<engine::vec2> last;  // the finger's last offset from the centre
  // Driving: x only, -1 full left to 1 full right. On foot: length 0..1 in screen axes (y down).
  engine::vec2 axis{0.0f};
  std::map<int, std::string> pedals;  // finger -> "gas" or "brake"
  // The heading that joystick directions are relative to, and whether it is in use; the main
  // object's physics step keeps both.
  float direction = 0.0f;
  bool look = false;

  void setup(drive& game);
  void arrange(engine::vec2 screen, float scale);
  // Whether the pad stands in for this button (which then holds nothing and is not shown).
  bool covers(std::string_view key) const;
  void refresh();
  bool down(int id, engine::vec2 point);
  void move(int id, engine::vec2 point);
  void up(int id);
  // Drops every finger (the pad's and the pedals') and centres the control.
  void reset();
  // Whether the pad may take a finger now (the activity test of `refresh`).
  bool active() const;

  void draw(engine::Canvas& canvas) override;

  // The wheel's output for a turn: a gentle centre, full lock at the stop.
  static float wheel_axis(float turn);
  // The joystick's output for a finger at `offset` from its centre.
  static engine::vec2 stick_axis(engine::vec2 offset, float radius);

 private:
  // Lets go of the pad's own finger and centres it; the pedal fingers keep their pedals.
  void release();
  void steer(engine::vec2 point);
  void slide_pedal(int id, engine::vec2 point);
  void draw_wheel(engine::Canvas& canvas, engine::Color rim) const;
  void draw_stick(engine::Canvas& canvas, engine::Color rim) const;

  drive* game_ = nullptr;
};

}  // namespace city
