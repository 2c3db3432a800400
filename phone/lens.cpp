/*
 * Runs a free camera with its own input, on-screen keys and a small picture album. Taps and drags
 * end in press and drag, which change the shared state (fingers, index, clean) and the camera,
 * while move turns held keys into flight once per physics step. draw takes its layout from keys
 * and stores the rectangles in hits, where press looks taps up, so a key can be hit only after it
 * has been drawn. setup must come first, as open does nothing without the game, and layout must
 * supply the screen size before drawing. A picture takes two stages: capture blanks the overlay
 * and requests a frame, and finish_capture files it later.
 */
#include "phone/lens.h"

#include "core/drive.h"
#include "engine/data/image_codec.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace city {

namespace {

using engine::Color;
using engine::Rect2;
using engine::vec2;
using engine::vec3;

// Where a key stands across: from the left edge, the exit key's place, the middle, the right edge,
// or the album key's rule (the middle, kept clear of the exit key).
enum class Across : uint8_t { left, back, middle, right, album };
// Down: the top row or the bottom row.
enum class Down : uint8_t { top, bottom };
// Album keys show while index points at a shot, live keys while it is negative; keys() does the
// filtering.
enum class Shown : uint8_t { always, album, live };

// Offsets and width are in unscaled units, and dx leads to the key's left edge, not its centre. A
// centred key therefore has dx at minus half its width ("snap": -63 for 126), and a right-hand
// key's dx includes its width ("hide": -128 + 103 leaves a margin of 25).
struct KeyPlace {
  std::string_view id;
  std::string_view label;
  Across across;
  float dx;
  Down down;
  float dy;
  float width;
  Shown shown;
};

// The ids are matched as plain strings: the six movement ids must equal the keys in STEPS, the
// others the names tested in press. Table order is also drawing order and hit order. The size must
// equal the number of rows, because a spare entry would become a nameless key of zero width.
constexpr std::array<KeyPlace, 15> KEYS{{
    {"exit", "К игре", Across::back, 0.0f, Down::top, 0.0f, 91.0f, Shown::always},
    {"prev", "‹", Across::middle, -129.0f, Down::bottom, 0.0f, 54.0f, Shown::album},
    {"live", "Камера", Across::middle, -65.0f, Down::bottom, 0.0f, 130.0f, Shown::album},
    {"next", "›", Across::middle, 75.0f, Down::bottom, 0.0f, 54.0f, Shown::album},
    {"hide", "Скрыть", Across::right, -128.0f, Down::top, 0.0f, 103.0f, Shown::live},
    {"album", "Альбом  ", Across::album, -61.0f, Down::top, 0.0f, 122.0f, Shown::live},
    {"ahead", "↑", Across::left, 86.0f, Down::bottom, -59.0f, 54.0f, Shown::live},
    {"left", "←", Across::left, 26.0f, Down::bottom, 0.0f, 54.0f, Shown::live},
    {"back", "↓", Across::left, 86.0f, Down::bottom, 0.0f, 54.0f, Shown::live},
    {"right", "→", Across::left, 146.0f, Down::bottom, 0.0f, 54.0f, Shown::live},
    {"up", "Выше", Across::right, -116.0f, Down::bottom, -59.0f, 88.0f, Shown::live},
    {"down", "Ниже", Across::right, -116.0f, Down::bottom, 0.0f, 88.0f, Shown::live},
    {"wider", "−", Across::right, -178.0f, Down::bottom, 0.0f, 54.0f, Shown::live},
    {"closer", "+", Across::right, -178.0f, Down::bottom, -59.0f, 54.0f, Shown::live},
    {"snap", "Снять", Across::middle, -63.0f, Down::bottom, 0.0f, 126.0f, Shown::live},
}};

// Returns a pointer into the static table, so it stays valid. Null means "not a movement key",
// which is how press and move tell these from commands and from the aiming finger.
const lens::Step* step_of(std::string_view key) {
  for (const lens::Step& s : lens::STEPS) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

}  // namespace

lens::lens() : engine::CanvasItem("lens") {
  visible = false;
  // Events reach photo mode only through the main object's dispatcher (`handle`).
  mouse_filter = engine::MouseFilter::ignore;
}

// Keeps a plain pointer without owning the game, which therefore has to outlive this object.
void lens::setup(drive& game) {
  game_ = &game;
  visible = false;
  mouse_filter = engine::MouseFilter::ignore;
  panel = engine::BoxStyle::flat(Color::hex("071829de"), 18.0f).set_border(1.0f, Color::hex("eaffff65"));
}

// Only a screen taller than wide counts as upright; a square one keeps factor 1. For 1080 x 2340
// the factor is 1.59, and the keys are laid out in about 679 x 1472 units, which scale2d enlarges
// again.
void lens::layout(vec2 screen_size) {
  screen = screen_size;
  factor = screen.y > screen.x ? PORTRAIT : 1.0f;
  scale2d = vec2(factor);
  // Held keys and drag positions belong to the old layout, so a finger still down must be lifted
  // and pressed again.
  fingers.clear();
  queue_redraw();
}

// ---- opening and closing ----------------------------------------------------------------------

void lens::open() {
  // 1. Refusals.
  if (game_ == nullptr || visible || game_->room->active || game_->party.driver != 0 || game_->party.race.active) {
    return;
  }
  drive& g = *game_;
  // 2.
  if (g.handset->visible) g.handset->close();
  // 3. What closing gives back.
  engine::Camera& eye = *g.camera;
  // Saving has to precede the changes below, which overwrite the same camera and flags. The
  // visible test above keeps a second opening from saving photo mode's own view over the player's.
  saved_.transform = eye.global_transform();
  saved_.fov = eye.fov;
  saved_.body = g.body != nullptr && g.body->visible;
  saved_.avatar = g.person->avatar != nullptr && g.person->avatar->visible;
  saved_.dashboard = g.cabin.attached() && g.cabin->visible;
  saved_.heads_up = g.hud->visible;
  saved_.particles = g.drops->visible;
  g.hud->visible = false;
  if (g.cabin.attached()) g.cabin->visible = false;
  g.drops->visible = false;
  // Body and avatar are shown whatever their state was, so that the subject can be in the picture.
  if (g.body != nullptr) g.body->visible = true;
  if (g.person->avatar != nullptr) g.person->avatar->visible = true;
  // 4. The start view: behind the subject, a little up and to its left, looking at it.
  const bool on_foot = g.walking();
  // The cast gives both branches one common type, which the conditional needs to bind a single
  // reference.
  const engine::Node& subject = on_foot ? static_cast<const engine::Node&>(*g.person) : *g.vehicle;
  const engine::Transform3D where = subject.global_transform();
  anchor = where.origin + vec3(0.0f, ANCHOR_RISE, 0.0f);
  const vec3 f = where.basis[2];
  // The last term is f turned a quarter circle in the horizontal plane. With f = (0, 0, 1) on
  // foot, the camera starts at anchor + (2.61, 1.14, 3.52).
  const vec3 from = anchor + f * (on_foot ? BACK_ON_FOOT : BACK_IN_CAR) + vec3(0.0f, RISE, 0.0f) +
                    vec3(f.z, 0.0f, -f.x) * ASIDE;
  eye.set_global_transform(engine::Transform3D::translated(from));
  // Looking at a point needs a direction, so a non-finite anchor or one that coincides with the
  // camera leaves the rotation as it is.
  if (engine::finite(anchor) && glm::length(anchor - from) > 1e-4f) eye.look_at(anchor);
  eye.fov = START_FOV;
  // Reading the angles back puts pitch and yaw in step with the camera, so the first drag
  // continues from this view instead of jumping.
  const vec3 turn = engine::euler_from_basis(eye.global_transform().basis);
  turn_to(turn.x, turn.y);
  // 5.
  g.clear_controls();
  ++serial;
  note.clear();
  clean = false;
  index = -1;
  fingers.clear();
  capturing = false;
  visible = true;
  queue_redraw();
}

// The visible test makes a repeated close harmless and ensures that saved_ was filled by open
// before it is given back.
void lens::close() {
  if (!visible) return;
  visible = false;
  ++serial;
  fingers.clear();
  // finish_capture returns before its own reset when the serial differs, so a close during a
  // capture clears the flag here.
  capturing = false;
  moving = false;
  if (game_ == nullptr) return;
  drive& g = *game_;
  engine::Camera& eye = *g.camera;
  // The whole transform is set directly, not through turn_to, which would drop any roll the game's
  // camera had.
  eye.set_global_transform(saved_.transform);
  eye.fov = saved_.fov;
  if (g.body != nullptr) g.body->visible = saved_.body;
  if (g.person->avatar != nullptr) g.person->avatar->visible = saved_.avatar;
  if (g.cabin.attached()) g.cabin->visible = saved_.dashboard;
  g.hud->visible = saved_.heads_up;
  g.drops->visible = saved_.particles;
  g.clear_controls();
}

// index goes back to -1 with the shots, as it would otherwise point into an empty album.
void lens::forget() {
  shots.clear();
  index = -1;
  if (visible) close();
}

// ---- pictures ---------------------------------------------------------------------------------

void lens::capture() {
  // 1.
  if (game_ == nullptr || capturing || index >= 0) return;
  // 2. The overlay draws nothing meanwhile, so the next frame shows the scene alone.
  capturing = true;
  // The callback carries its own copy of the number to compare later. It also holds this object's
  // bare pointer, so the object must live until the callback has run or been discarded.
  const uint64_t taken = serial;
  queue_redraw();
  // 3-5.
  game_->read_next_frame([this, taken](std::optional<engine::Image> frame) { finish_capture(taken, std::move(frame)); });
}

// A missing frame and one that develops to an empty image end alike: the album stays as it was and
// the note reports it. Both ways release capturing, which brings the controls back.
void lens::finish_capture(uint64_t taken, std::optional<engine::Image> frame) {
  // A capture that waited across a close is dropped without a word.
  if (serial != taken) return;
  engine::Image shot;
  if (frame) shot = develop(*frame);
  if (!shot.empty()) {
    // Erasing the front shifts the remaining shots, yet index needs no correction: capture starts
    // only from the live view, and press ignores keys until the frame has arrived.
    if (shots.size() >= ALBUM) shots.erase(shots.begin());
    shots.push_back(std::make_shared<engine::Image>(std::move(shot)));
    note = STORED;
  } else {
    note = UNAVAILABLE;
  }
  capturing = false;
  queue_redraw();
}

engine::Image lens::develop(const engine::Image& frame) {
  if (frame.empty()) return {};
  const int longer = std::max(frame.width, frame.height);
  if (longer <= LONGEST) return engine::to_rgb8(frame);
  // Dividing as double matters, since 2400 / 1440 in integers would be 1. Here shrink is 1.667,
  // and a 2400 x 1080 frame becomes 1440 x 648.
  const double shrink = static_cast<double>(longer) / LONGEST;
  const int w = std::max(1, static_cast<int>(std::lround(frame.width / shrink)));
  // The lower bound keeps a very thin frame from vanishing: 5000 x 1 would round to a height of 0.
  const int h = std::max(1, static_cast<int>(std::lround(frame.height / shrink)));
  return engine::to_rgb8(engine::resized(frame, w, h));
}

// ---- input ------------------------------------------------------------------------------------

void lens::handle(const engine::InputEvent& event) {
  using engine::EventType;
  switch (event.type) {
    case EventType::key:
      // Ignoring repeats makes a held space bar take one picture. The flight keys are not handled
      // here, because move polls them.
      if (!event.pressed || event.echo) return;
      if (event.key == engine::Key::escape || event.key == engine::Key::tab) {
        close();
      } else if (event.key == engine::Key::space) {
        capture();
      }
      return;
    case EventType::touch_press:
      press(event.index, event.position);
      return;
    case EventType::touch_release:
    case EventType::touch_cancel:
      // The position is not looked at, so lifting a finger anywhere ends its key or its turn; an
      // unknown id changes nothing.
      fingers.erase(event.index);
      return;
    case EventType::touch_drag:
      drag(event.index, event.position);
      return;
    case EventType::mouse_button:
      // A touch already arrives as its own event. Taking its emulated click too would press twice,
      // and one tap on "next" would advance two shots.
      if (event.emulated_from_touch || event.button != engine::MouseButton::left) return;
      if (event.pressed) {
        press(-1, event.position);
      } else {
        fingers.erase(-1);
      }
      return;
    case EventType::mouse_motion:
      // Motion with no button down is passed on as well; drag drops it because id -1 then has no
      // entry.
      if (!event.emulated_from_touch) drag(-1, event.position);
      return;
    default:
      return;
  }
}

void lens::press(int id, vec2 point) {
  // 1, 2.
  if (capturing) return;
  // The first tap in the clean view only brings the controls back and starts neither a key nor a
  // turn.
  if (clean) {
    clean = false;
    queue_redraw();
    return;
  }
  // 3. The first key under the point, in unscaled units.
  const vec2 at = point / factor;
  const auto hit = std::find_if(hits.begin(), hits.end(), [&](const auto& h) { return h.second.has_point(at); });
  // Outside the keys, a press begins a turn in the live view and does nothing in the album.
  if (hit == hits.end()) {
    // 4.
    if (index < 0) fingers[id] = {AIM, point};
    return;
  }
  const std::string key = hit->first;
  const int count = static_cast<int>(shots.size());
  if (key == "exit") {
    close();
  } else if (key == "hide") {
    clean = true;
  } else if (key == "snap") {
    capture();
  } else if (key == "wider") {
    // A larger field of view shows more. From 46 the steps go 52, 58 and so on to 82, then stop at
    // 84 rather than 88.
    if (game_ != nullptr) game_->camera->fov = std::min(WIDEST, game_->camera->fov + ZOOM_STEP);
  } else if (key == "closer") {
    if (game_ != nullptr) game_->camera->fov = std::max(NARROWEST, game_->camera->fov - ZOOM_STEP);
  } else if (key == "album") {
    if (count > 0) {
      index = count - 1;
      // drag does not test index, so a finger left in the map could still turn the camera behind
      // the album.
      fingers.clear();
    }
  } else if (key == "live") {
    index = -1;
  } else if (key == "prev" || key == "next") {
    // mod_pos wraps both ways: with four shots, "prev" at 0 gives 3 and "next" at 3 gives 0. A
    // plain remainder would give -1, which means the live camera. The count test avoids a modulus
    // of zero.
    if (count > 0) index = static_cast<int>(engine::mod_pos(index + (key == "prev" ? -1 : 1), count));
  } else if (step_of(key) != nullptr) {
    // The press is only recorded; move applies it at each step until release, even if the finger
    // slides off the key.
    fingers[id] = {key, point};
  }
  queue_redraw();
}

void lens::drag(int id, vec2 point) {
  const auto it = fingers.find(id);
  if (it == fingers.end() || it->second.key != AIM) return;
  // The result is in radians: 46 px is 0.1 at factor 1, while an upright screen needs about 73 px
  // for the same turn.
  const vec2 delta = (point - it->second.last) / (factor * TURN_PIXELS);
  it->second.last = point;
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
  // The tilt limit stays short of a quarter turn (about 1.571), where yaw and roll can no longer
  // be told apart. Yaw has no limit.
  turn_to(std::clamp(pitch - delta.y, -TILT, TILT), yaw - delta.x);
}

// Replaces only the rotation, rebuilt with zero roll, and keeps the position. It does not limit
// pitch; drag does that before calling.
void lens::turn_to(float new_pitch, float new_yaw) {
  if (!std::isfinite(new_pitch) || !std::isfinite(new_yaw)) return;
  pitch = new_pitch;
  yaw = new_yaw;
  if (game_ == nullptr) return;
  engine::Camera& eye = *game_->camera;
  engine::Transform3D t = eye.global_transform();
  t.basis = engine::basis_from_euler(vec3(pitch, yaw, 0.0f));
  eye.set_global_transform(t);
}

// Uses game_ without a test, so callers must check it first, as move does.
bool lens::held(engine::Key key) const { return game_->services().loop.backend().is_key_held(key); }

// ---- flying -----------------------------------------------------------------------------------

void lens::move(double dt) {
  // 1.
  moving = false;
  // The negated comparison also turns away a dt that is not a number.
  if (game_ == nullptr || index >= 0 || capturing || clean || !(dt > 0.0)) return;
  // 2. The keyboard's and the held keys' directions.
  using engine::Key;
  // Opposite keys held together cancel to 0.
  const auto axis = [this](Key plus, Key minus) {
    return static_cast<float>(static_cast<int>(held(plus)) - static_cast<int>(held(minus)));
  };
  vec3 v(axis(Key::d, Key::a), axis(Key::e, Key::q), axis(Key::s, Key::w));
  // Fingers add to the keyboard, and an aiming finger adds nothing, so the player can turn and fly
  // at once.
  for (const auto& [id, finger] : fingers) {
    if (const Step* s = step_of(finger.key)) v += s->direction;
  }
  // 3.
  if (v == vec3(0.0f)) return;
  // 4. Forward and sideways follow the camera's tilt, up and down the world vertical.
  engine::Camera& eye = *game_->camera;
  engine::Transform3D t = eye.global_transform();
  const vec3 way = t.basis[0] * v.x + vec3(0.0f, 1.0f, 0.0f) * v.y + t.basis[2] * v.z;
  const float length = glm::length(way);
  // Even a non-zero v can nearly cancel, because the world vertical and the tilted camera axes are
  // not perpendicular. Dividing by such a length would give a meaningless direction.
  if (!(length > 1e-6f)) return;
  moving = true;
  // Normalising keeps diagonals and doubled inputs at the same speed. A step of 1/60 s moves 0.11
  // m; the cap takes over above roughly 0.076 s, so a long step cannot make the camera leap.
  const vec3 step = way / length * std::min(MOST_STEP, static_cast<float>(SPEED * dt));
  // 5. Inside the sphere around the anchor and above the ground.
  vec3 offset = t.origin + step - anchor;
  const float reach = glm::length(offset);
  // Shortening the offset instead of refusing the step lets the camera slide along the sphere: at
  // 60 m the offset is multiplied by 0.8.
  if (reach > REACH) offset *= REACH / reach;
  vec3 target = anchor + offset;
  // The ground limit comes after the sphere, since the pull towards the anchor could itself put
  // the camera below the terrain.
  target.y = std::max(target.y, game_->height_at(target) + CLEARANCE);
  if (!engine::finite(target)) return;
  t.origin = target;
  eye.set_global_transform(t);
}

// ---- drawing ----------------------------------------------------------------------------------

std::vector<lens::Key> lens::keys() const {
  std::vector<Key> out;
  const vec2 span = screen / factor;
  const float x = span.x * 0.5f;
  // Top edge of the bottom row: with keys 49 high, 24 units stay free beneath it, or 45 on an
  // upright screen.
  const float y = span.y - (factor > 1.0f ? 94.0f : 73.0f);
  const float top = factor > 1.0f ? 100.0f : 22.0f;
  const float back = game_ != nullptr && game_->host_exit ? 164.0f : 25.0f;
  const bool album_view = index >= 0;
  for (const KeyPlace& k : KEYS) {
    if ((k.shown == Shown::album && !album_view) || (k.shown == Shown::live && album_view)) continue;
    float left = k.dx;
    switch (k.across) {
      case Across::left: left = k.dx; break;
      case Across::back: left = back + k.dx; break;
      case Across::middle: left = x + k.dx; break;
      case Across::right: left = span.x + k.dx; break;
      // The exit key is 91 wide, so this keeps at least 9 units between the two. With back at 164
      // and a span of 452, the middle would give 165, and 264 is used.
      case Across::album: left = std::max(x + k.dx, back + 100.0f); break;
    }
    const float upper = (k.down == Down::top ? top : y) + k.dy;
    std::string label(k.label);
    if (k.id == "album") label += std::to_string(shots.size());
    out.push_back({std::string(k.id), std::move(label), Rect2(left, upper, k.width, KEY_HEIGHT)});
  }
  return out;
}

void lens::draw(engine::Canvas& canvas) {
  // Must stand before the early return, or the rectangles of the last drawing would still take
  // presses.
  hits.clear();
  if (!visible || capturing || clean) return;
  const vec2 span = screen / factor;
  if (index >= 0 && index < static_cast<int>(shots.size())) {
    canvas.rect(Rect2(vec2(0.0f), span), Color::hex(BACKDROP));
    const engine::ImageRef& shot = shots[static_cast<size_t>(index)];
    if (shot && !shot->empty()) {
      // The smaller ratio fits the whole shot without distortion: 1080 x 1440 in a span of 1280 x
      // 720 gives 0.5, drawn 540 x 720 with 370 free on either side.
      const float fit = std::min(span.x / static_cast<float>(shot->width), span.y / static_cast<float>(shot->height));
      const vec2 size(static_cast<float>(shot->width) * fit, static_cast<float>(shot->height) * fit);
      canvas.texture(engine::CanvasTexture::of(shot), Rect2((span - size) * 0.5f, size));
    }
  }
  const Color white(1.0f, 1.0f, 1.0f, 1.0f);
  for (const Key& k : keys()) {
    canvas.box(k.rect, panel);
    const bool mint = k.id == "snap" || k.id == "live";
    canvas.text(k.rect.position + vec2(0.0f, 31.0f), k.label, 16.0f, mint ? Color::hex(MINT) : white,
                engine::TextAlign::center, k.rect.size.x);
    // Stores the very rectangle just drawn, so what is seen and what is hit agree.
    hits.emplace_back(k.id, k.rect);
  }
  if (index < 0) {
    const float x = span.x * 0.5f;
    // These values must match the top row in keys(): the note's box starts 58 below it, 9 units
    // under keys 49 high.
    const float top = factor > 1.0f ? 100.0f : 22.0f;
    canvas.box(Rect2(x - 175.0f, top + 58.0f, 350.0f, 37.0f), panel);
    canvas.text(vec2(x - 182.0f, top + 82.0f), note.empty() ? std::string(HINT) : note, 14.0f, white,
                engine::TextAlign::center, 364.0f);
  }
}

}  // namespace city
