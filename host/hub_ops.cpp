// The ops the host understands, one handler each. A handler reads only checked values from the
// line and builds what goes out itself; the sender is always `sender`, from its connection.
#include <array>
#include <cmath>
#include <numbers>

#include "host/hub.h"

namespace city_host {

namespace {

using engine::Json;

// A whole number within [lo, hi], or nullopt.
std::optional<int64_t> whole(const Json& line, std::string_view key, int64_t lo, int64_t hi) {
  const std::optional<double> v = engine::json_number_at(line, key);
  if (!v || std::floor(*v) != *v || *v < static_cast<double>(lo) || *v > static_cast<double>(hi)) return std::nullopt;
  return static_cast<int64_t>(*v);
}

constexpr double POSE_REACH = 40000.0;  // metres from the origin a pose may name
constexpr int64_t KIT_MAX = 2 * 708588 - 1;
constexpr int64_t DETAILS_MAX = 1023;

// The pose line of "join" and "move": "pose" {east, south, angle, speed, car, tint}, "kit",
// "details", optional "tour" and "trip".
std::optional<Pose> read_pose(const Json& line) {
  const auto it = line.find("pose");
  if (it == line.end() || !it->is_object()) return std::nullopt;
  const Json& p = *it;
  const std::optional<double> east = engine::json_number_at(p, "east"), south = engine::json_number_at(p, "south");
  const std::optional<double> angle = engine::json_number_at(p, "angle"), speed = engine::json_number_at(p, "speed");
  const std::optional<bool> car = engine::json_flag_at(p, "car");
  const std::optional<int64_t> tint = whole(p, "tint", 0, 5);
  const std::optional<int64_t> kit = whole(line, "kit", 0, KIT_MAX);
  const std::optional<int64_t> details = whole(line, "details", 0, DETAILS_MAX);
  if (!east || !south || !angle || !speed || !car || !tint || !kit || !details) return std::nullopt;
  if (std::fabs(*east) > POSE_REACH || std::fabs(*south) > POSE_REACH) return std::nullopt;
  Pose pose;
  pose.east = std::round(*east * 100.0) / 100.0;
  pose.south = std::round(*south * 100.0) / 100.0;
  pose.angle = std::remainder(*angle, 2.0 * std::numbers::pi);
  pose.speed = std::clamp(*speed, -7.0, 24.0);
  pose.car = *car;
  pose.tint = *tint;
  pose.kit = *kit;
  pose.details = *details;
  pose.tour = whole(line, "tour", 0, 99).value_or(0);
  pose.trip = whole(line, "trip", 0, 99);
  return pose;
}

void join(hub& h, Client& sender, const Json& line) {
  const std::optional<Pose> pose = read_pose(line);
  if (!pose) return;
  sender.pose = *pose;
  sender.show.requested = engine::json_flag_at(line, "stage").value_or(false);
  sender.trips = engine::json_flag_at(line, "trips").value_or(false);
  sender.rides = engine::json_flag_at(line, "rides").value_or(false);
  if (!sender.joined) h.log("client " + std::to_string(sender.id) + " joined the room");
  sender.joined = true;
  sender.last_state_ms = -1;  // its first snapshot goes out at the next tick
  h.rebuild_record(sender);
  h.room_changed();
}

void move(hub& h, Client& sender, const Json& line) {
  if (!sender.joined) return;
  const std::optional<Pose> pose = read_pose(line);
  if (!pose) return;
  sender.pose = *pose;
  sender.show.requested = engine::json_flag_at(line, "stage").value_or(false);
  job_flag(h, sender, line, pose->car);
  keep_inside(sender, line);
  h.rebuild_record(sender);
  h.room_changed();
}

void leave(hub& h, Client& sender, const Json&) {
  if (!sender.joined) return;
  h.end_rides(sender);
  h.end_races(sender);
  sender.joined = false;
  sender.sharing = false;
  sender.listening = 0;
  sender.show.requested = false;
  sender.record.clear();
  h.stop_listeners(sender.id);
  h.room_changed();
}

// "broadcast" {enabled}: the sender shares his music (his record's "music"), or stops, which ends
// every listening to him.
void broadcast(hub& h, Client& sender, const Json& line) {
  const std::optional<bool> enabled = engine::json_flag_at(line, "enabled");
  if (!sender.joined || !enabled || *enabled == sender.sharing) return;
  sender.sharing = *enabled;
  if (!sender.sharing) h.stop_listeners(sender.id);
  h.rebuild_record(sender);
  h.room_changed();
}

// "listen" {peer}: the sender listens to a friend who shares music; 0 stops. A friend who does not
// share (or is not in the room) is answered with "listenStopped" at once.
void listen(hub& h, Client& sender, const Json& line) {
  const std::optional<int64_t> peer = whole(line, "peer", 0, INT64_MAX / 2);
  if (!sender.joined || !peer) return;
  if (*peer == 0) {
    sender.listening = 0;
    return;
  }
  const Client* to = h.find(*peer);
  if (*peer == sender.id || to == nullptr || !to->joined || !to->sharing) {
    sender.listening = 0;
    h.send_line(sender, Json{{"op", "listenStopped"}});
    return;
  }
  sender.listening = *peer;
}

// "phrase" {peer, code}: the friend addressed hears it from the sender; the sender sees it as
// his own ("mine").
void phrase(hub& h, Client& sender, const Json& line) {
  const std::optional<int64_t> peer = whole(line, "peer", 1, INT64_MAX / 2);
  const std::optional<int64_t> code = whole(line, "code", 0, 5);
  if (!sender.joined || !peer || !code || *peer == sender.id) return;
  Client* to = h.find(*peer);
  if (to == nullptr || !to->joined) return;
  h.send_line(*to, Json{{"op", "phrase"}, {"peer", sender.id}, {"code", *code}});
  h.send_line(sender, Json{{"op", "phrase"}, {"peer", to->id}, {"code", *code}, {"mine", true}});
}

// The career record {"data": [driven, walked, best, x, z, on_foot(, milestones)]}: kept whole in
// the account, rebuilt from checked values; the next start description hands it back.
void career(hub& h, Client& sender, const Json& line) {
  const auto data = line.find("data");
  if (data == line.end() || !data->is_array()) return;
  const Json::array_t& d = data->get_ref<const Json::array_t&>();
  if (d.size() != 6 && d.size() != 7) return;
  const auto metres = [](const Json& v) -> std::optional<double> {
    const std::optional<double> n = engine::json_number(v);
    if (!n) return std::nullopt;
    return std::floor(std::clamp(*n, 0.0, 1e9));
  };
  const std::optional<double> driven = metres(d[0]), walked = metres(d[1]);
  const std::optional<double> x = engine::json_number(d[3]), z = engine::json_number(d[4]);
  if (!driven || !walked || !d[2].is_array() || d[2].size() > 5 || !x || !z || !d[5].is_boolean()) return;
  if (*x < hub::X_MIN || *x > hub::X_MAX || *z < hub::Z_MIN || *z > hub::Z_MAX) return;
  Json best = Json::array();
  for (const Json& score : d[2]) {
    const std::optional<double> s = engine::json_number(score);
    if (!s || std::floor(*s) != *s || *s < 1.0 || *s > 1e6) return;
    best.push_back(*s);
  }
  Json record = Json::array({*driven, *walked, best, std::round(*x), std::round(*z), d[5].get<bool>()});
  if (d.size() == 7) {
    if (!d[6].is_array() || d[6].size() != 5) return;
    Json counters = Json::array();
    for (const Json& v : d[6]) {
      const std::optional<double> n = engine::json_number(v);
      if (!n || std::floor(*n) != *n || *n < 0.0 || *n > 1e9) return;
      counters.push_back(*n);
    }
    record.push_back(counters);
  }
  if (h.store() == nullptr) return;
  if (!h.store()->set_career(sender.account, engine::json_write(record))) {
    h.log("the career of client " + std::to_string(sender.id) + " was not saved: " + h.store()->last_error());
  }
}

// The frame rate a page's player chose ("citySetRate"), offered again with the next page.
void preferred_rate(hub& h, Client& sender, const Json& line) {
  const std::optional<int64_t> rate = whole(line, "rate", 20, 60);
  if (!rate || (*rate != 20 && *rate != 30 && *rate != 60) || h.store() == nullptr) return;
  if (!h.store()->set_rate(sender.account, static_cast<int>(*rate))) {
    h.log("the frame rate of client " + std::to_string(sender.id) + " was not saved: " + h.store()->last_error());
  }
}

// "sync" {n}: answered with the same n once every line before it has been handled, its change
// committed: the acknowledgement that checks and scripted clients wait for.
void sync(hub& h, Client& sender, const Json& line) {
  const std::optional<int64_t> n = whole(line, "n", 0, INT32_MAX);
  if (!n) return;
  h.send_line(sender, Json{{"op", "sync"}, {"n", *n}});
}

constexpr std::array<Op, 10> TABLE{{
    {"join", join},
    {"move", move},
    {"leave", leave},
    {"broadcast", broadcast},
    {"listen", listen},
    {"phrase", phrase},
    {"career", career},
    {"preferredRate", preferred_rate},
    {"sync", sync},
    {"pocket", pocket_op},
}};

}  // namespace

const std::span<const Op> OPS{TABLE};

}  // namespace city_host
