// The friends room's wire: every line the client writes to the host and reads from it, as pure
// functions with no game state, so that tests and the fuzz target drive them alone.
//
// Outbound lines are compact JSON with sorted keys and only ASCII (engine::json_write), so that two
// lines of the same pose are the same text. Inbound lines are parsed once with the depth limit,
// and nothing of them is used before it has been checked:
// - a line must be an object with a string "op" (`read_line`);
// - a person record must carry its 12 keys with the right types and ranges (`read_person`: "id" a
//   non-zero integer, positions, angle and speed finite, "tint" 0..5, "kit" and "details" whole
//   numbers ≥ 0, a string "name", booleans "car", "riding" and "music"), else it is skipped alone;
// - a snapshot with "people" missing, not an array or longer than PEOPLE_MAX is dropped whole.
// Inbound numbers are reals; an integer field is the number truncated toward zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/data/json.h"

namespace city {

// Which scene figure a friend needs: another key means another figure.
struct figure_key {
  bool car = false;
  int model = 0, tint = 0, outfit = 0;
  bool bike = false;
  bool operator==(const figure_key& o) const {
    return car == o.car && (!car || (model == o.model && tint == o.tint && outfit == o.outfit && bike == o.bike));
  }
};

// One friend as the last snapshot gave him, checked and completed.
struct person {
  int64_t id = 0;
  double east = 0.0, south = 0.0, angle = 0.0, speed = 0.0;
  bool car = false;
  std::string name;
  int tint = 0;
  int64_t kit = 0, details = 0;
  bool riding = false, music = false;
  // Optional keys: capabilities from his join and his stage clock while he hosts the stage.
  bool trips = false, rides = false;
  std::optional<double> stage_ms;
  // His open race grid: its id (0 none), its event ("race" or "drift") and the seconds left to join.
  int64_t grid = 0;
  std::string event;
  int64_t seconds = 0;
  int64_t trip = 0, tour = 0;  // his trip phase as his pose line gave it (0 when missing)
  // What the receiver adds.
  engine::vec2 spot{0.0f};  // ORIGIN + (east, south)
  bool bike = false;        // on the motorcycle
  int model = 0;            // his car's body style 0..5
  int gesture = 0;          // on foot: 0 none .. 4 clap
  int look = 0;             // 0..5
  bool deck = false;        // on a bridge deck
  int outfit = 0;           // outfit code 0..4499
  figure_key key;
};

// Friends by room id, in the order of the snapshot that brought them (at most a snapshot's worth,
// so a linear search is the fastest).
class peer_table {
 public:
  using entry = std::pair<int64_t, person>;
  using iterator = std::vector<entry>::iterator;
  using const_iterator = std::vector<entry>::const_iterator;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  iterator find(int64_t id);
  const_iterator find(int64_t id) const;
  size_t count(int64_t id) const { return find(id) != end() ? 1 : 0; }
  size_t erase(int64_t id);
  // The friend of `id`, added at the end when new.
  person& operator[](int64_t id);
  // Puts `p` under its id: a known id keeps its place.
  void put(person p);

 private:
  std::vector<entry> items_;
};

namespace room_lines {

inline constexpr size_t PEOPLE_MAX = 46;
inline constexpr double ORIGIN_X = -491.0, ORIGIN_Z = -684.0;
inline constexpr double SPEED_MIN = -7.0, SPEED_MAX = 24.0;
// Positions beyond this many metres from the origin are nonsense (the world spans about 32 km).
inline constexpr double REACH = 100000.0;

// The player's side of the pose line ("join" and "move").
struct pose {
  double x = 0.0, z = 0.0;  // the unit's world position
  double angle = 0.0;       // heading, any real
  double speed = 0.0;       // m/s, clamped on writing
  bool car = false;
  int tint = 0;
  int64_t kit = 0, details = 960;
  int tour = 0;
  std::optional<int> trip;
  int courier = 0, stroll = 0;  // the job flags (only on "move", only when not 0)
  bool stage = false;
  std::optional<engine::Json> inside;  // [x, z, yaw, bend] during a home visit
};

// "join" (with the capabilities) or "move".
std::string pose_line(bool join, const pose& p);
// A line of "op" alone: "leave", "claimVenue", "detach", "exitHome".
std::string bare_line(std::string_view op);
std::string broadcast_line(bool enabled);
std::string listen_line(int64_t peer);
std::string phrase_line(int64_t peer, int code);
// A line of "op" and "peer": "request", "accept", "decline", "offerRide", "inviteHome", ...
std::string peer_line(std::string_view op, int64_t peer);
// "takeRide" or "skipRide" with the offer's friend and ticket.
std::string ticket_line(std::string_view op, int64_t peer, int64_t ticket);

// An inbound line: a JSON object with a string "op", else nullopt.
std::optional<engine::Json> read_line(std::string_view text);
// The op of a line `read_line` accepted.
std::string_view op_of(const engine::Json& line);

// One checked and completed person record, or nullopt. `previous` is his record in the table so
// far (a friend who rides keeps his outfit code).
std::optional<person> read_person(const engine::Json& record, const person* previous);

struct snapshot {
  std::vector<person> people;  // one per id, in the order of first appearance
  size_t skipped = 0;          // records that failed the check
  std::string venue_status;
  int64_t venue_metres = 0;
  engine::Json home = engine::Json::object();
  // Ride sharing: the friends in the player's car (at most CREW_READ ids are read), a friend who
  // asks for a lift, the friend whose car carries the player (0 none) and the open seat offer.
  std::vector<int64_t> crew;
  int64_t request = 0, driver = 0;
  engine::Json ride = engine::Json::object();
};
inline constexpr size_t CREW_READ = PEOPLE_MAX;
// The snapshot of a "state" line, or nullopt when it is dropped whole.
std::optional<snapshot> read_snapshot(const engine::Json& line, const peer_table& previous);
// The snapshot of a plain "state" line read straight from its text, without the JSON tree: what
// read_line and read_snapshot give for it, in a fraction of the time. nullopt when the text is not
// one (another op, a "home", a "crew" or a "ride", a member nested inside a record or the venue, more than PEOPLE_MAX
// people, malformed text): such a line is read the general way.
std::optional<snapshot> read_state(std::string_view text, const peer_table& previous);

}  // namespace room_lines

}  // namespace city
