/*
 * Lets the player drag the touch controls to new places and keeps those places per layout, as
 * shares of the free travel inside the usable area. arrange() names the layout, takes the
 * controls' present places as the standard ones and applies the saved ones if they all fit, so the
 * controls must stand at their standard places when it is called. open() copies the live places
 * into `draft`; handle() passes input to press(), drag() and release(), which change only the
 * draft and the ghost under the finger. finish() either drops the draft or turns it into `saved`.
 * read_config() and write_config() carry `saved` from and to the settings, and setup() must come
 * before arrange() or open() can do anything.
 */
#include "phone/button_layout.h"

#include <algorithm>
#include <cmath>

#include "core/drive.h"
#include "engine/core/math.h"

namespace city {

using engine::Color;
using engine::Rect2;
using engine::vec2;

namespace {

// Prefix of the layouts for walking; its length is also used to cut it off, as in "foot_pad_tall"
// to "pad_tall".
constexpr std::string_view FOOT = "foot_";
constexpr Color DIM = Color::rgba8(0x03, 0x13, 0x23, 108);
constexpr Color CARD = Color::rgba8(0x09, 0x18, 0x29, 245);
constexpr Color OUTLINE = Color::rgba8(0xa4, 0xbf, 0xd3);
constexpr Color ACCENT = Color::rgba8(0x78, 0xf5, 0xd6);
constexpr Color CHIP_EDGE = Color::rgba8(0x90, 0xba, 0xcf);
constexpr Color CHIP_BODY = Color::rgba8(0x10, 0x25, 0x36, 236);
constexpr Color REFUSED = Color::rgba8(0xff, 0x95, 0x7a);
constexpr Color REFUSED_TITLE = Color::rgba8(0xff, 0xb5, 0x92);
constexpr Color INK = Color::rgba8(0x10, 0x25, 0x36);
constexpr Color WHITE = Color(1.0f, 1.0f, 1.0f, 1.0f);
// press() and draw() go by the position: 0 drops the draft, 1 goes back to the standard places, 2
// commits and is drawn filled.
constexpr std::array<std::string_view, 3> CHIPS{"Отмена", "Сброс", "Готово"};

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A place the file may hold: both components finite and within 0..1.
bool sound_place(const engine::SettingsVec2& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0;
}

bool finite(vec2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

Rect2 grown(const Rect2& r, float left, float top, float right, float bottom) {
  return {r.position - vec2(left, top), r.size + vec2(left + right, top + bottom)};
}

Rect2 grown(const Rect2& r, float by) {
  return grown(r, by, by, by, by);
}

vec2 middle(const Rect2& r) {
  return r.position + r.size * 0.5f;
}

// The point of `r` nearest to `p`.
vec2 nearest(const Rect2& r, vec2 p) {
  // For a point inside `r` this is the point itself, so the distances fits() measures become 0
  // there and the test fails.
  return glm::clamp(p, r.position, r.end());
}

// The smallest rectangle that holds both.
Rect2 merged(const Rect2& a, const Rect2& b) {
  const vec2 lo = glm::min(a.position, b.position);
  const vec2 hi = glm::max(a.end(), b.end());
  return {lo, hi - lo};
}

bool within(const Rect2& inner, const Rect2& outer) {
  return inner.position.x >= outer.position.x && inner.position.y >= outer.position.y &&
         inner.end().x <= outer.end().x && inner.end().y <= outer.end().y;
}

// `v` within lo..hi; a range that leaves no room (hi < lo) holds only lo.
float clamp_into(float v, float lo, float hi) {
  // std::clamp is undefined when hi < lo, which happens when a control is larger than the area it
  // is dragged in.
  return hi < lo ? lo : std::clamp(v, lo, hi);
}

Rect2 screen_rect(const engine::Control& c) {
  return {c.global_transform2d() * vec2(0.0f), c.size};
}

}  // namespace

button_layout::button_layout() : engine::CanvasItem("editor") {
  visible = false;
  mouse_filter = engine::MouseFilter::pass;
}

// The controls a layout has. "foot_pad_wide" is cut to "pad_wide" and gives the five walking keys;
// "foot_wide" is cut to "wide" and gives the same ten as driving. The order becomes that of
// `draft`, where press() takes the first control under the finger.
std::vector<std::string_view> button_layout::keys(std::string_view layout) {
  const bool on_foot = starts_with(layout, FOOT);
  const std::string_view rest = on_foot ? layout.substr(FOOT.size()) : layout;
  if (starts_with(rest, "pad_")) {
    if (on_foot) return {"pad", "drift", "phone", "board", "job"};
    return {"pad", "brake", "gas", "drift", "phone", "board", "job", "view"};
  }
  return {"left", "right", "brake", "gas", "drift", "phone", "board", "job", "weather", "view"};
}

// Turns a corner into shares of the free travel, which is the area less the control's own size. A
// control 100 wide with its corner at 220, in an area 500 wide from 20, has moved 200 of 400 and
// gives 0.5. Shares keep a place usable when the screen's size changes.
engine::SettingsVec2 button_layout::place_of(const Rect2& r, const Rect2& area) {
  const auto share = [](float corner, float from, float travel) {
    // No free travel on this axis: the control can stand only at the start.
    if (!(travel > 0.0f)) return 0.0;
    const double u = static_cast<double>(corner - from) / static_cast<double>(travel);
    return std::isfinite(u) ? std::clamp(u, 0.0, 1.0) : 0.0;
  };
  return {share(r.position.x, area.position.x, area.size.x - r.size.x),
          share(r.position.y, area.position.y, area.size.y - r.size.y)};
}

// The inverse of place_of(), rounded to whole units: 20 + 0.5 * 400 gives 220 again. Because of
// the rounding the result can lie up to half a unit off the exact place.
vec2 button_layout::corner_of(const engine::SettingsVec2& place, vec2 size, const Rect2& area) {
  const vec2 travel = area.size - size;
  return {std::round(static_cast<float>(area.position.x + place.x * travel.x)),
          std::round(static_cast<float>(area.position.y + place.y * travel.y))};
}

void button_layout::setup(drive& game) {
  game_ = &game;
  visible = false;
}

bool button_layout::foot() const {
  return starts_with(mode, FOOT);
}

// Reads a control's live rectangle. The pad is kept as centre and radius, so its rectangle is the
// square around it. On false `out` is unchanged, and callers leave that control out.
bool button_layout::current(std::string_view key, Rect2& out) const {
  if (game_ == nullptr) return false;
  if (key == "pad") {
    const touch_pad& pad = *game_->pad;
    out = Rect2(pad.rest - vec2(pad.radius), vec2(2.0f * pad.radius));
    return true;
  }
  const auto it = game_->buttons.find(key);
  if (it == game_->buttons.end() || it->second == nullptr) return false;
  out = Rect2(it->second->position2d, it->second->size);
  return true;
}

// The counterpart of current(). It moves a control but never resizes it, and it needs `game_` to
// be set, which arrange() checks first.
void button_layout::apply(std::string_view key, const Rect2& r) {
  if (key == "pad") {
    touch_pad& pad = *game_->pad;
    // Both the resting point and the present centre move; with `rest` alone, the centre would stay
    // at the old place.
    pad.rest = middle(r);
    pad.centre = pad.rest;
    pad.queue_redraw();
    return;
  }
  const auto it = game_->buttons.find(key);
  if (it == game_->buttons.end() || it->second == nullptr) return;
  it->second->position2d = r.position;
  it->second->queue_redraw();
}

// The pointer leads into `list` and is valid only until that list changes.
const Rect2* button_layout::find(const std::vector<Control>& list, std::string_view key) const {
  for (const Control& c : list) {
    if (c.key == key) return &c.rect;
  }
  return nullptr;
}

void button_layout::arrange(vec2 screen, float zoom, float top) {
  // An open editor belongs to the old geometry, so it is closed without saving. finish(false) does
  // not call resize(), so this cannot lead back here.
  if (visible) finish(false);
  if (game_ == nullptr || !finite(screen) || !(screen.x > 0.0f) || !(screen.y > 0.0f) || !std::isfinite(zoom) ||
      !(zoom > 0.0f) || !std::isfinite(top))
    return;
  screen_ = screen;
  unit = zoom;
  const float w = screen.x, h = screen.y;
  // A square screen counts as wide. On foot with the analog pad, a screen of 1080 by 1920 gives
  // "foot_pad_tall".
  const bool portrait = h > w;
  const handset& phone = *game_->handset;
  // 1.
  mode = std::string(phone.on_foot ? "foot_" : "") + (phone.analog ? "pad_" : "") + (portrait ? "tall" : "wide");
  // 2.
  bounds = Rect2(MARGIN * unit, top, w - 2.0f * MARGIN * unit, h - top - (portrait ? TALL_FOOT : WIDE_FOOT));
  // What the controls keep clear of.
  minimap_ = game_->radar->global_transform2d() * vec2(0.0f);
  banner_ = merged(screen_rect(*game_->speed_label), screen_rect(*game_->radar->status));
  // Kept for fits(), so a pad radius changed later takes effect there only after the next
  // arrange().
  pad_radius_ = game_->pad->radius;
  // 3. A lower portrait screen docks the toolbar between the minimap and the job button, when it
  // has room there; otherwise it stands across the middle.
  compact = false;
  bar_unit = unit;
  float centre = w * 0.5f;
  // In portrait the bar starts at 46 % of the height, held within 893 to 935: a height of 2000
  // gives 920, one of 1900 gives 874 and so 893.
  float bar_top = portrait ? std::clamp(h * 0.46f, 893.0f, 935.0f) : top + 142.0f;
  Rect2 job;
  if (portrait && h < COMPACT_BELOW && current("job", job)) {
    const float left = minimap_.x + MINIMAP_RADIUS * unit;
    const float right = job.position.x;
    // The bar is scaled to the gap less 22, up to BAR_CAP. A gap of 300 allows 278 / 334, about
    // 0.83; a gap of 22 or less gives no positive scale, and the bar stays across the middle.
    const float scale = std::min(BAR_CAP, (right - left - 22.0f) / 334.0f);
    if (scale > 0.0f && std::isfinite(scale)) {
      compact = true;
      bar_unit = scale;
      centre = (left + right) * 0.5f;
      bar_top = top + 246.0f;
    }
  }
  bar = Rect2(centre - BAR_WIDTH * 0.5f * bar_unit, bar_top, BAR_WIDTH * bar_unit, BAR_HEIGHT * bar_unit);
  // The card reaches 42 above the bar, against 10 on the other sides, because draw() puts the
  // title there.
  panel = grown(bar, 10.0f * bar_unit, 42.0f * bar_unit, 10.0f * bar_unit, 10.0f * bar_unit);
  // 4, 5.
  defaults.clear();
  // Taken before any saved place is applied: `defaults` is what the reset returns to and what
  // finish() compares with.
  for (std::string_view key : keys(mode)) {
    Rect2 r;
    if (current(key, r)) defaults.push_back({std::string(key), r});
  }
  draft = defaults;
  applied = false;
  const auto layout = saved.find(mode);
  if (layout == saved.end() || layout->second.empty()) return;
  // These pointers lead into `draft`, so it must not be reassigned or grown while they are in use;
  // the failing path below resets it and returns at once.
  std::vector<Control*> moved;
  for (Control& c : draft) {
    const auto place = layout->second.find(c.key);
    if (place == layout->second.end()) continue;
    // All saved places enter the draft before any is tested, so each is judged against the others'
    // new places and the order of keys does not matter.
    c.rect.position = corner_of(place->second, c.rect.size, bounds);
    moved.push_back(&c);
  }
  // 6. All or none: one saved place that does not fit here leaves every control at its default.
  for (const Control* c : moved) {
    if (!fits(c->key, c->rect)) {
      draft = defaults;
      return;
    }
  }
  // The live controls are touched only after every place has passed, so they never show half a
  // layout.
  for (const Control* c : moved) apply(c->key, c->rect);
  applied = true;
}

// Whether control `key` may stand at `r`, given the other controls in `draft`. arrange() asks it
// for saved places, press() and drag() for the ghost.
bool button_layout::fits(std::string_view key, const Rect2& r) const {
  // 1-4.
  if (!finite(r.position) || !finite(r.size)) return false;
  // The slack matters because corner_of() rounds: a control saved at the far edge may come back a
  // fraction outside the bounds.
  if (!within(r, grown(bounds, EDGE_SLACK))) return false;
  if (r.intersects(grown(panel, PANEL_CLEAR * unit))) return false;
  // The minimap is treated as a circle, measured to the nearest point of the control, so a button
  // may use the corners of the square around it. A NaN distance is refused.
  if (!(glm::length(nearest(r, minimap_) - minimap_) >= (MINIMAP_RADIUS + MINIMAP_CLEAR) * unit)) return false;
  if (r.intersects(banner_)) return false;
  // 5. The pad keeps its own grab reach free; two buttons keep a small gap.
  const float reach = pad_radius_ * (foot() ? STICK_REACH : WHEEL_REACH);
  for (const Control& other : draft) {
    // During a drag the draft still holds the control's old place, which must not block the new
    // one.
    if (other.key == key) continue;
    if (key == "pad") {
      if (!(glm::length(nearest(other.rect, middle(r)) - middle(r)) >= reach)) return false;
    } else if (other.key == "pad") {
      // The same test with the roles exchanged. Without it a button could be dropped within the
      // pad's reach although the pad could not be moved there.
      if (!(glm::length(nearest(r, middle(other.rect)) - middle(other.rect)) >= reach)) return false;
    } else if (grown(r, BUTTON_GAP).intersects(other.rect)) {
      return false;
    }
  }
  return true;
}

void button_layout::open() {
  if (game_ == nullptr) return;
  if (game_->services().web) game_->services().page.set_body_attribute("data-layout", "editing");
  game_->handset->close();
  game_->clear_controls();
  draft.clear();
  for (std::string_view key : keys(mode)) {
    Rect2 r;
    // Takes the live places, not the defaults, so editing starts from what the player has on
    // screen.
    if (current(key, r)) draft.push_back({std::string(key), r});
  }
  for (const auto& [key, button] : game_->buttons) {
    // The live buttons turn invisible because draw() shows a chip for each control instead; their
    // places are not changed.
    if (button != nullptr) button->self_modulate.a = 0.0f;
  }
  // `finger` is -2 when nothing is held and -1 for the mouse; other values are touch indices.
  finger = -2;
  held.clear();
  visible = true;
  queue_redraw();
}

void button_layout::finish(bool commit) {
  finger = -2;
  held.clear();
  visible = false;
  queue_redraw();
  if (game_ == nullptr) return;
  handset& phone = *game_->handset;
  if (commit) {
    Places& places = saved[mode];
    // The layout is written afresh, so a control moved back to its standard place loses its old
    // entry.
    places.clear();
    for (const Control& c : draft) {
      const Rect2* standard = find(defaults, c.key);
      // Only places that differ from the standard are stored. The rest keep following the standard
      // place when it changes.
      if (standard != nullptr && c.rect == *standard) continue;
      places[c.key] = place_of(c.rect, bounds);
    }
    // An empty layout is removed, so having an entry in `saved` means at least one control was
    // moved. `places` must not be used after this.
    if (places.empty()) saved.erase(mode);
    phone.dirty = true;
  }
  phone.close();
  // Needed only after a commit: the draft never reached the live controls, so there is nothing to
  // undo when it is dropped.
  if (commit) game_->resize();
  if (game_->services().web)
    game_->services().page.set_body_attribute("data-layout", std::to_string(in_force()));
}

// Counts the places saved for this layout, whether or not they fitted the screen; `applied` tells
// whether arrange() used them.
size_t button_layout::in_force() const {
  const auto it = saved.find(mode);
  return it == saved.end() ? 0 : it->second.size();
}

// ---- touching ----------------------------------------------------------------------------------

void button_layout::handle(const engine::InputEvent& e) {
  // A touch arrives as itself; the mouse the platform makes of it would press twice.
  if (e.emulated_from_touch) return;
  switch (e.type) {
    case engine::EventType::key:
      if (e.pressed && !e.echo && e.key == engine::Key::escape) finish(false);
      return;
    case engine::EventType::touch_press:
      press(e.index, e.position);
      return;
    case engine::EventType::touch_drag:
      drag(e.index, e.position);
      return;
    case engine::EventType::touch_release:
      release(e.index, e.position);
      return;
    case engine::EventType::touch_cancel:
      cancel(e.index);
      return;
    case engine::EventType::mouse_button:
      if (e.button != engine::MouseButton::left) return;
      if (e.pressed) {
        press(-1, e.position);
      } else {
        release(-1, e.position);
      }
      return;
    case engine::EventType::mouse_motion:
      // Motion arrives with no button held too; drag() ignores it because `finger` is then -2.
      drag(-1, e.position);
      return;
    default:
      return;
  }
}

void button_layout::press(int id, vec2 point) {
  // One control is held at a time; further fingers are ignored until the first is released or
  // cancelled, and that includes taps on the bar.
  if (finger != -2 || !finite(point)) return;
  if (bar.has_point(point)) {
    // The whole bar is split into equal thirds, whatever the drawn outlines of the chips: on a bar
    // 330 wide a tap at 200 gives 1.8 and so chip 1. The clamp covers a tap right on the edge.
    const float third = (point.x - bar.position.x) / bar.size.x * 3.0f;
    const int chip = std::clamp(static_cast<int>(std::floor(third)), 0, 2);
    if (chip == 0) {
      finish(false);
    } else if (chip == 1) {
      // The main object's own places, not the last saved ones.
      draft = defaults;
      // Only the draft is reset. A commit after this finds every control at its standard place and
      // erases the saved layout; a cancel keeps it.
      queue_redraw();
    } else {
      finish(true);
    }
    return;
  }
  for (const Control& c : draft) {
    if (!c.rect.has_point(point)) continue;
    finger = id;
    held = c.key;
    // The finger's offset within the control, so the control does not jump to the finger when the
    // drag begins.
    grab = point - c.rect.position;
    ghost = c.rect;
    ghost_fits = fits(held, ghost);
    queue_redraw();
    return;
  }
}

void button_layout::drag(int id, vec2 point) {
  if (finger == -2 || id != finger || !finite(point)) return;
  const vec2 corner = point - grab;
  // The ghost stops at the edge of the bounds while the finger goes on. It may still cover other
  // controls; that only sets `ghost_fits`.
  ghost.position = vec2(clamp_into(corner.x, bounds.position.x, bounds.end().x - ghost.size.x),
                        clamp_into(corner.y, bounds.position.y, bounds.end().y - ghost.size.y));
  ghost_fits = fits(held, ghost);
  queue_redraw();
}

void button_layout::release(int id, vec2 point) {
  if (finger == -2 || id != finger) return;
  // The release point counts as a last move. If it is not finite, the ghost stays where the last
  // drag left it.
  drag(id, point);
  // A ghost that does not fit is dropped, and the control shows again at the place the draft still
  // has.
  if (ghost_fits) {
    for (Control& c : draft) {
      if (c.key == held) c.rect = ghost;
    }
  }
  finger = -2;
  held.clear();
  queue_redraw();
}

void button_layout::cancel(int id) {
  // Unlike release(), this gives up the move even where the ghost would fit.
  if (finger == -2 || id != finger) return;
  finger = -2;
  held.clear();
  queue_redraw();
}

// ---- drawing -----------------------------------------------------------------------------------

void button_layout::chip(engine::Canvas& canvas, const Control& c, Color colour, bool focused) const {
  const Rect2& r = c.rect;
  const vec2 mid = middle(r);
  const float size = 17.0f * unit;
  std::string caption;
  if (c.key == "pad") {
    caption = foot() ? "Джойстик" : "Руль";
    const float radius = r.size.x * 0.5f;
    canvas.disc(mid, radius, focused ? colour : CHIP_BODY);
    // The ring is 3 units wide and its middle line lies 3.5 inside the disc, which leaves 2 of the
    // disc showing around it.
    canvas.ring(mid, radius - 2.0f * unit - 1.5f * unit, 3.0f * unit, colour);
  } else {
    caption = game_ != nullptr ? game_->handset->caption(c.key) : c.key;
    engine::BoxStyle style =
        engine::BoxStyle::flat(focused ? colour : CHIP_BODY, std::min(0.48f * r.size.y, 22.0f * unit));
    style.set_border(focused ? 2.0f : 1.0f, colour);
    style.antialiased = true;
    canvas.box(r, style);
  }
  canvas.text(vec2(r.position.x, mid.y + 6.0f * unit), caption, size, focused ? INK : WHITE, engine::TextAlign::center,
              r.size.x);
}

void button_layout::draw(engine::Canvas& canvas) {
  if (!visible) return;
  // The bar and its card scale with `bar_unit`, the controls with `unit`; the two differ when the
  // bar is docked in compact form.
  const float u = bar_unit;
  canvas.rect(Rect2(vec2(0.0f), screen_), DIM);
  engine::BoxStyle card = engine::BoxStyle::flat(CARD, 24.0f * u);
  card.antialiased = true;
  canvas.box(panel, card);
  for (size_t i = 0; i < CHIPS.size(); ++i) {
    const Rect2 r(bar.position.x + CHIP_STEP * static_cast<float>(i) * u, bar.position.y, CHIP_WIDTH * u,
                  BAR_HEIGHT * u);
    const bool done = i == 2;
    engine::BoxStyle style = engine::BoxStyle::flat(done ? ACCENT : Color(0.0f, 0.0f, 0.0f, 0.0f), 16.0f * u);
    if (!done) style.set_border(2.0f, OUTLINE);
    style.antialiased = true;
    canvas.box(r, style);
    canvas.text(vec2(r.position.x, r.position.y + 33.0f * u), CHIPS[i], 17.0f * u, done ? INK : WHITE,
                engine::TextAlign::center, r.size.x);
  }
  const bool refused = !held.empty() && !ghost_fits;
  const std::string_view title =
      refused ? "Место занято" : foot() ? "Пешком · Перетащи кнопки" : "За рулём · Перетащи кнопки";
  canvas.text(vec2(bar.position.x, bar.position.y - 14.0f * u), title, 18.0f * u, refused ? REFUSED_TITLE : WHITE,
              engine::TextAlign::center, bar.size.x);
  for (const Control& c : draft) {
    // The held control is left out here and drawn last from the ghost, so it lies above the others
    // and is not shown twice.
    if (c.key != held) chip(canvas, c, CHIP_EDGE, false);
  }
  if (!held.empty()) chip(canvas, Control{held, ghost}, ghost_fits ? ACCENT : REFUSED, true);
}

// ---- the settings file -------------------------------------------------------------------------

void button_layout::read_config(const engine::Settings& cfg) {
  // Replaces all saved places but moves nothing; they take effect at the next arrange().
  saved.clear();
  const bool foot_profile = cfg.has_section("foot_hud");
  for (std::string_view layout : LAYOUTS) {
    std::string_view section = layout;
    // A walking layout without a section of its own, in settings without "foot_hud", takes the
    // driving places: "foot_pad_tall" then reads "pad_tall". They are stored under the walking
    // name, so from then on the two are separate.
    if (starts_with(layout, FOOT) && !foot_profile && !cfg.has_section(layout))
      section = layout.substr(FOOT.size());
    Places places;
    for (std::string_view key : keys(layout)) {
      const std::optional<engine::SettingsVec2> p = cfg.get_vec2(section, key);
      // A missing or unsound value drops only its own control, which stays at the standard place.
      if (p && sound_place(*p)) places[std::string(key)] = *p;
    }
    if (!places.empty()) saved[std::string(layout)] = std::move(places);
  }
}

// Writes only controls that were moved. It sets values and removes none, so entries `cfg` already
// holds for other controls stay in it.
void button_layout::write_config(engine::Settings& cfg) const {
  for (const auto& [layout, places] : saved) {
    for (const auto& [key, place] : places) cfg.set_vec2(layout, key, place.x, place.y);
  }
}

}  // namespace city
