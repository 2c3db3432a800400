// Sprint and drift races of the friends room (its `race`).
//
// A player opens a grid ("race" with the event's kind) or joins a friend's open grid ("race" with
// the friend and the grid id); city-host answers each racer with a countdown naming the match, his
// lane and the milliseconds to the start. A countdown counts only while the player's own request is
// pending (REQUEST_MS) and he is free for a race; anything else is refused with "cancelRace". The
// countdown puts the player into his car on his lane, heading along the course, and the main
// object holds throttle, brake and steering until `start`. The sprint runs through the three GATES
// (each passed within GATE_REACH of its point, from any side) with the road beacon pointing at the
// next one; the drift scores sideways speed for DRIFT_MS. The player's own result goes to the host
// as "score"; the host sends every racer the results it checked, which are listed here sorted, and
// the player may save his own to his profile records ("raceRecords").
//
// Inbound lines are checked field by field: a countdown needs a whole non-zero id, a whole lane
// 0..3, a known kind and a finite delay (clamped to 0..MAX_DELAY_MS); a repeated countdown of the
// running race is ignored rather than refused, since refusing it would give up the player's own
// race. Results of another match or kind, lanes outside 0..3 and repeated lanes are ignored, and
// records that are not numbers leave the records as they were.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/data/json.h"

namespace city {

class drive;
class handset;
class party;
struct person;

class competition {
 public:
  static constexpr engine::vec2 START{-491.0f, -684.0f};
  static constexpr engine::vec2 AXIS{216.0f, 59.0f};
  static constexpr std::array<float, 3> GATES{85.0f, 172.0f, 317.0f};
  static constexpr float GATE_REACH = 13.0f;       // m from a gate's point that pass it
  static constexpr float BEACON_REACH = 17.0f;     // m ahead of the car the beacon stands at most
  static constexpr int64_t REQUEST_MS = 4500;      // a grid or join request waits this long
  static constexpr int64_t MAX_DELAY_MS = 15000;   // a countdown's delay, at most
  static constexpr int64_t TIME_LIMIT_MS = 180000;  // a race gives up after this
  static constexpr int64_t DRIFT_MS = 45000;
  static constexpr int64_t DRIFT_CAP = 8000;        // drift points sent at most
  static constexpr float DRIFT_SIDEWAYS = 3.3f;     // m/s of sideways speed that score...
  static constexpr float DRIFT_SPEED = 6.0f;        // ...above this speed
  static constexpr double DRIFT_RATE = 17.0;        // points per metre slid sideways
  static constexpr int64_t RECORD_MS = 6500;        // a records request waits this long
  static constexpr size_t NAME_CHARS = 14;          // code points of a name in the results
  static constexpr size_t NOTICE_NAME = 11;         // ... in the invitation notice

  struct entry {
    std::string name;
    int64_t value = 0;
    int lane = 0;
  };

  bool active = false;
  int64_t current = 0;        // the match of the player's last race, 0 none
  std::string kind = "race";  // "race" (the sprint) or "drift"
  int lane = -1;
  int64_t start = 0;          // clock ms of the start
  int gate = 0;               // the next gate
  engine::vec2 marker{engine::INF};  // the next gate's point, unset in a drift and between races
  double score = 0.0;         // the running drift score
  int64_t waiting = 0;        // clock ms until which the player's request is pending, 0 none
  std::vector<entry> results;  // the host's checked results of `current`, sorted
  int64_t mine = 0;           // the player's own checked value, 0 none
  std::map<std::string, int64_t, std::less<>> records;  // "race" ms and "drift" points once read
  int64_t record_request = -1;  // -1 none, 0 a read pending, else the match of a save pending
  int64_t record_timeout = 0;
  std::string record_note;    // the status text of the records page
  int64_t announced = 0;      // the last grid whose invitation notice was shown
  // Counted for the run harness's report: countdowns that counted, gates passed, finishes sent.
  int64_t countdowns = 0, gates_passed = 0, finishes = 0;
  int64_t last_finish = 0;    // the value of the last finish sent

  // The course: its unit direction, heading, a gate's point and a lane's starting point.
  static engine::vec2 course();
  static float heading();
  static engine::vec2 gate_point(int index);
  static engine::vec2 lane_point(int lane);
  // A sprint value in ms as "45,678 с", drift points as "312 очк.".
  static std::string format(std::string_view kind, int64_t value);
  // The shared ranks (1-based) of the sorted results: equal values take the first one's rank.
  static std::vector<int> ranks(const std::vector<entry>& sorted);

  // Whether the player is free to race now.
  bool available(const party& room) const;
  // The friend whose open grid the player may join, or null.
  const person* invitation(const party& room) const;
  static std::string grid_key(const person& p);

  // The room's "race" and "drift" keys: opens a grid.
  void open(party& room, std::string_view event);
  // A "grid/<friend>/<grid>" key of the friends pages.
  void join(party& room, const std::string& key);
  // The room's inbound lines: "countdown", "result", "raceGone", "raceRecords".
  void begin(party& room, const engine::Json& line);
  void result(party& room, const engine::Json& line);
  void forget(const engine::Json& line);
  void received(const engine::Json& line);
  // After every accepted snapshot: the invitation notice, once per grid.
  void notify_start(party& room);
  // Each physics step while active.
  void tick(party& room, double dt);
  void withdraw(party& room);
  void cancel(drive* game);
  void finish(party& room, int64_t value);
  // Leaving the room: the race ends without a line and everything of it is forgotten.
  void clear(party& room);
  // Asks the host to save (true) or read the profile records.
  void request(party& room, bool save);
  // Each frame while a records request is pending: its time-out.
  void check_request(handset& phone);
  bool better() const;

  // The results half of page 9, and page 28 "Мои рекорды".
  void scoreboard(handset& phone) const;
  void personal(handset& phone) const;

 private:
  void status(party& room, const std::string& text) const;
  void sprint(party& room, int64_t elapsed);
  void drift_step(party& room, double dt);
};

}  // namespace city
