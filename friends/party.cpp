/*
 * Runs the player's side of a shared online room: lines go out through `send`, lines come in
 * through `receive`, and the friends they describe are drawn as figures in the city. A snapshot
 * reaches `apply`, which replaces the peer table and then brings rides, the chosen friend, the
 * stage, visits, tours and races into step with it. Between snapshots `tick` runs the timers,
 * sends the player's pose and eases the figures in `actors` toward the last reported poses.
 * `setup` has to come first to bind the game, `action("join")` opens the session, and `stop`
 * closes it and resets the session's state. Most methods check `game_` for null, but `spawn` and
 * `draw_friends` rely on `tick` having checked it.
 */
#include "friends/party.h"

#include <algorithm>
#include <cmath>

#include "characters/wardrobe.h"
#include "core/drive.h"
#include "core/furnish.h"
#include "engine/data/utf8.h"
#include "engine/scene/label_3d.h"

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

// Phone pages that show the room and are redrawn with each snapshot.
constexpr std::array<int, 10> ROOM_PAGES{-1, 0, 5, 8, 9, 14, 19, 21, 23, 24};

// The heading of a node: its rotation about the vertical.
float yaw_of(const engine::Node& node) {
  // Only the x and z parts of `b[2]` are used, so its vertical part has no effect on the angle.
  // With x = 0, z = 1 the result is 0; with x = 1, z = 0 it is a quarter turn.
  const engine::mat3 b = node.global_transform().basis;
  return std::atan2(b[2][0], b[2][2]);
}

}  // namespace

// The label is handed over to the heads-up display, and `note` is only a borrowed pointer to it.
// It starts hidden because `countdown` alone decides when a notice may show.
void party::setup(drive& game) {
  game_ = &game;
  stage.setup(game);
  auto label = std::make_unique<engine::Label>();
  label->align = engine::TextAlign::center;
  label->outline = 6.0f;
  label->color = engine::Color::hex(COLOR);
  label->visible = false;
  note = static_cast<engine::Label*>(game.hud->add_child(std::move(label)));
}

// ---- notices --------------------------------------------------------------------------------------

void party::tell(const std::string& text) {
  // A new notice replaces the current one and restarts its time. Only the label gets the shortened
  // text; `message` and `notices` keep it whole. Both pointers are checked, so a call before
  // `setup` still records the notice.
  message = text;
  remaining = NOTICE_TIME;
  notices.push_back(text);
  // One entry is added per call, so removing one from the front is enough to hold the list at its
  // limit.
  if (notices.size() > NOTICES_KEPT) notices.pop_front();
  ++notice_count;
  if (note != nullptr) note->set_text(engine::utf8_cut(text, NOTICE_CHARS));
  if (game_ != nullptr) game_->handset->queue_redraw();
}

void party::countdown(double dt) {
  // Setting the time to exactly 0 on expiry makes this branch run once per notice, so the phone is
  // redrawn once and not on every later frame.
  if (remaining > 0.0) {
    remaining -= dt;
    if (remaining <= 0.0) {
      remaining = 0.0;
      message.clear();
      if (game_ != nullptr) game_->handset->queue_redraw();
    }
  }
  if (note == nullptr || game_ == nullptr) return;
  // The time runs on while the phone or the indoor scene hides the label, so a notice can expire
  // without having appeared on it.
  note->visible = remaining > 0.0 && !game_->handset->visible && !game_->room->active;
  if (note->visible) place_note();
}

// Called on each frame the label is shown, so it follows the status line when that moves or
// changes size. A line at y = 100 with height 40 puts the notice at 100 + 0.61 * 40 = 124.4.
void party::place_note() {
  // Just below the minimap's status line: its top at the line's top plus 0.61 of its height.
  const speed_line* status = game_->radar->status;
  if (status == nullptr) return;
  note->font_size = status->font_size;
  note->size = status->size;
  note->position2d = status->position2d + vec2(0.0f, 0.61f * status->size.y);
  note->queue_redraw();
}

void party::redraw() {
  if (game_ == nullptr) return;
  game_->handset->queue_redraw();
  game_->radar->queue_redraw();
  game_->vista->queue_redraw();
}

// ---- outbound -------------------------------------------------------------------------------------

void party::send(const std::string& line) {
  // Counts the line even when no `command` hook is set to carry it.
  ++lines_sent;
  if (command) command(line);
}

std::string party::pose_text(bool join) {
  room_lines::pose p;
  // Keeps the tint within 0..5: a paint number of 7 goes out as 5, and a missing game gives 0.
  p.tint = std::clamp(game_ != nullptr ? game_->paint_id : 0, 0, 5);
  // Before the game starts there is no position to report, so the line carries the fixed origin,
  // whose second component is the world z.
  if (game_ == nullptr || !game_->started) {
    p.x = ORIGIN.x;
    p.z = ORIGIN.y;
    return room_lines::pose_line(join, p);
  }
  drive& g = *game_;
  const bool walking = g.walking();
  const engine::Node* unit = walking ? static_cast<engine::Node*>(g.person.get()) : g.vehicle;
  const vec3 at = unit->global_position();
  p.x = at.x;
  p.z = at.z;
  p.angle = yaw_of(*unit);
  const bool looking = g.handset->visible || g.vista->visible || g.lens->visible || g.editor->visible;
  // A passenger reports no speed, and neither does a walker with a screen open. A driver with the
  // phone open still reports the car's speed, since the car may be rolling.
  if (driver != 0 || (walking && looking)) {
    p.speed = 0.0;
  } else {
    p.speed = walking ? g.person->step_speed : g.speed;
  }
  p.car = !walking;
  wardrobe::Riding riding;
  riding.vehicle = !walking;
  riding.motorcycle = !walking && g.riding();
  riding.style = g.coupe->body_style;
  riding.visiting = visit.joined;
  riding.waving = visit.waving();
  const float deck = g.deck_at(at);
  // A non-finite answer counts as no deck here. With a deck at 12 m, a player at 13.2 m is on it,
  // while one at 2 m is passing below.
  const bool on_deck = std::isfinite(deck) && std::fabs(at.y - deck) <= 1.5f;
  if (g.person->avatar != nullptr) {
    p.kit = wardrobe::pose_kit(*g.person->avatar, riding, p.tint, on_deck);
    p.details = wardrobe::pose_details(*g.person->avatar, riding);
  }
  p.tour = tour.tour_field();
  if (const int trip = tour.trip_field(); trip != 0) p.trip = trip;
  p.stage = stage.spotlight && stage.near(*this);
  // The wallet's job flag: the account credits its jobs from these lines.
  if (!join) {
    // The same flag goes into one of two fields, `stroll` on foot and `courier` otherwise. A join
    // line skips this step and does not ask for the flag.
    const int flag = g.handset->pocket.job_flag(walking);
    (walking ? p.stroll : p.courier) = flag;
  }
  if (visit.joined) p.inside = visit.pose(g);
  return room_lines::pose_line(join, p);
}

bool party::may_rest(const std::string& line) const {
  // Anything a friend must see at once keeps every line going.
  if (!ready || broadcast || listening != 0 || request != 0 || driver != 0 || !crew.empty() || race.active ||
      tour.phase != 0 || visit.partner != 0 || ride_peer != 0) {
    return false;
  }
  // This looks at the finished text, so it depends on how `pose_line` spells its fields, including
  // no space after the colon. A `courier` field keeps lines going whatever its value; `stroll`
  // does so with 2, but not with 1.
  return line.find("\"courier\"") == std::string::npos && line.find("\"stroll\":2") == std::string::npos;
}

void party::send_pose() {
  // The full text is compared, so a change of one digit sends the line. An unchanged line is held
  // until `since_move` reaches IDLE_HOLD, and then goes out once to keep the session alive.
  const std::string line = pose_text(false);
  const bool rest = may_rest(line);
  if (rest && line == previous_move && since_move < IDLE_HOLD) {
    ++lines_held;
    return;
  }
  send(line);
  since_move = 0.0;
  // A line that may not rest leaves an empty string behind, so the first quiet line after it
  // differs and is sent at once.
  previous_move = rest ? line : std::string();
}

// ---- actions --------------------------------------------------------------------------------------

const person* party::selected() const {
  // The result points into `peers`, which `apply` replaces and `stop` clears, so it must not be
  // kept beyond the current call.
  const auto it = peers.find(peer);
  return peer != 0 && it != peers.end() ? &it->second : nullptr;
}

void party::action(const std::string& key) {
  if (key == "join") {
    if (joined) return;
    joined = true;
    // The timeout starts with the request, so a room that never answers ends in `stop`. `ready`
    // stays false until the first snapshot arrives.
    timeout = TIMEOUT;
    delay = POSE_DELAY;
    since_move = 0.0;
    previous_move.clear();
    tell("Подключаемся…");
    send(pose_text(true));
    return;
  }
  // Everything below needs a session; offline, these keys do nothing.
  if (!joined) return;
  if (key == "leave") {
    stop();
  } else if (key == "claimVenue") {
    if (venue_status == "ready" || venue_status == "retry") send(room_lines::bare_line("claimVenue"));
  } else if (key == "next") {
    // The choice is locked during a visit, which has its own partner.
    if (visit.partner != 0 || peers.empty()) return;
    auto it = peers.find(peer);
    // With peers 3, 7 and 9 in table order, 3 leads to 7 and 9 wraps to 3. A chosen friend no
    // longer in the table also leads to the first. The end test comes first because `std::next`
    // must not be applied to the end.
    it = it == peers.end() || std::next(it) == peers.end() ? peers.begin() : std::next(it);
    peer = it->first;
  } else if (key == "share") {
    broadcast = !broadcast;
    send(room_lines::broadcast_line(broadcast));
  } else if (key == "listen") {
    // Starting needs a chosen friend who has music; stopping needs no such check, so it works even
    // after that friend has gone. The show itself starts later, when a snapshot carries the
    // friend's play position.
    if (listening == 0) {
      const person* p = selected();
      if (!ready || p == nullptr || !p->music) return;
      listening = peer;
    } else {
      listening = 0;
      stage.reset();
    }
    send(room_lines::listen_line(listening));
  } else if (key == "cycle") {
    phrase = static_cast<int>(engine::mod_pos(phrase + 1, static_cast<int64_t>(PHRASES.size())));
  } else if (key == "say") {
    if (selected() != nullptr) send(room_lines::phrase_line(peer, phrase));
  } else if (key == "route") {
    route();
  } else if (key == "ask" || key == "accept" || key == "decline" || key == "detach") {
    ride_key(key);
  } else if (key == "inviteHome" || key == "visitHome" || key == "exitHome") {
    visit.action(*this, key);
  } else if (key == "race" || key == "drift") {
    race.open(*this, key);
  } else if (key == "tour") {
    tour.begin(*this, 0);
  } else if (key == "trip") {
    tour.choose(*this);
  }
}

void party::route() {
  // A friend's route would compete with a mission or a walk for the same minimap, and a passenger
  // does not steer, so these cases end in the notice. The phone closes only when a route was
  // found.
  const person* p = selected();
  const bool free = game_ != nullptr && !game_->radar->mission && !game_->radar->walk.active && driver == 0;
  if (p != nullptr && free && game_->radar->navigate(p->spot, vec3(engine::INF), p->id)) {
    game_->handset->close();
    return;
  }
  tell("Маршрут сейчас недоступен");
}

// ---- inbound --------------------------------------------------------------------------------------

void party::receive(const std::string& text_line) {
  // Lines arriving after `stop` are dropped, so a late snapshot cannot refill the cleared tables.
  if (!joined) return;
  // Snapshots come several times a second: a plain one is read without the JSON tree.
  if (std::optional<room_lines::snapshot> snap = room_lines::read_state(text_line, peers)) {
    apply(std::move(*snap));
    return;
  }
  const std::optional<engine::Json> line = room_lines::read_line(text_line);
  if (!line) return;
  const std::string_view op = room_lines::op_of(*line);
  // Snapshots that the quick reader declined arrive here and end in the same `apply`.
  if (op == "state") {
    std::optional<room_lines::snapshot> snap = room_lines::read_snapshot(*line, peers);
    if (snap) apply(std::move(*snap));
  } else if (op == "stage") {
    // The host's play position of the player's own show.
    const std::optional<double> ms = engine::json_number_at(*line, "ms");
    // Used only while the player is on stage and sharing; a friend's play position comes with the
    // snapshots instead.
    if (ms && stage.spotlight && broadcast) stage.stamp(*ms);
  } else if (op == "listenStopped") {
    listening = 0;
    stage.reset();
    if (game_ != nullptr) game_->handset->queue_redraw();
  } else if (op == "offline") {
    // The connection is already gone, so no leave line is sent.
    stop(false);
  } else if (op == "countdown") {
    race.begin(*this, *line);
  } else if (op == "result") {
    race.result(*this, *line);
    if (game_ != nullptr) game_->handset->queue_redraw();
  } else if (op == "raceGone") {
    race.forget(*line);
    // The notice on display is removed at once instead of running out its time.
    message.clear();
    remaining = 0.0;
    if (note != nullptr) note->visible = false;
    if (game_ != nullptr) game_->handset->queue_redraw();
  } else if (op == "raceRecords") {
    race.received(*line);
    if (game_ != nullptr) game_->handset->queue_redraw();
  } else if (op == "notice") {
    const auto t = line->find("text");
    if (t != line->end() && t->is_string()) tell(engine::utf8_repair(t->get_ref<const std::string&>()));
  } else if (op == "phrase") {
    const std::optional<int64_t> from = engine::json_int_at(*line, "peer");
    const std::optional<int64_t> code = engine::json_int_at(*line, "code");
    const auto friend_of = from ? peers.find(*from) : peers.end();
    // The range test comes before `code` is used as an index into PHRASES. A missing sender number
    // was mapped to the end of the table, so it is dropped like an unknown sender.
    if (friend_of == peers.end() || !code || *code < 0 || *code > 5) return;
    const bool own = engine::json_flag_at(*line, "mine").value_or(false);
    std::string text = own ? std::string("Я") : friend_of->second.name;
    text += " · ";
    text += PHRASES[static_cast<size_t>(*code)];
    tell(text);
  } else if (op == "suggestTrip") {
    const std::optional<int64_t> from = engine::json_int_at(*line, "peer");
    // A missing route reads as -1 and fails the range test, just as 4 does.
    const int64_t route = engine::json_int_at(*line, "route").value_or(-1);
    if (from && route >= 0 && route <= 3) tour.offer(*this, *from, static_cast<int>(route));
  }
}

void party::apply(room_lines::snapshot snapshot) {
  records_skipped += static_cast<int64_t>(snapshot.skipped);
  // 1.
  if (!ready) tell(snapshot.people.empty() ? "Ты в сети" : "Вы в одной комнате");
  ready = true;
  timeout = TIMEOUT;
  // 2. The venue badge.
  if (snapshot.venue_status != venue_status) {
    // The saved notice needs an earlier status of this session that led up to it. Joining with a
    // badge saved long ago goes from an empty status to `saved` and stays silent.
    if (snapshot.venue_status == "ready") {
      tell("Поездка к «Прибою» · Знак в меню");
    } else if (snapshot.venue_status == "saved" &&
               (venue_status == "ready" || venue_status == "saving" || venue_status == "retry")) {
      tell("Знак «Вместе у Прибоя» сохранён");
    }
  }
  venue_status = snapshot.venue_status;
  venue_metres = snapshot.venue_metres;
  // 3.
  peer_table fresh;
  // The people are moved out here, so later steps must read `peers` and not `snapshot.people`.
  for (person& p : snapshot.people) fresh.put(std::move(p));
  // 4. Figures whose friend left, rides or needs another figure go; new clothes on foot are put on.
  for (auto it = actors.begin(); it != actors.end();) {
    const auto now = fresh.find(it->first);
    // A figure whose key changed is only removed here; `draw_friends` builds the matching one on a
    // later frame. Removing it first avoids dressing a figure that is about to go.
    if (now == fresh.end() || now->second.riding || !(now->second.key == it->second.key)) {
      if (it->second.node != nullptr) it->second.node->queue_free();
      it = actors.erase(it);
      continue;
    }
    actor& a = it->second;
    if (!now->second.car && now->second.outfit != a.outfit && a.figure != nullptr && game_ != nullptr) {
      wardrobe::wear(*a.figure, game_->town, now->second.outfit);
      a.outfit = now->second.outfit;
    }
    ++it;
  }
  // 5.
  peers = std::move(fresh);
  // Must follow the swap of `peers`, so that a route to a friend who has just left is dropped.
  if (game_ != nullptr && game_->radar->friend_id != 0 && peers.count(game_->radar->friend_id) == 0) {
    game_->radar->cancel_route();
  }
  // 6.
  ride_snapshot(snapshot);
  // 7.
  if (peers.count(peer) == 0) peer = peers.empty() ? 0 : peers.begin()->first;
  // 8.
  const auto heard = peers.find(listening);
  // Runs before the stage step, so a friend who left or stopped the music falls through to the
  // reset below.
  if (listening != 0 && (heard == peers.end() || !heard->second.music)) listening = 0;
  const auto show = peers.find(listening);
  if (listening != 0 && show != peers.end() && show->second.stage_ms && !visit.joined) {
    stage.performer = listening;
    stage.stamp(*show->second.stage_ms);
  } else if (stage.performer != 0) {
    stage.reset();
  }
  // 9.
  board_seat(snapshot.driver);
  // 10.
  visit.update(*this, snapshot.home);
  tour.sync(*this);
  // 11.
  race.notify_start(*this);
  if (game_ == nullptr) return;
  if (std::find(ROOM_PAGES.begin(), ROOM_PAGES.end(), game_->handset->page) != ROOM_PAGES.end()) {
    game_->handset->queue_redraw();
  }
  if (game_->vista->visible) game_->vista->queue_redraw();
  if (game_->radar->visible) game_->radar->queue_redraw();
  if (game_->services().web) game_->services().page.set_body_attribute("data-peers", std::to_string(peers.size()));
}

// ---- the frame ------------------------------------------------------------------------------------

void party::tick(double dt) {
  // A NaN or infinite step would spoil the timers for good, since they are kept by subtraction; a
  // negative one would run them backwards.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // 2.
  countdown(dt);
  // 3.
  if (game_ != nullptr && game_->person->avatar != nullptr) game_->person->avatar->sync_time = -1.0;
  if (!joined) return;
  if (race.record_request != -1 && game_ != nullptr) race.check_request(*game_->handset);
  // 4.
  stage.update(*this);
  if (stage.playing && game_ != nullptr && game_->person->avatar != nullptr && stage.near(*this)) {
    game_->person->avatar->sync_time = stage.cursor;
  }
  // 5.
  timeout -= dt;
  // Each snapshot refills the timeout, so running out means the room has gone quiet.
  if (timeout < 0.0) {
    stop();
    return;
  }
  // 6. The pose line.
  since_move += dt;
  delay -= dt;
  if (delay <= 0.0) {
    // The delay is set anew and not carried over, so one long frame sends one line and not a
    // burst.
    delay = POSE_DELAY;
    send_pose();
  }
  // 7. A visit keeps the city's figures as they are.
  if (visit.joined) {
    visit.tick(*this, dt);
    return;
  }
  // 8.
  if (game_ == nullptr || !game_->started) return;
  follow(dt);
  draw_friends(dt);
}

void party::follow(double dt) {
  routing -= dt;
  radar& minimap = *game_->radar;
  if (routing > 0.0 || minimap.friend_id == 0) return;
  const auto it = peers.find(minimap.friend_id);
  if (it == peers.end()) return;
  routing = ROUTE_CHECK;
  // The route is planned again only when the friend has moved more than JUMP from its goal,
  // checked once per ROUTE_CHECK. If no new route is found, the old one is cancelled because it
  // leads to the wrong place.
  if (glm::distance(it->second.spot, minimap.goal) > JUMP) {
    if (!minimap.navigate(it->second.spot, vec3(engine::INF), it->first)) minimap.cancel_route();
  }
}

vec3 party::point_for(const person& p) {
  if (game_ == nullptr) return vec3(p.spot.x, 0.0f, p.spot.y);
  const auto held = actors.find(p.id);
  // The report holds only x and z, so the height is looked up from the figure's present height, or
  // from 0 for a new one. The friend's own `deck` flag then chooses between a bridge and the
  // ground beneath it.
  const float probe = held != actors.end() && held->second.node != nullptr ? held->second.node->position().y : 0.0f;
  vec3 point(p.spot.x, probe, p.spot.y);
  point.y = game_->height_at(point);
  if (p.deck) {
    const float deck = game_->deck_at(point);
    if (std::isfinite(deck)) point.y = deck;
  }
  return point;
}

party::actor party::spawn(const person& p, const vec3& point) {
  actor a;
  a.key = p.key;
  a.outfit = p.outfit;
  a.yaw = static_cast<float>(p.angle);
  drive& g = *game_;
  // `node` is the root that gets moved and later freed; `figure` is the person. On a motorcycle
  // the figure is a child of the node, while on foot both are the same object, so freeing `node`
  // is enough.
  if (p.car && p.bike) {
    auto* bike = g.add<city::moto>();
    bike->build();
    a.bike = bike;
    a.node = bike;
    a.figure = bike->add<walker>("rider");
    a.figure->build(g.town, 0);
    wardrobe::wear(*a.figure, g.town, p.outfit);
    a.figure->set_position(city::moto::SEAT);
  } else if (p.car) {
    std::unique_ptr<engine::Node> car = g.coupe->traffic(g.town, p.model, p.tint);
    // When no car could be made, an empty node takes its place, so the tag and the position below
    // still have something to attach to.
    a.node = car != nullptr ? g.add_child(std::move(car)) : g.add<engine::Node>("friend car");
    if (p.id == driver) {
      seat_player(a, p);
      // Seen from the passenger's camera, both seated figures show through the panes.
      g.coupe->see_through(*a.node);
    } else if (p.model == 5) {
      a.figure = a.node->add<walker>("driver");
      a.figure->build(g.town, 0);
      wardrobe::wear(*a.figure, g.town, p.outfit);
      a.figure->set_position(city::driver::SEAT);
      a.figure->pose(0.0f, 0.0f, 0.0f, 1.0f);
    }
  } else {
    a.figure = g.add<walker>("friend");
    a.figure->build(g.town, 0);
    wardrobe::wear(*a.figure, g.town, p.outfit);
    a.node = a.figure;
  }
  a.tag = a.node->add<engine::Label3D>("tag");
  a.tag->text = engine::utf8_cut(p.name, TAG_CHARS);
  a.tag->font_size = 44;
  a.tag->pixel_size = 0.008f;
  a.tag->modulate = furnish::color(COLOR);
  a.tag->billboard = true;
  a.tag->visibility_range_end = TAG_RANGE;
  a.tag->set_position(vec3(0.0f, TAG_HEIGHT, 0.0f));
  // The figure starts at the reported place, so it does not glide in from the world origin on its
  // first frame.
  a.node->set_position(point);
  a.node->set_rotation_scale(vec3(0.0f, a.yaw, 0.0f));
  return a;
}

void party::draw_friends(double dt) {
  const vec3 focus = game_->focus()->global_position();
  size_t drawn = 0;
  // The exponential makes easing independent of frame rate: two steps of dt cover as much as one
  // of 2 * dt. With EASE * dt = 0.1 a figure covers about 9.5% of the remaining way.
  const float a_step = 1.0f - static_cast<float>(std::exp(-EASE * dt));
  for (const auto& [id, p] : peers) {
    const float far = glm::distance(vec2(focus.x, focus.z), p.spot);
    const bool carries = id == driver;
    // Writing the distance test as a negated `<=` also rejects NaN. The limit on figures is filled
    // in table order, not by nearness. The friend driving the player is exempt from reach and
    // limit, yet still counts toward the limit.
    if (p.riding || (!carries && (!(far <= REACH) || drawn >= FIGURES))) {
      free_actor(id);
      continue;
    }
    ++drawn;
    const vec3 point = point_for(p);
    auto it = actors.find(id);
    if (it == actors.end()) it = actors.emplace(id, spawn(p, point)).first;
    actor& a = it->second;
    // Ease toward the reported pose; a long jump is taken at once.
    vec3 at = a.node->position();
    const float k = glm::distance(point, at) > JUMP ? 1.0f : a_step;
    at += (point - at) * k;
    a.yaw += engine::angle_difference(a.yaw, static_cast<float>(p.angle)) * k;
    a.node->set_position(at);
    float roll = 0.0f;
    if (a.bike != nullptr) {
      // The heading still to be turned serves as the steering input: 0.1 rad gives 0.3, and from a
      // third of a radian on the steering is full.
      const float t = engine::angle_difference(a.yaw, static_cast<float>(p.angle));
      roll = a.bike->tick(static_cast<float>(dt), static_cast<float>(p.speed), std::clamp(3.0f * t, -1.0f, 1.0f),
                          8.0f * t, false);
      // A non-finite lean would otherwise enter the node's rotation and the rider's pose.
      if (!std::isfinite(roll)) roll = 0.0f;
      if (a.figure != nullptr) {
        a.figure->pose(static_cast<float>(dt), 0.0f, 0.0f, 1.0f, true);
        // Brings the fork into the rider's own space; without a fork an identity transform is
        // passed.
        const engine::Transform3D bar = a.bike->fork != nullptr
                                            ? a.figure->global_transform().inverse() * a.bike->fork->global_transform()
                                            : engine::Transform3D{};
        a.figure->riding(bar, roll);
      }
    }
    a.node->set_rotation_scale(vec3(0.0f, a.yaw, roll));
    // Runs after the car has received this frame's position and rotation, so the passenger step
    // works from the current place.
    if (carries) ride_along(a, p, dt);
    if (!p.car && a.figure != nullptr) {
      // A gesture starts only when the reported value changes; otherwise it would restart on each
      // frame.
      if (p.gesture != a.last_gesture) {
        a.figure->act(p.gesture);
        a.last_gesture = p.gesture;
      }
      // Friends by the bandstand take the same cursor as the player's avatar, so they move in time
      // together.
      const bool show = stage.playing && glm::distance(p.spot, bandstand::CENTRE) <= bandstand::NEAR;
      a.figure->sync_time = show ? stage.cursor : -1.0;
      a.figure->pose(static_cast<float>(dt), static_cast<float>(p.speed), 0.0f, 0.0f);
    }
  }
}

void party::free_actor(int64_t id) {
  const auto it = actors.find(id);
  if (it == actors.end()) return;
  if (it->second.node != nullptr) it->second.node->queue_free();
  actors.erase(it);
}

void party::free_actors() {
  for (auto& [id, a] : actors) {
    if (a.node != nullptr) a.node->queue_free();
  }
  actors.clear();
}

// ---- leaving --------------------------------------------------------------------------------------

void party::stop(bool notify) {
  // A second call does nothing, so the leave line and the closing notice are not repeated.
  if (!joined) return;
  // The stage, visit, ride, race and tour are closed before the fields below are cleared, while
  // the session's state is still there for them to read.
  stage.reset();
  visit.reset(*this);
  if (notify) send(room_lines::bare_line("leave"));
  dismount();
  race.clear(*this);
  tour.stop(*this);
  bool walk_running = false;
  if (game_ != nullptr) {
    if (game_->radar->friend_id != 0) game_->radar->cancel_route();
    // Read before the job is told about the disconnection, because the last notice depends on
    // whether a walk was running at that moment.
    walk_running = game_->radar->walk.active && game_->radar->walk.course;
    game_->handset->pocket.job_offline();
  }
  joined = false;
  ready = false;
  venue_status.clear();
  venue_metres = 0;
  request = 0;
  driver = 0;
  ride_peer = 0;
  ride_ticket = 0;
  ride_host = false;
  follow_from = vec3(engine::INF);
  seat_speed = 0.0f;
  last_stop = vec3(engine::INF);
  peer = 0;
  listening = 0;
  phrase = 0;
  broadcast = false;
  previous_move.clear();
  since_move = 0.0;
  clear_seats();
  crew.clear();
  peers.clear();
  free_actors();
  redraw();
  tell(walk_running ? "Нет связи · Прогулка отменена" : "Ты вне сети");
}

}  // namespace city
