// The room's races as the run harness reports them: one line at each countdown that counted, at
// the start, at each gate passed, at each finish sent, whenever the checked results change and
// whenever the profile records arrive:
//   CITY RACE t=<s> event=<countdown|start|gate|finish|result|record> match=<id> kind=<race|drift>
//   lane=<0..3, -1 none> at=x,y,z (the car) heading=<rad> speed=<m/s> elapsed=<ms since the start,
//   negative before it> gate=<next gate> passed=<gates passed in this race> score=<drift points so
//   far> value=<the last finish sent> mine=<own checked value> results=<lane:value:rank,... in
//   order> first=<lane> first_value=<value> second=<lane> second_value=<value> (-1 for none)
//   record=<race ms>,<drift points> record_race=<ms> record_drift=<points> (-1 before a read)
#pragma once

#include "core/drive.h"
#include "engine/data/number_text.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace city {

class race_watch {
 public:
  void look(const drive& game, double t) {
    const competition& race = game.party.race;
    if (race.countdowns != countdowns_) {
      countdowns_ = race.countdowns;
      started_ = false;
      first_gate_ = race.gates_passed;
      results_ = results_of(race);
      print(game, t, "countdown");
    }
    if (race.active && !started_ && engine::ticks_msec() >= race.start) {
      started_ = true;
      print(game, t, "start");
    }
    if (race.gates_passed != gates_) {
      gates_ = race.gates_passed;
      print(game, t, "gate");
    }
    if (race.finishes != finishes_) {
      finishes_ = race.finishes;
      print(game, t, "finish");
    }
    const std::string results = results_of(race);
    if (results != results_) {
      results_ = results;
      if (!results.empty()) print(game, t, "result");
    }
    const std::string records = records_of(race);
    if (records != records_) {
      records_ = records;
      print(game, t, "record");
    }
  }

 private:
  static std::string results_of(const competition& race) {
    std::string out;
    const std::vector<int> ranks = competition::ranks(race.results);
    for (size_t i = 0; i < race.results.size(); ++i) {
      if (!out.empty()) out += ",";
      out += std::to_string(race.results[i].lane) + ":" + std::to_string(race.results[i].value) + ":" +
             std::to_string(ranks[i]);
    }
    return out;
  }
  static std::string records_of(const competition& race) {
    const auto sprint = race.records.find("race");
    const auto drift = race.records.find("drift");
    std::string out = std::to_string(sprint != race.records.end() ? sprint->second : -1);
    out += ",";
    out += std::to_string(drift != race.records.end() ? drift->second : -1);
    return out;
  }
  void print(const drive& game, double t, const char* event) const {
    const competition& race = game.party.race;
    const engine::vec3 at = game.vehicle->global_position();
    std::string line = "CITY RACE t=" + engine::format_fixed(t, 2) + " event=" + event;
    line += " match=" + std::to_string(race.current) + " kind=" + race.kind;
    line += " lane=" + std::to_string(race.lane);
    line += " at=" + engine::format_fixed(at.x, 2) + "," + engine::format_fixed(at.y, 2) + "," +
            engine::format_fixed(at.z, 2);
    line += " heading=" + engine::format_fixed(game.heading, 4);
    line += " speed=" + engine::format_fixed(game.speed, 2);
    line += " elapsed=" + std::to_string(race.current != 0 ? engine::ticks_msec() - race.start : 0);
    line += " gate=" + std::to_string(race.gate);
    line += " passed=" + std::to_string(race.gates_passed - first_gate_);
    line += " score=" + engine::format_fixed(race.score, 1);
    line += " value=" + std::to_string(race.last_finish);
    line += " mine=" + std::to_string(race.mine);
    line += " results=" + (results_.empty() ? std::string("none") : results_);
    for (size_t i = 0; i < 2; ++i) {
      const bool has = i < race.results.size();
      const char* name = i == 0 ? "first" : "second";
      line += " " + std::string(name) + "=" + std::to_string(has ? race.results[i].lane : -1);
      line += " " + std::string(name) + "_value=" + std::to_string(has ? race.results[i].value : -1);
    }
    line += " record=" + records_;
    const auto sprint = race.records.find("race");
    const auto drift = race.records.find("drift");
    line += " record_race=" + std::to_string(sprint != race.records.end() ? sprint->second : -1);
    line += " record_drift=" + std::to_string(drift != race.records.end() ? drift->second : -1);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  int64_t countdowns_ = 0, gates_ = 0, finishes_ = 0, first_gate_ = 0;
  bool started_ = false;
  std::string results_;
  std::string records_ = "-1,-1";
};

}  // namespace city
