// Ride sharing of the friends room client: the seat offers and lift requests, the crew seated in
// the player's car, boarding the car a snapshot names, the passenger frame and getting out.
#include <algorithm>
#include <cmath>

#include "characters/wardrobe.h"
#include "core/drive.h"
#include "engine/data/number_text.h"
#include "engine/data/utf8.h"
#include "friends/party.h"

namespace city {

namespace {

using engine::vec3;

constexpr vec3 UP{0.0f, 1.0f, 0.0f};

// Reads the heading off the basis' third column, the node's forward axis, measured from +Z toward
// +X: an axis of (1, 0, 0) gives atan2(1, 0), about 1.57. passenger_camera turns such a yaw back
// into a direction with (sin, 0, cos), so the two must keep the same convention.
float yaw_of(const engine::Node& node) {
  const engine::mat3 b = node.global_transform().basis;
  return std::atan2(b[2][0], b[2][2]);
}

// Distance over the ground; heights are ignored, which lets ride_action pass a friend's spot with
// a height of 0.
float horizontal(const vec3& a, const vec3& b) {
  return glm::length(engine::vec2(a.x - b.x, a.z - b.z));
}

}  // namespace

// ---- offers and requests --------------------------------------------------------------------------

bool party::can_offer(int64_t id) const {
  // One ride matter at a time: an open offer, a waiting request or a ride of his own blocks a new
  // offer. The crew is counted by the host's list, not by the figures seated.
  if (!ready || game_ == nullptr || ride_peer != 0 || request != 0 || driver != 0 || crew.size() >= SEATS) {
    return false;
  }
  const auto it = peers.find(id);
  // The friend must announce rides in his record, be on foot and not be carried by somebody
  // already.
  if (it == peers.end() || !it->second.rides || it->second.car || it->second.riding) return false;
  const drive& g = *game_;
  return !g.walking() && !g.riding() && !g.person->in_door_move() && visit.partner == 0 && !race.active &&
         !g.room->active;
}

// Sends a line or shows a notice and changes no ride state here: ride_peer, ride_ticket and driver
// follow the snapshots.
void party::ride_action(const std::string& op, int64_t id, int64_t ticket) {
  if (!joined || !ready || game_ == nullptr || peers.count(id) == 0) return;
  drive& g = *game_;
  if (op == "offerRide") {
    if (id != peer || !can_offer(id)) return;
    // can_offer has just found the id in the table, so the result of find may be dereferenced.
    const engine::vec2 spot = peers.find(id)->second.spot;
    // The comparison is negated so that a NaN speed counts as moving; the distance test below
    // refuses a NaN in the same way. Rolling backwards at 0.7 m/s is refused like rolling
    // forwards.
    if (!(std::fabs(g.speed) <= OFFER_SPEED)) {
      tell("Сначала остановись");
    } else if (!(horizontal(g.vehicle->global_position(), vec3(spot.x, 0.0f, spot.y)) <= OFFER_REACH)) {
      tell("Подъедь к другу ближе");
    } else {
      send(room_lines::peer_line("offerRide", id));
    }
  } else if (op == "takeRide" || op == "skipRide") {
    // An answer must name the offer that is open now. A press that still carries an older ticket
    // is dropped without a notice.
    if (id != ride_peer || ticket != ride_ticket || ticket <= 0) return;
    if (op == "takeRide") {
      const city::driver& body = *g.person;
      // These conditions hold for taking a seat; "skipRide" passes in any state, also for the one
      // who made the offer.
      if (ride_host || driver != 0 || !body.walking || body.resting || body.in_door_move() ||
          body.air > 0.01f || race.active || g.room->active) {
        tell("Встань рядом с машиной");
        return;
      }
    }
    send(room_lines::ticket_line(op, id, ticket));
  }
}

void party::ride_key(const std::string& key) {
  if (key == "ask") {
    const bool afoot = game_ != nullptr && game_->walking() && !game_->person->resting;
    if (selected() == nullptr || driver != 0 || !afoot) {
      tell("Выйди из машины и подойди к другу");
      return;
    }
    send(room_lines::peer_line("request", peer));
    tell("Запрос отправлен водителю");
  } else if (key == "accept" || key == "decline") {
    // Only accepting is refused on a motorcycle; the request can still be declined from it.
    if (key == "accept" && game_ != nullptr && !game_->walking() && game_->riding()) {
      tell("Мотоцикл рассчитан на одного");
      return;
    }
    // The request stays set after the answer until a snapshot names another one or none.
    if (request != 0) send(room_lines::peer_line(key, request));
  } else if (key == "detach") {
    send(room_lines::bare_line("detach"));
  }
}

void party::update_ride(const engine::Json& offer) {
  const int64_t id = offer.is_object() ? engine::json_int_at(offer, "peer").value_or(0) : 0;
  const int64_t ticket = offer.is_object() ? engine::json_int_at(offer, "ticket").value_or(0) : 0;
  const auto it = peers.find(id);
  // An offer counts whole or not at all: a missing object, a friend who is not in the table or a
  // ticket below 1 clears all three fields.
  if (id == 0 || it == peers.end() || ticket <= 0) {
    ride_peer = 0;
    ride_ticket = 0;
    ride_host = false;
    return;
  }
  ride_host = engine::json_flag_at(offer, "host").value_or(false);
  // Snapshots repeat an open offer, so the notice comes only with a new pair. Peer 7 with ticket 3
  // is announced once; ticket 4 from the same peer is announced again.
  if (id != ride_peer || ticket != ride_ticket) {
    if (ride_host) {
      tell("Приглашение отправлено");
    } else {
      // The suffix takes 22 code points, which leaves 20 of the 42 in NOTICE_CHARS for the name;
      // the cut to 16 stays below that.
      std::string text = engine::utf8_cut(it->second.name, 16);
      text += " зовёт в авто · Друзья";
      tell(text);
    }
  }
  ride_peer = id;
  ride_ticket = ticket;
}

// ---- the crew in the player's car -----------------------------------------------------------------

walker* party::seated(engine::Node& parent, int outfit, const vec3& offset, bool passenger) {
  // Needs game_ to be set, which the callers ensure. The figure is a child of `parent`, so the
  // offset is in the car's own frame and the figure moves with it.
  drive& g = *game_;
  auto* figure = parent.add<walker>(passenger ? "passenger" : "seated");
  figure->build(g.town, 0);
  wardrobe::wear(*figure, g.town, outfit);
  figure->set_position(offset);
  figure->pose(0.0f, 0.0f, 0.0f, 1.0f);
  if (passenger) figure->relax();
  return figure;
}

void party::clear_seats() {
  for (walker* w : passengers) {
    if (w != nullptr) w->queue_free();
  }
  // The pointers are dropped together with the request to free the figures, so that carry cannot
  // reach a figure on its way out.
  passengers.clear();
}

void party::carry(double dt, float lateral) {
  if (game_ == nullptr) return;
  const float now = game_->speed;
  const float step = static_cast<float>(std::max(dt, 0.001));
  // The lean comes from the change of speed since the last call: 10 to 10.5 m/s over 0.1 s gives 5
  // m/s². The floor under the step keeps a zero dt from dividing by zero.
  const float accel = (now - carry_speed) / step;
  // Kept up to date with an empty car too; otherwise the first step with a passenger would see the
  // whole speed gained since the last ride as one jolt.
  carry_speed = now;
  for (walker* w : passengers) {
    if (w != nullptr) w->travel(static_cast<float>(dt), lateral, std::isfinite(accel) ? accel : 0.0f);
  }
}

void party::ride_snapshot(const room_lines::snapshot& snapshot) {
  // 1. The crew: a changed list is seated anew, the first SEATS of it.
  if (snapshot.crew != crew) {
    clear_seats();
    // The list is kept in full beyond SEATS, both for the comparison with the next snapshot and
    // for the count in can_offer.
    crew = snapshot.crew;
    if (game_ != nullptr && game_->started) {
      for (size_t i = 0; i < crew.size() && i < SEATS; ++i) {
        const auto p = peers.find(crew[i]);
        // A crew member who is not in the table still gets a figure, in outfit 0, so that the seat
        // index keeps matching the host's order.
        passengers.push_back(
            seated(*game_->body, p != peers.end() ? p->second.outfit : 0, SEAT_OFFSETS[i], true));
      }
    }
  }
  // 2. A friend asking for a lift.
  const auto asking = peers.find(snapshot.request);
  if (snapshot.request != 0 && asking != peers.end() && snapshot.request != request) {
    tell(asking->second.name + " просит подвезти");
  }
  // A request from a friend not yet in the table is stored as 0, so its notice is shown by the
  // first later snapshot in which he is known.
  request = asking != peers.end() && snapshot.request != 0 ? snapshot.request : 0;
  // 3.
  update_ride(snapshot.ride);
}

void party::board_seat(int64_t seat) {
  const auto friend_of = peers.find(seat);
  if (driver != 0) {
    // Changing cars takes two calls: with driver 4 and a new seat of 9 this one only gets out, and
    // a later call that still names 9 boards.
    if (seat != driver || friend_of == peers.end()) dismount();
    return;
  }
  if (seat == 0 || friend_of == peers.end() || !friend_of->second.car || game_ == nullptr || !game_->started)
    return;
  drive& g = *game_;
  city::driver& body = *g.person;
  // A motorcycle carries nobody.
  if (friend_of->second.bike || !body.walking || body.resting || body.in_door_move() || race.active) {
    // The host has already named the driver, so a player who cannot board has to tell it to undo
    // the pairing.
    send(room_lines::bare_line("detach"));
    return;
  }
  g.handset->pocket.interrupt_walk("Три витрины · Маршрут отменён");
  driver = seat;
  ++boardings;
  // Infinity marks the pivot as unset; passenger_camera then starts at the car instead of easing
  // over from the previous ride.
  follow_from = vec3(engine::INF);
  seat_speed = 0.0f;
  g.chase.reset();
  if (g.radar->friend_id != 0) g.radar->cancel_route();
  free_actor(seat);  // made again with the player's seat
  peer = seat;
  // Taken before ride_along begins to move the hidden body with the car. It is where dismount puts
  // the player if no free spot was found, and last_stop is cleared for the same reason.
  restore = body.global_position();
  last_stop = vec3(engine::INF);
  if (body.avatar != nullptr) body.avatar->visible = false;
  body.step_speed = 0.0f;
  body.jump_speed = 0.0f;
  body.air = 0.0f;
  body.velocity = vec3(0.0f);
  g.clear_controls();
  g.handset->close();
  tell("Едем вместе · " + friend_of->second.name);
}

void party::dismount() {
  if (driver == 0) return;
  const auto carrier = actors.find(driver);
  if (carrier != actors.end() && carrier->second.node != nullptr) {
    // The car's place and yaw must be read before free_actor below gives up the figure.
    set_down_car = carrier->second.node->global_position();
    set_down_yaw = yaw_of(*carrier->second.node);
  }
  free_actor(driver);
  driver = 0;
  ++set_downs;
  if (game_ == nullptr) return;
  drive& g = *game_;
  city::driver& body = *g.person;
  const vec3 at = engine::finite(last_stop) ? last_stop : restore;
  body.set_position(at);
  set_down_at = at;
  if (body.avatar != nullptr) body.avatar->visible = true;
  body.velocity = vec3(0.0f);
  body.step_speed = 0.0f;
  // The bench choice goes with its sitting state (the record it points at may be gone).
  body.nearest = -1;
  body.resting = false;
  body.bend = 0.0f;
  g.stream_delay = 0.0;
  g.chase.reset();
  g.clear_controls();
  tell("Поездка завершена");
}

// ---- the car that carries the player --------------------------------------------------------------

void party::seat_player(actor& a, const person& p) {
  drive& g = *game_;
  // The driver's figure may exist already, so it is made only when missing; the player's own is
  // added beside him.
  if (a.figure == nullptr) a.figure = seated(*a.node, p.outfit, city::driver::SEAT);
  const int own = g.person->avatar != nullptr ? wardrobe::code(*g.person->avatar) : 0;
  a.passenger = seated(*a.node, own, SEAT_OFFSETS[0], true);
}

void party::ride_along(actor& a, const person& p, double dt) {
  drive& g = *game_;
  // 1. The player's own clothes.
  if (a.passenger != nullptr && g.person->avatar != nullptr) {
    const int own = wardrobe::code(*g.person->avatar);
    if (own != wardrobe::code(*a.passenger)) wardrobe::wear(*a.passenger, g.town, own);
  }
  // 2. The seat sways with the car.
  const float k = 1.0f - static_cast<float>(std::exp(-5.7 * dt));
  const float next = seat_speed + (static_cast<float>(p.speed) - seat_speed) * k;
  if (a.passenger != nullptr) {
    // The gap between the drawn yaw and the reported angle serves as the turn. It is scaled by
    // speed, so a standing car does not sway sideways.
    const float turn = engine::angle_difference(yaw_of(*a.node), static_cast<float>(p.angle));
    const float accel = (next - seat_speed) / static_cast<float>(std::max(0.001, dt));
    a.passenger->travel(static_cast<float>(dt), turn * 10.0f * next, accel);
  }
  seat_speed = next;
  // 3. The hidden body goes with the car.
  const vec3 was = g.person->global_position();
  const vec3 at = a.node->global_position();
  // A leap of 100 m or more, such as a figure placed anew, is not counted as distance ridden.
  if (engine::finite(was) && horizontal(was, at) < 100.0f) metres_ridden += horizontal(was, at);
  // Must come before passenger_camera, which takes its pivot and heading from the body.
  g.person->set_position(at);
  g.person->set_yaw(yaw_of(*a.node));
  // The camera is placed here, once the car has moved this frame, so that it frames the car where
  // the frame draws it: the physics steps run before the frame moves the car (and at a few frames
  // a second cover less time than the frame). It holds still while the physics step is held (a
  // pause, the phone, the map, an overlay).
  if (!g.suspended && !g.handset->visible && !g.vista->visible && !g.editor->visible && !g.lens->visible &&
      !g.room->active) {
    passenger_camera(dt);
  }
  // 4. Standing: a spot to get out.
  if (std::fabs(p.speed) < STOP_SPEED && !g.vista->visible) check_stop(*a.node);
}

void party::check_stop(engine::Node& car) {
  drive& g = *game_;
  const engine::Transform3D frame = car.global_transform();
  // Normalized, so that a scaled car node would not stretch the offsets, which are in metres.
  const vec3 side = glm::normalize(frame.basis[0]);
  const vec3 ahead = glm::normalize(frame.basis[2]);
  const vec3 centre = frame.origin;
  // Both sides are tried, the one at -1 first. If neither will do, last_stop keeps its earlier
  // value.
  for (float s : {-1.0f, 1.0f}) {
    vec3 point = centre + side * (s * STOP_SIDE) + ahead * STOP_AHEAD;
    point.y = g.height_at(point);
    // The ground must be known, above the water limit and nearly level with the car: for a car at
    // height 5 it must lie between 3.88 and 6.12.
    if (!std::isfinite(point.y) || point.y < STOP_WATER || std::fabs(point.y - centre.y) > STOP_STEP)
      continue;
    if (g.person->fits(point)) {
      last_stop = point;
      return;
    }
  }
}

// ---- the passenger frame --------------------------------------------------------------------------

void party::passenger_frame(double dt) {
  if (game_ == nullptr || driver == 0) return;
  drive& g = *game_;
  // 1.
  if (g.tapped.count("board") != 0) send(room_lines::bare_line("detach"));
  g.tapped.clear();
  // 2.
  for (const auto& [key, b] : g.buttons) {
    if (b == nullptr) continue;
    b->visible = key == "board" || key == "phone";
  }
  if (const auto b = g.buttons.find("board");
      b != g.buttons.end() && b->second != nullptr && b->second->text() != "Из авто") {
    b->second->set_text("Из авто");
  }
  // 3.
  const auto friend_of = peers.find(driver);
  const double speed = friend_of != peers.end() ? friend_of->second.speed : 0.0;
  std::string line = "Вместе · ";
  // From m/s to whole km/h without a sign: 12.5 becomes 45, in reverse as well.
  line += engine::format_int(static_cast<int64_t>(std::lround(std::fabs(speed) * 3.6)));
  line += " км/ч";
  // A trip stop the driver heads for takes the line: its caption and distance.
  if (std::isfinite(g.radar->passenger_stop.x)) {
    if (std::string stop = tour.passenger_line(g.radar->here); !stop.empty()) line = std::move(stop);
  }
  if (g.speed_label->text() != line) g.speed_label->set_text(line);
  // 4. and 6., the camera and the weather above it, follow the car each frame (`ride_along`).
  // 5. The minimap follows the hidden body, as on foot.
  g.radar->tick(dt, g.person.get(), g.vehicle, true, false, true);
}

void party::passenger_camera(double dt) {
  drive& g = *game_;
  // 4. The camera.
  const vec3 body = g.person->global_position();
  // A gap of more than 9 m is closed at once instead of sweeping the camera across the street.
  if (!engine::finite(follow_from) || glm::distance(follow_from, body) > 9.0f) follow_from = body;
  follow_from += (body - follow_from) * (1.0f - static_cast<float>(std::exp(-11.0 * dt)));
  const float heading = g.person->yaw();
  const vec3 forward(std::sin(heading), 0.0f, std::cos(heading));
  // With heading 0 and the pivot at the origin the eye is at (0, 3.4, -7.9) and looks at (0, 1.12,
  // 2). The eye is then lifted to at least 1.2 m above the ground below it.
  vec3 eye = follow_from - forward * 7.9f + UP * 3.4f;
  const float ground = g.height_at(eye);
  if (std::isfinite(ground)) eye.y = std::max(eye.y, ground + 1.2f);
  const vec3 aim = follow_from + forward * 2.0f + UP * 1.12f;
  const chase::Frame framed =
      g.chase.place(static_cast<float>(dt), seat_speed, follow_from, heading, eye, aim, g.services().physics);
  if (engine::finite(framed.eye) && engine::finite(framed.aim)) {
    g.camera->set_position(framed.eye);
    // Eye and aim at the same point would give look_at no direction.
    if (glm::length(framed.aim - framed.eye) > 1e-4f) g.camera->look_at(framed.aim);
  }
  // 6.
  const vec3 at = g.camera->global_position();
  if (engine::finite(at)) g.drops->set_position(at + UP * 7.0f);
}

void party::passenger_view(double dt) {
  if (game_ == nullptr || driver == 0) return;
  // road_time adds up dt, so a single NaN let through here would stay in it.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  passenger_frame(dt);
  // 7. The street goes on around him.
  drive& g = *game_;
  const vec3 at = g.camera->global_position();
  g.road_time += dt;
  g.boulevard->update(g.road_time, dt, g.traffic, g.person.get(), at, 1.0f);
  g.commute.tick(g, g.person.get(), dt, 1.0f);
  // A copy, so that adding the commute's cars for the pedestrians leaves g.traffic as it is.
  std::vector<engine::Node*> cars = g.traffic;
  cars.insert(cars.end(), g.commute.fleet.begin(), g.commute.fleet.end());
  g.people.tick(g, dt, cars);
}

}  // namespace city
