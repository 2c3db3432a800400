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
#pragma once

#include "core/drive.h"
#include "engine/data/number_text.h"

#include <cstdio>
#include <string>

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

}  // namespace city
