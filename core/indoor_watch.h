// Test harness of the desktop entry point (see core/main.cpp): what the run reports of the indoor
// scenes on the simulated time line. Nothing in the game reads it.
//
//   CITY INDOOR t=<s> event=<enter|leave|status> kind=<0..3> title=<the speed line> feet=<x,z in the
//   room> yaw=<rad> seated=<0|1> at=<x,z of the player in the street> job=<the job button's
//   caption, - while hidden> status=<the status line>
//     at each entry and each leave, and whenever the status line, the job button or the seat
//     changes while inside.
#pragma once

#include <cstdio>
#include <string>

#include "core/drive.h"
#include "engine/data/number_text.h"

namespace city {

class indoor_watch {
 public:
  void look(const drive& game, double t) {
    const interior& room = *game.room;
    const std::string& status = game.radar->status->text();
    const auto job = game.buttons.find("job");
    const std::string caption =
        job != game.buttons.end() && job->second->visible ? job->second->text() : std::string("-");
    const char* event = nullptr;
    if (room.active != inside_) {
      event = room.active ? "enter" : "leave";
    } else if (room.active && (status != status_ || caption != caption_ || room.seated != seated_)) {
      event = "status";
    }
    inside_ = room.active;
    status_ = status;
    caption_ = caption;
    seated_ = room.seated;
    if (event == nullptr) return;
    const engine::vec3 at = game.person->global_position();
    std::string line = "CITY INDOOR t=" + engine::format_fixed(t, 2) + " event=" + event;
    line += " kind=" + std::to_string(room.kind) + " title=" + game.speed_label->text();
    line += " feet=" + engine::format_fixed(room.feet.x, 2) + "," + engine::format_fixed(room.feet.y, 2);
    line += " yaw=" + engine::format_fixed(room.yaw, 3) + " seated=" + (room.seated ? "1" : "0");
    line += " at=" + engine::format_fixed(at.x, 2) + "," + engine::format_fixed(at.z, 2) + " job=" + caption;
    line += " status=" + status;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  bool inside_ = false;
  bool seated_ = false;
  std::string caption_;
  std::string status_;
};

}  // namespace city
