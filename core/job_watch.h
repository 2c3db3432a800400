// Test harness of the desktop entry point (see core/main.cpp): what the run reports of the jobs and
// the career on the simulated time line. Nothing in the game reads it.
//
//   CITY JOB t=<s> job=<courier|walk|guided|none> checkpoint=<next checkpoint 0..3> count=<shops
//   visited> kind=<target theme, -1 none> metres=<to the checkpoint or the shop, whole>
//   at=<x,z of the player> goal=<x,z of the checkpoint or the shop's standing point, - none>
//   status=<the status line>
//     whenever a job starts or ends, its checkpoint, shop count or target changes, or the status
//     line changes while a job runs or shows its result.
//   CITY CAREER t=<s> driven=<m> walked=<m> points=<n> level=<n> best=<scores,...|-> milestones=<5
//   counters> restored=<0|1> sent=<records sent> record=<the last record sent, JSON, or ->
//   status=<the practice line>
//     once the host's snapshot is taken (the distances, top five and counters it brought), then
//     whenever a practice starts or ends, the top five or a counter changes or a record is sent,
//     and at the end.
//
// `walk_steer` (CITY_STEER=<file>) steers towards waypoints, so that a scripted run reaches its
// checkpoints and shop doors whatever the traffic and the streaming did on its way: one waypoint a
// line, "<seconds> <x> <z>", or "<seconds> end" ('#' starts a comment). The waypoints of one time
// are a group, followed in order from that time until the next group's time comes; "end" steers no
// more. The first waypoint not yet reached sets, at every frame, the body's yaw on foot or, in the
// car, holds the left or right arrow key while the heading is off; the keys script the speed.
#pragma once

#include "core/drive.h"
#include "core/run_harness.h"
#include "engine/data/number_text.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace city {

class job_watch {
 public:
  void look(const drive& game, double t) {
    const radar& r = *game.radar;
    const stroll& w = r.walk;
    const char* job = r.mission ? "courier" : w.active ? (w.course ? "guided" : "walk") : "none";
    const float metres = r.mission ? r.remaining : w.active ? w.metres : 0.0f;
    std::string key = std::string(job) + " " + std::to_string(r.checkpoint) + " " + std::to_string(w.count) + " " +
                      std::to_string(w.active ? w.kind : -1);
    const bool live = r.mission || w.active || r.result_time > 0.0;
    const std::string& status = r.status->text();
    if (key == key_ && (!live || status == status_)) return;
    key_ = key;
    status_ = status;
    std::string line = "CITY JOB t=" + engine::format_fixed(t, 2) + " job=" + job;
    line += " checkpoint=" + std::to_string(r.checkpoint) + " count=" + std::to_string(w.count);
    line += " kind=" + std::to_string(w.active ? w.kind : -1);
    line += " metres=" + engine::format_int(engine::round_to_int(metres).value_or(0));
    line += " at=" + engine::format_fixed(r.here.x, 1) + "," + engine::format_fixed(r.here.y, 1);
    engine::vec3 goal(engine::INF);
    if (r.mission && r.checkpoint < static_cast<int>(r.checkpoints.size())) goal = r.checkpoints[static_cast<size_t>(r.checkpoint)];
    if (w.active && w.kind >= 0) goal = w.goal;
    line += " goal=" + (engine::finite(goal) ? engine::format_fixed(goal.x, 1) + "," + engine::format_fixed(goal.z, 1)
                                             : std::string("-"));
    line += " status=" + status;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  void career_look(const drive& game, double t) {
    const career& c = game.career;
    std::string key = c.status().empty() ? "-" : "practice";
    for (int64_t b : c.best) {
      key += ' ';
      key += std::to_string(b);
    }
    for (int64_t m : c.milestones) {
      key += ' ';
      key += std::to_string(m);
    }
    key += ' ';
    key += std::to_string(c.records_sent);
    if ((!restored_ && c.active) || (restored_ && key != career_key_)) print_career(game, t);
    career_key_ = key;
  }

  void print_career(const drive& game, double t) {
    restored_ = restored_ || game.career.active;
    const career& c = game.career;
    std::string best;
    for (int64_t b : c.best) {
      if (!best.empty()) best += ',';
      best += engine::format_int(b);
    }
    std::string counters;
    for (int64_t m : c.milestones) {
      if (!counters.empty()) counters += ',';
      counters += engine::format_int(m);
    }
    std::string record = "-";
    if (!c.prior.empty()) {
      const std::optional<engine::Json> line = engine::json_parse(c.prior);
      if (line && line->is_object() && line->contains("data")) record = engine::json_write((*line)["data"]);
    }
    std::string out = "CITY CAREER t=" + engine::format_fixed(t, 2);
    out += " driven=" + engine::format_int(engine::floor_to_int64(c.driven).value_or(0));
    out += " walked=" + engine::format_int(engine::floor_to_int64(c.walked).value_or(0));
    out += " points=" + engine::format_int(c.points()) + " level=" + std::to_string(c.level());
    out += " best=" + (best.empty() ? std::string("-") : best) + " milestones=" + counters;
    out += std::string(" restored=") + (c.active ? "1" : "0") + " sent=" + engine::format_int(c.records_sent);
    out += " record=" + record + " status=" + c.status();
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
  }

 private:
  std::string key_ = "none 0 0 -1";
  std::string status_;
  bool restored_ = false;
  std::string career_key_;
};

class walk_steer {
 public:
  static constexpr float FOOT_REACH = 1.2f;  // metres from a waypoint that count as there on foot
  static constexpr float CAR_REACH = 6.0f;   // and in the car
  static constexpr float CAR_SLACK = 0.03f;  // rad of heading the car may be off before it turns
  static constexpr float SPEED_BAND = 1.0f;  // m/s about a waypoint's speed the pedals rest

  // Reads the waypoints of `path`; a line that does not read as a time and two numbers or "end"
  // is skipped.
  explicit walk_steer(const char* path) {
    if (path == nullptr) return;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
      if (text.empty() || text[0] == '#') continue;
      std::istringstream row(text);
      Point p;
      if (!(row >> p.from) || !std::isfinite(p.from)) continue;
      std::string x;
      if (!(row >> x)) continue;
      if (x == "end") {
        p.end = true;
      } else if (!(std::istringstream(x) >> p.at.x) || !(row >> p.at.y) || !std::isfinite(p.at.x) ||
                 !std::isfinite(p.at.y)) {
        continue;
      }
      // In the car an optional speed (m/s) to hold on the way, or "stop": brake to a standstill.
      std::string pace;
      if (!p.end && (row >> pace)) {
        const std::optional<double> v = engine::parse_number(pace);
        if (pace == "stop") {
          p.stop = true;
        } else if (v && std::isfinite(*v) && *v > 0.0) {
          p.speed = static_cast<float>(*v);
        }
      }
      points_.push_back(p);
    }
  }

  // One frame at `t`: on foot the body's yaw, in the car the harness's arrow keys.
  void apply(drive& game, double t, run_harness* harness) {
    const double dt = std::isfinite(last_) ? std::max(0.0, t - last_) : 0.0;
    last_ = t;
    int turn = 0, pedal = 0;
    // A group of waypoints (one time) ends when the next one's time comes.
    double newest = -engine::INF;
    for (const Point& p : points_) {
      if (p.from <= t) newest = std::max(newest, p.from);
    }
    while (next_ < points_.size() && points_[next_].from < newest) ++next_;
    driver& body = *game.person;
    while (next_ < points_.size() && points_[next_].from <= t && !points_[next_].end) {
      const bool foot = body.walking;
      const engine::Node* subject = foot ? static_cast<const engine::Node*>(&body) : game.vehicle;
      if (subject == nullptr) break;
      const engine::vec3 at = subject->global_position();
      const engine::vec2 d = points_[next_].at - engine::vec2(at.x, at.z);
      // In the car a waypoint left behind counts as passed, so that a wide turn does not circle back.
      const engine::vec2 ahead(std::sin(game.heading), std::cos(game.heading));
      const Point& p = points_[next_];
      // A stop waypoint is passed once the car has stood STOP_HOLD seconds on its way to it.
      if (!foot && p.stop) {
        stood_ = std::fabs(game.speed) < STILL ? stood_ + dt : 0.0;
        if (stood_ >= STOP_HOLD) {
          stood_ = 0.0;
          ++next_;
          continue;
        }
        pedal = std::fabs(game.speed) > HANDBRAKE_BELOW ? -1 : -2;
        break;
      }
      if (glm::length(d) < (foot ? FOOT_REACH : CAR_REACH) || (!foot && glm::dot(d, ahead) < 0.0f)) {
        ++next_;
        continue;
      }
      const float want = std::atan2(d.x, d.y);
      if (foot) {
        body.set_yaw(want);
      } else {
        const float off = engine::angle_difference(game.heading, want);
        turn = off > CAR_SLACK ? -1 : off < -CAR_SLACK ? 1 : 0;
        // A waypoint with a speed holds the car near it: gas below, brake well above.
        if (p.speed > 0.0f) {
          const float v = game.speed, want_speed = p.speed;
          pedal = v < want_speed - SPEED_BAND ? 1 : v > want_speed + 2.0f * SPEED_BAND ? -1 : 0;
        }
      }
      break;
    }
    if (harness != nullptr) {
      harness->steer_turn = turn;
      harness->steer_pedal = pedal;
    }
  }

 private:
  struct Point {
    double from = 0.0;
    engine::vec2 at{0.0f};
    bool end = false;  // no steering from `from` on
    float speed = 0.0f;  // m/s the car is held near on the way to it, 0 the keys' own
    bool stop = false;   // the car brakes to a standstill here
  };
  static constexpr float STILL = 0.3f;            // m/s that count as standing at a stop waypoint
  static constexpr double STOP_HOLD = 1.5;        // s stood there before the next waypoint
  static constexpr float HANDBRAKE_BELOW = 3.0f;  // m/s below which the handbrake holds the car
  double last_ = engine::INF;
  double stood_ = 0.0;
  std::vector<Point> points_;
  size_t next_ = 0;
};

}  // namespace city
