/*
 * Turns one finger into a steering axis: a wheel that adds up rotation when driving, a floating
 * stick on foot. `setup` must come before `arrange`, which places the pad over the arrow buttons;
 * `refresh` then shows or hides it and drops a finger the game no longer tracks. `down` claims a
 * finger, `move` feeds it to `steer`, and `up` or `reset` lets go. The pad shares game_->touches
 * with the buttons and rewrites entries there to OFF_SCREEN or a button's middle, which decides
 * what each finger holds.
 */
#include "phone/touch_pad.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/drive.h"

namespace city {

using engine::Color;
using engine::Rect2;
using engine::vec2;

namespace {

constexpr Color IDLE_RIM = Color::rgba8(0xd9, 0xff, 0xf8, 122);
constexpr Color BODY = Color::rgba8(0x0c, 0x1a, 0x28, 220);
constexpr Color RIM_BODY = Color::rgba8(0x1d, 0x31, 0x42, 240);
constexpr Color SPOKE_LINE = Color::rgba8(0xd9, 0xff, 0xf8, 96);
constexpr Color GRIP = Color::rgba8(0x52, 0x6b, 0x7c);
constexpr Color CHEVRON = Color::rgba8(0xdb, 0xff, 0xf2, 187);
constexpr Color PUCK = Color::rgba8(0xff, 0xff, 0xff, 186);
constexpr Color PUCK_INNER = Color::rgba8(0x17, 0x34, 0x42, 56);

bool finite(vec2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

Rect2 area_of(const engine::Control& control) {
  return {control.position2d, control.size};
}

Rect2 grown(const Rect2& r, float by) {
  return {r.position - vec2(by), r.size + vec2(2.0f * by)};
}

vec2 middle(const Rect2& r) {
  return r.position + r.size * 0.5f;
}

engine::Button* button(const drive& game, const std::string& key) {
  const auto it = game.buttons.find(key);
  return it == game.buttons.end() ? nullptr : it->second;
}

}  // namespace

touch_pad::touch_pad() : engine::CanvasItem("pad") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

// Keeps a pointer only, so the game has to outlive the pad.
void touch_pad::setup(drive& game) {
  game_ = &game;
  visible = false;
}

void touch_pad::arrange(vec2 screen, float scale) {
  // Lets go of everything first, since a held angle or pedal belongs to the old layout.
  reset();
  size = screen;
  look = false;
  // A scale that is zero, negative or not finite gives radius 0, for which `draw` paints nothing
  // and stick_axis returns zero.
  radius = std::isfinite(scale) && scale > 0.0f ? RADIUS * scale : 0.0f;
  if (game_ == nullptr) return;
  foot = game_->handset->on_foot;
  modulate.a = game_->handset->button_alpha("left");
  // The steering area is the union of the two arrows; the pad stands on its lower edge.
  const engine::Button* left = button(*game_, "left");
  const engine::Button* right = button(*game_, "right");
  if (left == nullptr || right == nullptr) return;
  const vec2 low = glm::min(left->position2d, right->position2d);
  const vec2 high = glm::max(left->position2d + left->size, right->position2d + right->size);
  // Arrows spanning x 20 to 240 with their lower edge at 600 and a radius of 90 give a rest point
  // of (130, 510).
  rest = vec2((low.x + high.x) * 0.5f, high.y - radius);
  centre = rest;
  queue_redraw();
}

// Names the buttons the pad stands in for. On foot the stick also gives forward and back, so brake
// and gas are covered as well.
bool touch_pad::covers(std::string_view key) const {
  if (game_ == nullptr || !game_->handset->analog) return false;
  if (key == "left" || key == "right") return true;
  return foot && (key == "brake" || key == "gas");
}

bool touch_pad::active() const {
  if (game_ == nullptr || !game_->handset->analog) return false;
  const engine::Button* left = button(*game_, "left");
  if (left == nullptr || !left->visible) return false;
  if (game_->handset->visible || game_->editor->visible || game_->vista->visible || game_->lens->visible)
    return false;
  return game_->party.driver == 0 && !game_->person->transition && !game_->person->bend;
}

void touch_pad::refresh() {
  const bool on = active();
  // Has to run before the next test: without a game active() is false, so this reset sets `finger`
  // to -2 and the null pointer is not read below.
  if (finger != -2 && !on) reset();
  // The game dropped the touch without an `up` reaching the pad. Only steering is released;
  // fingers on the pedals stay.
  if (finger != -2 && game_->touches.count(finger) == 0) release();
  if (visible != on) {
    visible = on;
    queue_redraw();
  }
}

bool touch_pad::down(int id, vec2 point) {
  // Done before any early return, so a reused finger id does not inherit the pedal of an earlier
  // touch.
  pedals.erase(id);
  if (!visible || finger != -2 || game_ == nullptr || !finite(point)) return false;
  if (foot) {
    const vec2 d = point - rest;
    const float far = glm::length(d);
    // Written as a negated <= so that a distance that is not a number is refused too.
    if (!(far <= STICK_REACH * radius)) return false;
    // The floating stick comes to meet the finger, a little; a finger right on it moves nothing.
    centre = far > 0.0f ? rest + d * (std::min(far, STICK_JUMP * radius) / far) : rest;
  } else if (!(glm::length(point - centre) <= WHEEL_REACH * radius)) {
    return false;
  }
  angle = 0.0f;
  last.reset();
  finger = id;
  game_->touches[id] = drive::OFF_SCREEN;  // the pad's finger holds no button
  // For the wheel this first call only records where the finger is, because `last` is empty and
  // the angle is 0, so touching the rim does not turn it. The stick answers at once.
  steer(point);
  queue_redraw();
  return true;
}

void touch_pad::move(int id, vec2 point) {
  if (game_ == nullptr || !finite(point)) return;
  if (finger != -2 && id == finger) {
    steer(point);
    queue_redraw();
    return;
  }
  // Fingers on a pedal are handled before the general case, as their entry in game_->touches is
  // moved between button middles and must not be overwritten with the raw point.
  if (pedals.count(id) != 0) {
    slide_pedal(id, point);
    return;
  }
  const auto touch = game_->touches.find(id);
  if (touch == game_->touches.end()) return;
  if (!game_->handset->analog) {
    touch->second = point;  // a finger slides from one arrow onto the other
    return;
  }
  // With the pad only the handbrake is held by position; it lets go once the finger leaves it.
  if (touch->second == drive::OFF_SCREEN) return;
  // An entry already at OFF_SCREEN has returned above, so sliding back onto the handbrake does not
  // take hold again; that needs a new touch.
  const engine::Button* drift = button(*game_, "drift");
  if (drift == nullptr || !grown(area_of(*drift), DRIFT_GRACE).has_point(point))
    touch->second = drive::OFF_SCREEN;
}

void touch_pad::up(int id) {
  pedals.erase(id);
  if (finger == -2 || id != finger) return;
  release();  // only the finger that left: one still on a pedal keeps holding it
}

void touch_pad::reset() {
  pedals.clear();
  release();
}

void touch_pad::release() {
  // Compared before the fields are cleared; afterwards there would be no difference left to see,
  // and the pad would keep its old picture.
  if (finger != -2 || angle != 0.0f || axis != vec2(0.0f) || centre != rest) queue_redraw();
  finger = -2;
  centre = rest;
  angle = 0.0f;
  last.reset();
  axis = vec2(0.0f);
}

// Softens the middle of the wheel while keeping full lock at 1: half of LOCK gives 0.5 * (0.66 +
// 0.17) = 0.415.
float touch_pad::wheel_axis(float turn) {
  const float f = std::clamp(turn / LOCK, -1.0f, 1.0f);
  return f * (0.66f + 0.34f * std::fabs(f));
}

// Keeps the direction and reshapes the length: zero up to DEAD_ZONE of the radius, then a linear
// rise that reaches 1 at DEAD_ZONE + THROW.
vec2 touch_pad::stick_axis(vec2 offset, float radius) {
  const float far = glm::length(offset);
  if (!(far > 0.0f) || !(radius > 0.0f) || !std::isfinite(far)) return vec2(0.0f);
  const float length = std::clamp((far / radius - DEAD_ZONE) / THROW, 0.0f, 1.0f);
  return offset / far * length;
}

void touch_pad::steer(vec2 point) {
  const vec2 d = point - centre;
  if (foot) {
    axis = stick_axis(d, radius);
    return;
  }
  // Close to the centre a tiny movement sweeps a huge angle. Forgetting `last` makes the finger
  // start afresh when it leaves the hub, with no jump in the angle.
  if (!(glm::length(d) >= HUB * radius)) {
    last.reset();  // the hub: the wheel stays as it is
    return;
  }
  if (last) {
    // The signed angle swept from the last offset (clockwise positive on the y-down screen).
    const float swept = std::atan2(last->x * d.y - last->y * d.x, glm::dot(*last, d));
    // Moving from (1, 0) to (0, 1) sweeps a quarter turn clockwise, +PI/2. Sweeps are summed, so
    // the wheel can pass half a turn although atan2 cannot. A sweep of JUMP or more is skipped,
    // yet `last` still moves on, so the next one is measured from the new place.
    if (std::fabs(swept) < JUMP) angle = std::clamp(angle + swept, -LOCK, LOCK);
  }
  last = d;
  axis = vec2(wheel_axis(angle), 0.0f);
}

void touch_pad::slide_pedal(int id, vec2 point) {
  // Call only for an id already in `pedals`, as `move` does: indexing would add an empty entry
  // otherwise. It is a reference, so the assignment below changes the stored pedal.
  std::string& pedal = pedals[id];
  const std::string other = pedal == "gas" ? "brake" : "gas";
  const engine::Button* held = button(*game_, pedal);
  const engine::Button* next = button(*game_, other);
  if (held == nullptr || next == nullptr) return;
  vec2& touch = game_->touches[id];
  // The other pedal is shrunk and the held one grown, so a finger near their border keeps its
  // pedal instead of flickering. The other one is tested first because the grown area may reach
  // over it.
  if (grown(area_of(*next), -PEDAL_INSET).has_point(point)) {
    pedal = other;
    touch = middle(area_of(*next));
  } else if (grown(area_of(*held), PEDAL_GRACE * held->size.y).has_point(point)) {
    // Reports the middle rather than the finger's point, which may lie outside the button within
    // the grace margin.
    touch = middle(area_of(*held));
  } else {
    touch = drive::OFF_SCREEN;  // let go until the finger comes back
  }
}

// ---- drawing ---------------------------------------------------------------------------------

void touch_pad::draw(engine::Canvas& canvas) {
  if (!(radius > 0.0f)) return;
  const Color rim = finger != -2 ? HELD : IDLE_RIM;
  if (foot) {
    draw_stick(canvas, rim);
  } else {
    draw_wheel(canvas, rim);
  }
}

void touch_pad::draw_wheel(engine::Canvas& canvas, Color rim) const {
  // Drawn at the size of a scale-1 wheel, turned and scaled around the centre.
  canvas.push();
  canvas.translate(centre);
  canvas.rotate(angle);
  // Applied after the move and the turn, so the fixed sizes below, laid out for RADIUS around the
  // origin, shrink or grow with the pad and rotate about its centre.
  canvas.scale(vec2(radius / RADIUS));
  constexpr float RIGHT = 0.0f;
  constexpr float DOWN = 0.5f * engine::PI;
  constexpr float LEFT = engine::PI;
  constexpr float TOP = -0.5f * engine::PI;
  canvas.disc(vec2(0.0f), 92.0f, BODY);
  canvas.ring(vec2(0.0f), 82.0f, 20.0f, RIM_BODY, 64);
  canvas.ring(vec2(0.0f), 90.0f, 2.0f, rim, 64);
  canvas.ring(vec2(0.0f), 73.0f, 1.5f, rim, 64);
  for (const float spoke : {RIGHT, DOWN, LEFT}) {
    const vec2 way(std::cos(spoke), std::sin(spoke));
    canvas.line(way * 27.0f, way * 74.0f, RIM_BODY, 19.0f);
    canvas.line(way * 29.0f, way * 72.0f, SPOKE_LINE, 4.0f);
  }
  for (const float grip : {RIGHT, LEFT})
    canvas.arc(vec2(0.0f), 82.0f, grip - 0.4f, grip + 0.4f, 12, GRIP, 11.0f);
  // This mark sits off the three spokes and shows how far the wheel is turned.
  canvas.arc(vec2(0.0f), 82.0f, TOP - 0.073f, TOP + 0.073f, 4, HELD, 17.0f);
  canvas.disc(vec2(0.0f), 29.0f, RIM_BODY);
  canvas.ring(vec2(0.0f), 27.0f, 2.0f, rim, 40);
  canvas.text(vec2(-29.0f, 6.5f), "ZV", 18.0f, HELD, engine::TextAlign::center, 58.0f);
  canvas.pop();
}

void touch_pad::draw_stick(engine::Canvas& canvas, Color rim) const {
  const float u = radius / RADIUS;
  canvas.disc(centre, radius, BODY);
  canvas.ring(centre, radius - u, 2.0f * u, rim, 64);
  constexpr std::array<vec2, 4> WAYS{vec2(0.0f, -1.0f), vec2(1.0f, 0.0f), vec2(0.0f, 1.0f),
                                     vec2(-1.0f, 0.0f)};
  for (const vec2 way : WAYS) {
    const vec2 tip = centre + way * (0.84f * radius);
    const vec2 back = -way * (10.0f * u);
    // At right angles to `way`. For the upward chevron with u = 1, `back` is (0, 10) and `side` is
    // (11, 0), so its arms trail below the tip on both sides.
    const vec2 side = vec2(-way.y, way.x) * (11.0f * u);
    canvas.polyline({tip + back + side, tip, tip + back - side}, CHEVRON, 3.0f * u);
  }
  // Follows the axis, not the finger: its length is at most 1, so the puck stays within 0.61 of
  // the radius and rests in the middle inside the dead zone.
  const vec2 puck = centre + axis * (0.61f * radius);
  canvas.disc(puck, 37.0f * u, finger != -2 ? HELD : PUCK);
  canvas.disc(puck, 31.0f * u, PUCK_INNER);
}

}  // namespace city
