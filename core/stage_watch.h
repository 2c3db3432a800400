// The music stage as the run harness reports it, shared by the desktop and web entry points.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/drive.h"
#include "engine/data/number_text.h"

namespace city {

// Once the friends room was used or the performers were hired, every second, at once when hosting,
// playing, the performer followed, the performers' number or the dancers answering changes, and
// at the end:
//   CITY STAGE t=<s> wall=<real-clock ms since the epoch> near=<0|1> floor=<0|1> hosting=<0|1>
//   performer=<friend followed, 0 none> playing=<0|1> show=<show time, s> hired=<performers>
//   echo=<gesture being answered> answered=<dancers showing it> at=x,y,z
// The real clock lets a check hold two games' shows against each other at the same moment.
class stage_watch {
 public:
  void look(const drive& game, double t) {
    const bandstand& stage = game.party.stage;
    const int64_t state = (stage.spotlight ? 1 : 0) + (stage.playing ? 2 : 0) +
                          4 * static_cast<int64_t>(stage.company.actors.size()) +
                          16 * answered(stage.company) + 64 * stage.performer;
    if (t < next_ && state == state_) return;
    if (t >= next_) next_ = t + PERIOD;
    state_ = state;
    print(game, t);
  }
  void print(const drive& game, double t) {
    const party& room = game.party;
    const bandstand& stage = room.stage;
    const stage_company& company = stage.company;
    used_ = used_ || room.lines_sent > 0 || !company.actors.empty();
    if (!used_ || !game.started) return;
    const int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const engine::vec3 at = game.focus()->global_position();
    std::string line = "CITY STAGE t=" + engine::format_fixed(t, 2);
    line += " wall=" + std::to_string(wall);
    line += " near=" + std::string(stage.near(room) ? "1" : "0");
    line += " floor=" + std::string(stage.floor_access(room) ? "1" : "0");
    line += " hosting=" + std::string(stage.spotlight ? "1" : "0");
    line += " performer=" + std::to_string(stage.performer);
    line += " playing=" + std::string(stage.playing ? "1" : "0");
    line += " show=" + engine::format_fixed(stage.playing ? stage.cursor : 0.0, 3);
    line += " hired=" + std::to_string(company.actors.size());
    line += " echo=" + std::to_string(company.echo);
    line += " answered=" + std::to_string(answered(company));
    line += " sharing=" + std::string(room.broadcast ? "1" : "0");
    line += " at=" + engine::format_fixed(at.x, 2) + "," + engine::format_fixed(at.y, 2) + "," +
            engine::format_fixed(at.z, 2);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  // The dancers showing the gesture they answer.
  static int64_t answered(const stage_company& company) {
    int64_t n = 0;
    for (size_t i = 1; i < company.actors.size(); ++i) {
      n += company.echo != 0 && company.actors[i]->gesture == company.echo ? 1 : 0;
    }
    return n;
  }
  static constexpr double PERIOD = 1.0;
  double next_ = 0.0;
  int64_t state_ = 0;  // hosting, playing, performers, answering and performer as last printed
  bool used_ = false;
};

}  // namespace city
