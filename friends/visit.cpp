/*
 * Runs one home visit from the snapshots the host sends. Requests leave through action, and update
 * then waits for "home" to name a partner and turn active before it puts the player and a figure
 * of the friend in the loft. From then on update stores where the partner should be, tick eases
 * the figure there each frame, and pose reports the player's own place. "exitHome" is only a
 * request too: reset clears the state once a snapshot no longer names a known friend.
 */
#include "friends/visit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "characters/wardrobe.h"
#include "core/drive.h"
#include "engine/data/utf8.h"
#include "friends/party.h"

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

constexpr float PI = std::numbers::pi_v<float>;

double hundredths(double v) {
  return std::round(v * 100.0) / 100.0;
}

// An empty text leaves the caption as it is, and an equal one is not set again, which matters
// because tick calls this every frame.
void caption(drive& g, const char* key, bool shown, std::string_view text) {
  const auto it = g.buttons.find(key);
  if (it == g.buttons.end() || it->second == nullptr) return;
  it->second->visible = shown;
  if (!text.empty() && it->second->text() != text) it->second->set_text(std::string(text));
}

}  // namespace

// Asked when a request is sent and again when the visit opens, because the player may have driven
// off in between. Speed counts in both directions: -0.5 m/s fails as 0.5 does.
bool visit::can_enter(const drive& g) const {
  const party& room = g.party;
  const driver& body = *g.person;
  return !g.room->active && !g.lens->visible && !g.vista->visible && !g.editor->visible &&
         !body.in_door_move() && !body.resting && !(body.air > 0.02f) && std::fabs(g.speed) <= ENTER_SPEED &&
         room.driver == 0 && room.crew.empty() && !room.race.active && room.tour.phase == 0 &&
         !g.radar->mission && !g.radar->walk.active;
}

void visit::action(party& room, const std::string& key) {
  if (key == "exitHome") {
    // Stays set until reset. Meanwhile update ignores snapshots that still name the partner, so
    // the loft is not entered on the way out.
    closing = true;
    room.send(room_lines::bare_line("exitHome"));
    return;
  }
  if (room.game_ == nullptr) return;
  if (closing || joined || !can_enter(*room.game_)) {
    room.tell("Сначала заверши поездку или задание");
    return;
  }
  const bool invite = key == "inviteHome";
  // An invitation goes to the friend selected in the room, an acceptance to the partner that
  // update took from the snapshot.
  const int64_t to = invite ? room.peer : partner;
  if (to == 0 || room.peers.count(to) == 0) return;
  const bool profile = room.game_->handset->pocket.profile.selected;
  room.send(room_lines::peer_line(invite ? (profile ? "inviteCollection" : "inviteHome") : "visitHome", to));
  room.tell(invite ? "Приглашаем…" : "Входим…");
}

void visit::update(party& room, const engine::Json& home) {
  const int64_t peer = home.is_object() ? engine::json_int_at(home, "peer").value_or(0) : 0;
  const auto friend_of = room.peers.find(peer);
  // 1. The visit is over.
  if (peer == 0 || friend_of == room.peers.end()) {
    if (partner != 0 || closing) {
      if (joined) room.tell("Встреча завершена");
      reset(room);
    }
    return;
  }
  // 2.
  if (closing) return;
  // 3.
  host = engine::json_flag_at(home, "host").value_or(false);
  // 4.
  if (peer != partner) {
    partner = peer;
    room.peer = peer;
    room.tell(host ? "Приглашение на 30 секунд" : friend_of->second.name + " приглашает домой");
  }
  // 5.
  if (!engine::json_flag_at(home, "active").value_or(false)) return;
  drive* g = room.game_;
  if (g == nullptr) return;
  // 6. Entering.
  if (!joined) {
    // The player may be busy by now. The refusal sets closing, so "exitHome" goes out once and
    // later snapshots are ignored until the visit is dropped.
    if (!can_enter(*g)) {
      action(room, "exitHome");
      return;
    }
    if (g->handset->visible) g->handset->close();
    if (room.broadcast) room.action("share");
    if (room.listening != 0) room.action("listen");
    joined = true;
    ++entered;
    // Clamped before the narrowing to int, so 4294967297 gives 7 and not 1.
    decor =
        static_cast<int>(std::clamp<int64_t>(engine::json_int_at(home, "decor").value_or(0), 0, DECOR_MAX));
    design =
        static_cast<int>(std::clamp<int64_t>(engine::json_int_at(home, "design").value_or(0), 0, DESIGN_MAX));
    interior& loft = *g->room;
    loft.enter(*g, 3, decor, design);
    loft.feet = host ? HOST_PLACE : GUEST_PLACE;
    loft.yaw = host ? HOST_YAW : PI + HOST_YAW;
    loft.view();
    std::string line = host ? "Гость · " : "В гостях · ";
    line += engine::utf8_cut(friend_of->second.name, 12);
    g->speed_label->set_text(line);
    caption(*g, "drift", true, host ? "Мой эфир" : "Слушать");
    const vec2 other = host ? GUEST_PLACE : HOST_PLACE;
    target = vec3(other.x, 0.0f, other.y);
    yaw = host ? PI + HOST_YAW : HOST_YAW;
    sit = 0.0f;
    bend = 0.0f;
    // The loft owns the figure; this pointer is good only until the loft is left, and reset clears
    // it.
    companion = loft.add<walker>("companion");
    companion->build(g->town, 0);
    wardrobe::wear(*companion, g->town, friend_of->second.outfit);
    companion->set_position(target);
    facing = yaw + PI;
    companion->set_rotation_scale(vec3(0.0f, facing, 0.0f));
  }
  // 7. The partner's wave.
  const person& p = friend_of->second;
  // In a car all bits of 968 must be set: details of 964 share only 960 with it and are no wave.
  const bool waves = p.car ? (p.details & 968) == 968 : p.gesture == 1;
  if (waves != greeting) {
    greeting = waves;
    waves_seen += waves ? 1 : 0;
    if (companion != nullptr) companion->act(waves ? 1 : 0);
  }
  // 8. His place: finite values only, kept on the loft's floor.
  const auto inside = home.find("inside");
  const engine::Json::array_t* values =
      inside != home.end() ? inside->get_ptr<const engine::Json::array_t*>() : nullptr;
  if (values != nullptr && values->size() == 4) {
    std::array<double, 4> v{};
    size_t i = 0;
    for (const engine::Json& value : *values) {
      const std::optional<double> n = engine::json_number(value);
      // Values are gathered in v first, so one bad number leaves target, yaw and sit as they were.
      if (!n) return;
      v[i++] = *n;
    }
    target = vec3(std::clamp(static_cast<float>(v[0]), -interior::BOUND_X, interior::BOUND_X), 0.0f,
                  std::clamp(static_cast<float>(v[1]), -interior::BOUND_Z, interior::BOUND_Z));
    // Folds the heading into -pi..pi: 4.0 becomes about -2.28.
    yaw = static_cast<float>(std::remainder(v[2], 2.0 * std::numbers::pi));
    sit = std::clamp(static_cast<float>(v[3]), 0.0f, 1.0f);
  }
}

void visit::tick(party& room, double dt) {
  if (!joined || room.game_ == nullptr) return;
  drive& g = *room.game_;
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // 1. The companion.
  const float k = 1.0f - static_cast<float>(std::exp(-EASE * dt));
  // k is the share of the gap closed in this frame, independent of frame rate: about 0.195 at 1/60
  // s, and two such steps equal one of 1/30 s, about 0.352.
  bend += (sit - bend) * k;
  if (companion != nullptr) {
    vec3 at = companion->position();
    const float still_to_go = glm::distance(at, target);
    at += (target - at) * k;
    companion->set_position(at);
    facing += engine::angle_difference(facing, yaw + PI) * k;
    companion->set_rotation_scale(vec3(0.0f, facing, 0.0f));
    companion->pose(static_cast<float>(dt), std::min(PACE, 9.0f * still_to_go), 0.0f, bend);
  }
  // 2. The player's own wave.
  wave_left = std::max(0.0, wave_left - dt);
  const interior& loft = *g.room;
  const bool stands = !loft.seated && loft.bend == 0.0f && std::fabs(loft.slide) < STILL;
  if (!stands) wave_left = 0.0;
  // 3.
  caption(g, "view", stands, wave_left > 0.0 ? "Привет!" : "Помахать");
  if (host) {
    caption(g, "drift", true, room.broadcast ? "Эфир вкл" : "Мой эфир");
  } else {
    caption(g, "drift", true, room.listening != 0 ? "Отключить" : "Слушать");
  }
}

engine::Json visit::pose(const drive& g) const {
  const interior& loft = *g.room;
  const float blend = engine::smoothstep(0.0f, 1.0f, loft.bend);
  // The place slides from the feet to the couch as the player sits down: a bend of 0.25 gives a
  // blend of about 0.16. The array below has the order update reads.
  const vec2 at = loft.feet + (loft.couch - loft.feet) * blend;
  return engine::Json::array({hundredths(at.x), hundredths(at.y),
                              std::remainder(loft.yaw, 2.0 * std::numbers::pi),
                              hundredths(std::clamp(loft.bend, 0.0f, 1.0f))});
}

void visit::audio(party& room) {
  if (room.game_ == nullptr) return;
  drive& g = *room.game_;
  std::string text;
  if (host) {
    room.action("share");
    text = room.broadcast ? "Включи опубликованный трек" : "Эфир выключен";
  } else {
    const auto it = room.peers.find(partner);
    // Listening can be stopped whatever the friend offers, but it starts only when he has music.
    // The partner is selected again because the player may have picked another friend.
    if (room.listening != 0 || (it != room.peers.end() && it->second.music)) {
      room.peer = partner;
      room.action("listen");
    }
    text = room.listening != 0 ? "Слушаем вместе" : "Эфир не подключён";
  }
  g.room->action_timer = 3.0;
  g.radar->status->set_text(text);
}

void visit::reset(party& room) {
  if (joined && room.game_ != nullptr && room.game_->room->active) {
    room.game_->room->leave();  // frees the companion with the rest of the loft
    ++left;
    if (room.broadcast) room.action("share");
    if (room.listening != 0) room.action("listen");
  }
  joined = false;
  closing = false;
  partner = 0;
  companion = nullptr;
  wave_left = 0.0;
  greeting = false;
  bend = 0.0f;
  sit = 0.0f;
}

}  // namespace city
