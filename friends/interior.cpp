/*
 * Finds the door the walking player stands at, and runs the room behind it as a small scene of its
 * own with its own camera settings. In the street `scan` only keeps `candidate` up to date; it
 * never enters by itself. `enter` saves what it takes over from the street and then adds the
 * room's nodes as children. While `active` holds, `tick` turns taps and steering into actions and
 * steps, and ends in `view`, which places the camera from `feet`, `yaw`, `tilt` and `bend`.
 * `leave` puts the saved street state back and frees the children. The methods between the two
 * rely on `game_`, which `enter` sets.
 */
#include "friends/interior.h"

#include <algorithm>
#include <cmath>

#include "core/drive.h"
#include "engine/scene/camera.h"
#include "engine/scene/cpu_particles.h"
#include "engine/scene/environment.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/point_light.h"

namespace city {

using engine::vec2;
using engine::vec3;

namespace {

constexpr float DOOR_HEIGHT = 1.55f, DOOR_DEPTH = 3.36f, DOOR_SIDE = 1.85f;
// Compared with a squared distance, so the reach is about 4.36 m and no root is needed.
constexpr float HOME_REACH2 = 19.0f;

// Positions are relative to the room, because the lamps become its children. Only the first entry
// of the table casts shadows.
struct Lamp {
  vec3 at;
  std::string_view colour;
  bool shadow;
};
constexpr std::array<Lamp, 3> LAMPS{{{{-1.31f, 3.29f, -3.78f}, "ffe6bf", true},
                                     {{1.66f, 3.29f, -0.32f}, "fff4e8", false},
                                     {{-1.23f, 3.29f, 3.14f}, "ffe6bf", false}}};

vec3 rgb(std::string_view hex) {
  return vec3(furnish::color(hex));
}

// The new light belongs to `parent`; the returned pointer is only borrowed and is valid until
// `leave` frees the children.
engine::PointLight* lamp(engine::Node& parent, const vec3& at, std::string_view colour, float energy,
                         float range, bool shadow) {
  auto* light = parent.add<engine::PointLight>("lamp");
  light->set_position(at);
  light->color = rgb(colour);
  light->energy = energy;
  light->range = range;
  light->shadow_enabled = shadow;
  return light;
}

}  // namespace

interior::~interior() = default;

// ---- the door search -----------------------------------------------------------------------------

int interior::shop_door(const vec3& position, const vec3& normal, int theme, const vec3& point) {
  // The facing is flattened and normalised, so a tilted or unscaled normal works: (0, 3, 2)
  // becomes (0, 0, 1). A normal pointing straight up or down has no flat part and matches nothing.
  const vec3 flat(normal.x, 0.0f, normal.z);
  const float length = glm::length(flat);
  if (!(length > 1e-6f) || !std::isfinite(length) || theme < 0 || theme > 2) return -1;
  const vec3 n = flat / length;
  const vec3 d = point - position;
  const float depth = glm::dot(d, n);
  // The cross product of the flat offset with the unit facing is the distance from the door's
  // centre line. With facing (0, 0, 1), a point offset by (1.9, 0, 1) has depth 1 and side 1.9, so
  // it is outside.
  const float side = std::fabs(d.x * n.z - d.z * n.x);
  const bool inside = std::fabs(d.y) < DOOR_HEIGHT && depth >= 0.0f && depth < DOOR_DEPTH && side < DOOR_SIDE;
  return inside ? theme : -1;
}

bool interior::home_door(const engine::Transform3D& pose, const vec3& point) {
  const vec3 d = point - pose.origin;
  // A cheap distance test before the matrix inverse below. Written as a negated comparison, it
  // also turns away a point with a NaN coordinate.
  if (!(glm::dot(d, d) <= HOME_REACH2)) return false;
  // In the pose's own frame the doorstep is a plain box on the +z side, so a turned house needs no
  // special case.
  const vec3 local = pose.inverse() * point;
  return local.z > 0.1f && local.z < 3.74f && std::fabs(local.x) < 1.78f && std::fabs(local.y) < 1.72f;
}

// The result is the room kind that `enter` takes: a shop's theme 0 to 2, or 3 for a home. The
// first match wins and shops are searched first, so a shop hides a home whose box overlaps it.
int interior::find(drive& game, const vec3& point) const {
  for (const auto& [id, doors] : game.radar->walk.blocks) {
    for (const stroll::Door& door : doors) {
      const int found = shop_door(door.position, door.facing, door.theme, point);
      if (found >= 0) return found;
    }
  }
  for (const auto& [quarter, poses] : game.districts.homes) {
    for (const engine::Transform3D& pose : poses) {
      if (home_door(pose, point)) return 3;
    }
  }
  return -1;
}

void interior::scan(drive& game, double dt) {
  const driver& body = *game.person;
  // `air` is tested by a negated comparison so that NaN counts as off the ground.
  if (!body.walking || body.in_door_move() || !(body.air <= 0.02f) || body.bend > 0.0f || body.reachable() ||
      body.nearest != -1) {
    candidate = -1;
    // With the wait at zero, the first frame in which the player is free again searches at once.
    cooldown = 0.0;
    return;
  }
  if (std::isfinite(dt)) cooldown -= dt;
  // Between searches `candidate` keeps its last value. A tap on "board" skips the wait, so the tap
  // is judged by where the player stands now. A non-finite `dt` leaves the wait as it was.
  if (cooldown > 0.0 && game.tapped.count("board") == 0) return;
  cooldown = SEARCH;
  candidate = find(game, body.global_position());
}

// ---- entering and leaving ------------------------------------------------------------------------

std::string_view interior::tint() const {
  if (kind == 3) return SCHEMES[static_cast<size_t>(std::clamp(style, 0, 2))];
  return TINT[static_cast<size_t>(std::clamp(kind, 0, 2))];
}

engine::Node* interior::button(std::string_view key) const {
  const auto it = game_->buttons.find(key);
  return it == game_->buttons.end() ? nullptr : it->second;
}

// A key without a button is ignored. An empty caption leaves the text alone, and an equal one is
// not set again, which matters because `apartment_actions` calls this every tick.
void interior::show(std::string_view key, bool shown, std::string_view caption) {
  const auto it = game_->buttons.find(key);
  if (it == game_->buttons.end()) return;
  engine::Button* b = it->second;
  b->visible = shown;
  if (!caption.empty() && b->text() != caption) b->set_text(std::string(caption));
}

// Does nothing when already inside; otherwise the saved street state would be overwritten by the
// room's own.
void interior::enter(drive& game, int index, int decor_mask, int design, bool from_profile) {
  if (active || index < 0 || index >= KINDS) return;
  game_ = &game;
  // 2. The state.
  active = true;
  kind = index;
  profile_home = from_profile;
  // Any negative mask means the studio. A mask above 7 is capped rather than cut to its low bits,
  // so 8 becomes 7 and shows all three pieces.
  furnishings = decor_mask < 0 ? -1 : std::min(decor_mask, 7);
  phrase = 0;
  if (kind == 3 && furnishings >= 0) {
    // `design` packs layout and colour scheme as corner * 3 + style: 7 gives corner 2 and style 1.
    // In the other rooms `style` is not reset, so the studio keeps the last one used.
    const int d = std::clamp(design, 0, 8);
    corner = d / 3;
    style = d % 3;
  } else {
    corner = 0;
  }
  seated = false;
  bend = 0.0f;
  candidate = -1;
  feet = ENTRANCE;
  yaw = 0.0f;
  tilt = -0.078f;
  slide = 0.0f;
  // -2 means that no finger is steering the view; `drag` ignores everything while it is set.
  touch = -2;
  // `interact` advances before it picks, so -1 makes the first tap show sample 0.
  item = -1;
  action_timer = 0.0;
  lamp_on = true;
  asked_ = false;
  // 3. The room stands high above the city.
  set_position(vec3(0.0f, HEIGHT, 0.0f));
  // 4. What is taken over.
  engine::Camera& eye = *game.camera;
  // Must come before the changes below: the sun, both labels and the camera are all altered after
  // this point, and `leave` restores them from here.
  previous_ = {eye.transform,
               eye.far,
               eye.fov,
               eye.environment,
               game.radar->status->text(),
               game.speed_label->text(),
               game.sun->visible};
  // 5. The street falls quiet and the heads-up layer gives way.
  game.sun->visible = false;
  game.speed = 0.0f;
  driver& body = *game.person;
  body.step_speed = 0.0f;
  body.velocity = vec3(0.0f);
  body.nearest = -1;
  body.resting = false;
  body.bend = 0.0f;
  game.radar->visible = false;
  for (speed_line* tag : game.radar->events) tag->visible = false;
  game.meter->visible = false;
  game.instruments->visible = false;
  const bool loft = kind == 3 && furnishings >= 0;
  game.speed_label->set_text(std::string(loft ? LOFT_TITLE : TITLES[static_cast<size_t>(kind)]));
  game.radar->status->set_text({});
  // 6. The on-foot controls apply inside.
  game.clear_controls();
  game.handset->sync_controls();
  // 7. The indoor buttons.
  saved_.clear();
  // All buttons are recorded before any is hidden, then the few used indoors are shown again.
  // "job" stays hidden until `apartment_actions` finds a spot.
  for (const auto& [key, b] : game.buttons) saved_.push_back({key, {b->visible, b->text()}});
  for (const auto& [key, b] : game.buttons) b->visible = false;
  show("left", true);
  show("right", true);
  show("brake", true, "Назад");
  show("gas", true, "Вперёд");
  show("drift", true, ACTIONS[static_cast<size_t>(kind)]);
  show("board", true, "На улицу");
  // 8. The camera: ambient light only, a short far plane, a wide view.
  auto env = std::make_shared<engine::Environment>();
  env->background = engine::Environment::Background::color;
  env->background_color = engine::vec4(0.08f, 0.07f, 0.06f, 1.0f);
  env->ambient_source = engine::Environment::AmbientSource::color;
  env->ambient_color = rgb("efe7e1");
  env->ambient_energy = 0.41f;
  env->fog_enabled = false;
  eye.environment = env;
  // The room is 10 by 12 by 3.8 m, about 16 m from corner to opposite corner, so 26 m still covers
  // it from any place inside.
  eye.far = 26.0f;
  eye.fov = 69.0f;
  // 9. Furniture and sample.
  furniture_ = add<engine::MeshInstance>("furniture");
  sample_ = add<engine::MeshInstance>("sample");
  sample_->cast_shadow = engine::ShadowCasting::off;
  // Needs `furniture_`, so it comes after the node is added. `sample_` has no mesh until the first
  // `interact`.
  furnish();
  // 10. Three ceiling lamps.
  for (const Lamp& l : LAMPS) lamp(*this, l.at, l.colour, 4.25f, 6.35f, l.shadow);
  // 11.
  if (kind == 3) install_lights();
  // 12. The sign.
  sign_ = add<engine::Label3D>("sign");
  sign_->text = std::string(loft ? LOFT_SIGN : SIGNS[static_cast<size_t>(kind)]);
  sign_->font_size = loft ? 59 : 82;
  if (kind == 3) {
    sign_->set_position(vec3(-0.368f, 3.012f, -2.015f));
    sign_->modulate = furnish::color("4c382d");
    sign_->pixel_size = 0.0042f;
  } else {
    // About 0.2 m in front of the back wall at z = -6, so the text does not sink into it.
    sign_->set_position(vec3(0.0f, 2.947f, -5.796f));
    sign_->modulate = furnish::color("fff3c9");
    sign_->pixel_size = 0.007f;
  }
  // Places the camera now, so it is in the room before the first `tick`.
  view();
}

// Runs only for kind 3. In the shops `bedside_` and `water` stay null, which is why their users
// test them.
void interior::install_lights() {
  bedside_ = lamp(*this, vec3(-1.51f, 1.37f, -4.961f), "ffb670", 1.94f, 2.68f, false);
  bedside_->visible = lamp_on;
  lamp(*this, vec3(0.428f, 2.973f, -3.762f), "dceef2", 2.41f, 3.29f, false);
  water = add<engine::CpuParticles>("shower");
  water->set_position(vec3(-0.158f, 2.258f, -5.24f));
  water->amount = 123;
  water->direction = vec3(0.0f, -1.0f, 0.0f);
  water->spread = 4.0f;
  water->initial_velocity_min = 2.42f;
  water->initial_velocity_max = 2.67f;
  water->gravity = vec3(0.0f, -9.0f, 0.0f);
  // Tuned to the fall: at 2.67 m/s and 9 m/s² a drop sinks 1.25 + 0.98 = 2.23 m in 0.467 s, from
  // 2.258 m to just above the floor. Change the height, speed, gravity or lifetime together.
  water->lifetime = 0.467f;
  water->emission_box_extents = vec3(0.134f, 0.01f, 0.134f);
  // The `city::` is required: inside this class the plain name `furnish` finds the member
  // function, not the kit.
  city::furnish kit;
  kit.box(0.0f, 0.0f, 0.0f, 0.008f, 0.113f, 0.008f, "afdcea");
  water->mesh = kit.bake();
  water->material = city::furnish::detail_material();
  water->material->albedo = city::furnish::color("afdcea");
  water->cast_shadow = engine::ShadowCasting::off;
  water->emitting = false;
}

void interior::furnish() {
  if (furniture_ == nullptr) return;
  // A new builder every time, since one serves a single `arrange`. The mesh and the blocked
  // rectangles come from the same build, so what is seen and what stops the player agree.
  decor builder;
  builder.furnishings = furnishings;
  builder.corner = corner;
  furniture_->mesh = builder.arrange(kind, tint());
  barriers = std::move(builder.blocked);
}

void interior::leave() {
  if (!active || game_ == nullptr) return;
  drive& game = *game_;
  // `game_` stays set after leaving, so `active` is what makes later calls of `tick`, `drag` and
  // `leave` do nothing.
  active = false;
  cooldown = 0.0;
  game.clear_controls();
  game.handset->sync_controls();
  game.sun->visible = previous_.sun;
  engine::Camera& eye = *game.camera;
  eye.environment = previous_.environment;
  eye.transform = previous_.transform;
  eye.far = previous_.far;
  eye.fov = previous_.fov;
  game.speed_label->set_text(previous_.speed);
  game.radar->status->set_text(previous_.status);
  game.radar->visible = true;
  for (const auto& [key, saved] : saved_) {
    // Buttons are looked up again by key, so one removed during the stay is skipped instead of
    // being reached through an old pointer.
    const auto it = game.buttons.find(key);
    if (it == game.buttons.end()) continue;
    it->second->visible = saved.visible;
    if (it->second->text() != saved.caption) it->second->set_text(saved.caption);
  }
  chord_player_.reset();
  // The pointers are copied first, so the loop does not walk the child list while nodes are being
  // released.
  std::vector<engine::Node*> parts;
  for (const auto& c : children()) parts.push_back(c.get());
  for (engine::Node* c : parts) c->queue_free();
  // These point into the children just released; clearing them lets `furnish` and `showering` see
  // that there is no room.
  furniture_ = sample_ = nullptr;
  bedside_ = nullptr;
  sign_ = nullptr;
  water = nullptr;
  barriers.clear();
  saved_.clear();
  previous_ = {};
}

bool interior::showering() const {
  return water != nullptr && water->emitting;
}

// ---- walking inside ------------------------------------------------------------------------------

bool interior::clear_path(vec2 p) const {
  if (!(std::fabs(p.x) <= BOUND_X) || !(std::fabs(p.y) <= BOUND_Z)) return false;
  return std::none_of(barriers.begin(), barriers.end(),
                      [&p](const decor::Rect& r) { return r.holds(p.x, p.y); });
}

// The text stays until `tick` has counted `seconds` down. A new text replaces the old one and
// restarts the time.
void interior::status_text(const std::string& text, double seconds) {
  game_->radar->status->set_text(text);
  action_timer = seconds;
}

void interior::tick(double dt, float forward, float turn) {
  if (!active || game_ == nullptr) return;
  drive& game = *game_;
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  if (!std::isfinite(forward)) forward = 0.0f;
  if (!std::isfinite(turn)) turn = 0.0f;
  forward = std::clamp(forward, -1.0f, 1.0f);
  turn = std::clamp(turn, -1.0f, 1.0f);
  const auto has = [&game](const char* key) { return game.tapped.count(key) != 0; };
  city::visit& visit = game.party.visit;
  // 1. The way out; during a visit the host ends it.
  if (has("board")) {
    if (visit.joined) {
      game.party.action("exitHome");
      game.tapped.clear();
      return;
    }
    leave();
    return;
  }
  // 2.
  if (has("view") && visit.joined) visit.wave_left = 2.5;
  // 3.
  if (has("drift")) {
    if (visit.joined) {
      visit.audio(game.party);
    } else {
      interact();
    }
  }
  // A profile request that outlived its deadline ends with its note, as on the wallet's pages.
  if (profile_home) game.handset->pocket.tick();
  // 4.
  if (kind == 3) {
    apartment_actions(dt);
    // `bend > 0` also covers getting up, so walking starts only when the eye is back over the
    // feet. Turning stays possible while seated.
    if (seated || bend > 0.0f) {
      forward = 0.0f;
      slide = 0.0f;
    }
  }
  // 5.
  action_timer -= dt;
  if (action_timer <= 0.0 && !game.radar->status->text().empty()) game.radar->status->set_text({});
  // 6.
  game.tapped.clear();
  // 7. Turning, then walking: the x part and the z part are tried one after the other.
  const float step = static_cast<float>(dt);
  yaw += turn * TURN_RATE * step;
  const float target = forward * WALK;
  const float change = ACCELERATION * step;
  // The speed moves towards its target by at most `change`, so starting, stopping and reversing
  // are gradual.
  slide += std::clamp(target - slide, -change, change);
  // At yaw 0 this points along -z, from the entrance to the back wall.
  const vec2 move = vec2(-std::sin(yaw), -std::cos(yaw)) * slide * step;
  // Testing the axes apart lets the player slide along a wall met at an angle. The z test uses the
  // x just accepted, so the two steps together cannot end inside a corner.
  if (clear_path(vec2(feet.x + move.x, feet.y))) feet.x += move.x;
  if (clear_path(vec2(feet.x, feet.y + move.y))) feet.y += move.y;
  view();
}

void interior::view() {
  if (game_ == nullptr) return;
  // The sideways move is eased while the drop in height is linear: at bend 0.25 the eye has gone
  // 16% of the way to the couch but 25% of the way down. `feet` never changes, so standing up
  // returns to the same spot.
  const float blend = engine::smoothstep(0.0f, 1.0f, bend);
  const vec2 eye = feet + (couch - feet) * blend;
  engine::Camera& camera = *game_->camera;
  camera.transform.origin = position() + vec3(eye.x, EYE - SEATED_DROP * bend, eye.y);
  camera.transform.basis = engine::basis_from_euler(vec3(tilt, yaw, 0.0f));
}

void interior::drag(int id, vec2 point) {
  if (!active || game_ == nullptr || id != touch || touch == -2) return;
  const float width = game_->viewport().x;
  if (!(width > 0.0f) || !std::isfinite(point.x) || !std::isfinite(point.y)) return;
  // Both axes are divided by the width, so a swipe turns equally in either direction of the
  // screen's shape and at any resolution: half a width is 1.55 rad, about 89 degrees.
  const vec2 moved = (point - last) / width;
  yaw += -3.1f * moved.x;
  tilt = std::clamp(tilt - 2.7f * moved.y, -1.0f, 0.79f);
  last = point;
}

// ---- the room's action ---------------------------------------------------------------------------

void interior::interact() {
  drive& game = *game_;
  if (kind == 3) {
    const bool loft = furnishings >= 0;
    // For a home opened from the profile the tap only asks for the next scheme; `style` and the
    // mesh are not changed here.
    if (loft && profile_home) {
      // Without the store's own flag, one unanswered request keeps the action quiet for the stay.
      const bool waiting = profile.waiting ? profile.waiting() : asked_;
      if (waiting) return;
      if (!(profile.has_data && profile.has_data())) {
        status_text("Открой интерьер в телефоне", ACTION_TIME);
        return;
      }
      status_text("Сохраняем в профиле…", ACTION_TIME);
      asked_ = true;
      // The same packing that `enter` unpacks. Corner 2 with style 2 asks for 2 * 3 + 0 = 6, so
      // the layout is kept and the scheme wraps round.
      if (profile.design) profile.design(corner * 3 + (style + 1) % 3);
      return;
    }
    style = (style + 1) % 3;
    // `style` has already advanced here, so the command carries the new scheme. The studio changes
    // only on screen and sends nothing.
    if (loft && !game.party.visit.joined && game.handset->pocket.command) {
      game.handset->pocket.command("{\"action\":\"design\",\"i\":" + std::to_string(corner * 3 + style) +
                                   ",\"op\":\"pocket\"}");
    }
    furnish();
    status_text(std::string(SCHEME_NAMES[static_cast<size_t>(style)]), ACTION_TIME);
    return;
  }
  item = (item + 1) % 3;
  const auto i = static_cast<size_t>(item);
  city::furnish kit;
  std::string text;
  if (kind == 0) {
    static constexpr std::array<std::string_view, 3> CUPS{"db8154", "e2dacf", "2d7680"};
    static constexpr std::array<std::string_view, 3> DRINKS{"492819", "b5744c", "eaba86"};
    static constexpr std::array<std::string_view, 3> NAMES{"Эспрессо", "Капучино", "Раф"};
    kit.round_at(0.0f, -0.145f, 0.0f, 0.46f, 0.02f, "f6ebd0");
    kit.round_at(0.0f, -0.032f, 0.0f, 0.278f, 0.206f, CUPS[i]);
    kit.round_at(0.0f, 0.072f, 0.0f, 0.25f, 0.004f, DRINKS[i]);
    kit.stem(vec3(0.139f, 0.01f, 0.0f), vec3(0.2f, -0.04f, 0.0f), 0.03f, CUPS[i]);
    sample_->set_position(vec3(0.0f, 1.278f, -3.0f));
    text = std::string(NAMES[i]) + " на стойке";
  } else if (kind == 1) {
    static constexpr std::array<std::string_view, 3> LINES{
        "В бухте зажглись огни.", "Катер оставил белый след.", "На сопку лёг туман."};
    kit.box(0.0f, -0.055f, 0.0f, 0.975f, 0.02f, 0.632f, "ad5847");
    // The pages are 0.45 wide and centred 0.235 from the middle, which leaves a gap of 0.02 at the
    // spine. The six lines run from z = -0.2 to 0.2.
    for (float e : {-1.0f, 1.0f}) {
      const float px = e * 0.235f;
      kit.box(px, -0.03f, 0.0f, 0.45f, 0.03f, 0.6f, "f2dca6");
      for (int l = 0; l < 6; ++l) {
        kit.box(px, -0.0145f, -0.2f + 0.08f * static_cast<float>(l), 0.36f, 0.002f, 0.012f, "684929");
      }
    }
    sample_->set_position(vec3(0.0f, 1.188f, -3.24f));
    text = std::string(LINES[i]);
  } else {
    static constexpr std::array<std::string_view, 3> FLOWERS{"fe4b74", "ffc255", "d9b2fc"};
    static constexpr std::array<std::string_view, 3> NAMES{"Коралловый", "Янтарный", "Сиреневый"};
    kit.pot(0.0f, -0.019f, 0.0f, 1.24f, FLOWERS[i]);
    sample_->set_position(vec3(0.0f, 1.142f, -3.25f));
    text = std::string(NAMES[i]) + " букет";
  }
  sample_->mesh = kit.bake();
  status_text(text, ACTION_TIME);
}

// ---- the loft's spots ----------------------------------------------------------------------------

void interior::apartment_actions(double dt) {
  drive& game = *game_;
  const bool has_stereo = furnishings < 0 || (furnishings & 4) != 0;
  // `seated` keeps this spot active, so the tap for standing up is always available. The five
  // spots do not overlap; a new one must not either, because the tap below prefers the bedroom to
  // the shower while the caption prefers the shower.
  const bool sofa = seated || (feet.x >= -3.0f && feet.x <= -1.67f && std::fabs(feet.y - 0.47f) < 1.86f);
  const bool stereo = has_stereo && feet.x > 1.92f && std::fabs(feet.y - 0.646f) < 1.76f;
  const bool keys = corner == 1 && glm::length(feet - vec2(2.64f, 4.93f)) <= 2.1f;
  const bool bedroom = feet.y < -2.49f && feet.x < -0.75f;
  const bool shower = feet.y < -2.49f && feet.x >= -0.6f && feet.x <= 1.6f;
  const bool spot = sofa || stereo || keys || bedroom || shower;
  if (spot && game.tapped.count("job") != 0) {
    if (bedroom) {
      lamp_on = !lamp_on;
      if (bedside_ != nullptr) bedside_->visible = lamp_on;
    } else if (shower) {
      if (water != nullptr) {
        if (showering()) {
          water->stop();
        } else {
          water->restart();
          water->emitting = true;
        }
      }
    } else if (keys) {
      play_chord();
    } else if (sofa) {
      if (seated) {
        seated = false;
        yaw = previous_yaw;
      } else {
        seated = true;
        previous_yaw = yaw;
        // The seat is level with where the player stood, kept within the couch's length: from z =
        // 2.2 the player sits at 1.6. The yaw of -90 degrees looks along +x, into the room.
        couch = vec2(-3.39f, std::clamp(feet.y, -0.7f, 1.6f));
        yaw = -engine::PI / 2.0f;
      }
    } else if (stereo) {
      if (game.handset->music >= 0) {
        if (game.handset->toggle_music) game.handset->toggle_music();
      } else {
        status_text("Сначала выбери трек в телефоне", REFUSAL_TIME);
      }
    }
  }
  // The caption tells what the next tap does; a later rule overrides an earlier one.
  std::string_view caption = game.handset->music == 1 ? "Пауза" : "Музыка";
  if (sofa) caption = seated ? "Встать" : "Сесть";
  if (keys) caption = "Аккорд";
  if (bedroom) caption = lamp_on ? "Погасить" : "Ночник";
  if (shower) caption = showering() ? "Закрыть" : "Душ";
  show("job", spot, caption);
  const float goal = seated ? 1.0f : 0.0f;
  const float change = BEND_RATE * static_cast<float>(dt);
  // The clamp makes `bend` land exactly on 0 or 1, and `tick` depends on the exact 0 to allow
  // walking again.
  bend += std::clamp(goal - bend, -change, change);
  show("gas", !seated);
  show("brake", !seated);
}

// ---- the chord -----------------------------------------------------------------------------------

std::vector<int16_t> interior::chord(int index) {
  const auto& notes = CHORDS[static_cast<size_t>(std::clamp(index, 0, 3))];
  std::vector<int16_t> out(static_cast<size_t>(CHORD_RATE));
  for (size_t k = 0; k < out.size(); ++k) {
    const double t = static_cast<double>(k) / CHORD_RATE;
    double value = 0.0;
    for (size_t j = 0; j < notes.size(); ++j) {
      // Each note starts 36 ms after the one before, so the chord is strummed; a note that has not
      // begun adds nothing.
      const double d = t - 0.036 * static_cast<double>(j);
      if (!(d > 0.0)) continue;
      // Note numbers follow MIDI: 69 is 440 Hz and 12 more doubles it, so 81 is 880 Hz.
      const double f = 440.0 * std::pow(2.0, (notes[j] - 69) / 12.0);
      const double phi = 2.0 * 3.14159265358979323846 * f * d;
      // A sine whose phase is bent by its second harmonic; the bend fades faster than the note, so
      // the start is bright and the tail pure. The last factor ramps up over about 8 ms to avoid a
      // click.
      value += std::sin(phi + 0.58 * std::exp(-9.0 * d) * std::sin(2.0 * phi)) * std::exp(-3.2 * d) *
               std::min(130.0 * d, 1.0);
    }
    // Smoothly fades the last 0.15 s to silence, since the notes still ring there: at t = 0.925
    // the factor is 0.5.
    const double edge = std::clamp((t - 0.85) / 0.15, 0.0, 1.0);
    const double fade = 1.0 - edge * edge * (3.0 - 2.0 * edge);
    // The cast does not clamp. Each note stays within ±1, so the number of notes times CHORD_GAIN
    // must fit in an int16_t.
    out[k] = static_cast<int16_t>(std::lround(value * CHORD_GAIN * fade));
  }
  return out;
}

void interior::play_chord() {
  // Made on the first chord and kept until `leave`. Each chord gets its own stream, so samples
  // already handed over are not rewritten.
  if (!chord_player_) chord_player_ = std::make_unique<engine::AudioPlayer>(game_->services().mixer);
  auto stream = std::make_shared<engine::AudioStream>();
  stream->samples = chord(phrase);
  stream->sample_rate = CHORD_RATE;
  phrase = (phrase + 1) % 4;
  chord_player_->set_stream(std::move(stream), false);
  chord_player_->play();
}

}  // namespace city
