// The player's progress (the main object's `career`): metres driven and walked with the experience
// points and level they give, a top five of drift chains with the 45 s drift practice, five
// milestone counters, and the career record reported to the host, which keeps it between games and
// hands it back as the snapshot of the next start. Nothing is stored on the device.
//
// `tick` samples the game into a `Sample` and runs `step`, which holds every rule and needs no
// game: the dance step, the practice clock, the movement (a jump in position, boarding, a crashed
// car or a ride as passenger counts no distance and drops the running chain), the drift chains and
// the report check. Reports are allowed only once a snapshot was accepted (`restore`); then at most
// one record goes out every 2 s while the player stands on the ground, and only when it changed.
// A snapshot that is malformed in any part is ignored whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/data/json.h"

namespace city {

class drive;
class handset;

class career {
 public:
  // Milestone counters.
  static constexpr int DELIVERY = 0;  // courier runs delivered
  static constexpr int WALK = 1;      // walk jobs finished
  static constexpr int CREW = 2;      // group trips finished as driver
  static constexpr int DANCE = 3;     // dances at the live stage
  static constexpr int RECORD = 4;    // best courier time in ms, 0 for none
  static constexpr int64_t COUNTER_CAP = 1000000000;
  static constexpr double DISTANCE_CAP = 1e9;     // metres
  static constexpr int64_t SCORE_CAP = 1000000;   // a drift chain's score
  static constexpr size_t TOP = 5;                // scores kept
  static constexpr double MIN_CHAIN = 5.0;        // a chain scores from this on
  static constexpr double GRACE = 0.86;           // s a chain survives without sliding
  static constexpr float DRIFT_SPEED = 5.0f;      // m/s forward, either way
  static constexpr float DRIFT_SLIDE = 2.25f;     // m/s sideways
  static constexpr double PRACTICE = 45.0;        // s of a drift practice
  static constexpr double RESULT = 4.0;           // s the practice result stays
  static constexpr double REPORT_EVERY = 2.0;     // s between report checks
  static constexpr double FOOT_REACH = 6.0, CAR_REACH = 36.0, REACH_SLACK = 0.045;  // m/s, m a step
  static constexpr double DANCE_STEP = 0.1;       // s a step adds to the dance at most
  static constexpr double DANCE_TIME = 1.0;       // s of dancing that count
  static constexpr int DANCE_GESTURE = 2;

  // What one step sees of the game.
  struct Sample {
    engine::vec3 position{0.0f};  // the body on foot, else the vehicle
    bool on_foot = false;
    bool boarding = false;
    bool crashed = false;    // the car is disabled
    bool passenger = false;  // riding in a friend's car
    bool motorcycle = false;
    bool race = false;
    bool seated = false;     // on a bench
    float air = 0.0f;        // the body's height above the ground
    float speed = 0.0f;      // forward, m/s
    float drift = 0.0f;      // sideways, m/s
    int gesture = 0;         // the figure's gesture
    bool stage_live = false; // the room is ready, the show plays and the player is near the stage
  };

  double driven = 0.0;  // metres
  double walked = 0.0;
  std::vector<int64_t> best;             // highest first once a chain was added
  std::array<int64_t, 5> milestones{};   // by the counters above
  double chain = 0.0;          // the running chain's score
  double cool = 0.0;           // grace seconds left
  double remaining = 0.0;      // practice seconds left, 0 when none runs
  double result_time = 0.0;    // seconds the practice result stays
  int64_t practice_best = 0;
  bool active = false;         // reports allowed (a snapshot was accepted)
  double elapsed = 0.0;        // seconds towards the next report check
  std::string prior;           // the last record sent, empty before the first
  engine::vec3 last{engine::INF};  // the last sampled position, unset at start
  double dancing = 0.0;
  bool dance_counted = false;
  int64_t records_sent = 0;    // the run harness reports it

  // One physics step of the game: samples it, steps, and sends a record on the wallet's `command`.
  void tick(drive& game, double dt);
  // One step on a sample; the record line to send, or empty.
  std::string step(const Sample& s, double dt);
  // The practice line of the readout: the seconds and points during a practice, its result for
  // 4 s after it, else empty.
  std::string status() const;
  // Takes the host's snapshot [driven, walked, best] or [driven, walked, best, milestones]; a
  // malformed one changes nothing and allows no reports.
  void restore(const engine::Json& snapshot);
  // A drift practice starts (the phone closes after it).
  void practice();
  int64_t points() const;
  int level() const;
  // One more of a milestone counter; the next report check goes ahead at once.
  void mark(int index);
  // A finished job (task id of the minimap) is counted.
  void job_done(int task, drive& game);
  // The counting of `job_done`: `trip_finished` a group trip has just ended, `courier_seconds` the
  // courier run's time.
  void count_job(int task, bool trip_finished, double courier_seconds);
  // The record as it goes to the host: [driven, walked, best, x, z, on_foot(, milestones)].
  engine::Json record(const engine::vec3& at, bool on_foot) const;
  // Page 22 "Прогресс" and page 23 "Достижения".
  void draw(handset& phone) const;
  void badges(handset& phone) const;

 private:
  void finish_chain();
  void dance(const Sample& s, double dt);
};

}  // namespace city
