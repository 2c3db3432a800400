// The group trip as the run harness reports it: one line whenever the trip's phase, as this game
// sees it (its own as a driver, the driver's as a passenger), or the route changes:
//   CITY TRIP t=<s> role=<driver|passenger> route=<0..3> phase=<0..3> festival=<0|1>
//   riders=<crew ids taking part> caption=<the passenger's speed line, or the trip's progress>
//   task=<the task of the last trip completed, -1 none>
#pragma once

#include "core/drive.h"
#include "engine/data/number_text.h"

#include <cstdio>
#include <string>

namespace city {

class trip_watch {
 public:
  void look(const drive& game, double t) {
    const party& room = game.party;
    const concert& tour = room.tour;
    const bool passenger = room.driver != 0;
    const int phase = passenger ? tour.following : tour.phase;
    const int route = passenger ? tour.remote : tour.route;
    const int task = tour.task;
    if (phase == phase_ && route == route_ && task == task_) return;
    phase_ = phase;
    route_ = route;
    task_ = task;
    std::string line = "CITY TRIP t=" + engine::format_fixed(t, 2);
    line += passenger ? " role=passenger" : " role=driver";
    line += " route=" + std::to_string(route) + " phase=" + std::to_string(phase);
    line += " festival=" + std::string(tour.festival ? "1" : "0");
    line += " riders=" + std::to_string(tour.riders.size());
    line += " task=" + std::to_string(task);
    line += " caption=";
    line += passenger ? (phase == 1 || phase == 2 ? tour.passenger_line(game.radar->here)
                                                  : concert::message(route, phase))
                      : tour.progress();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  int phase_ = 0, route_ = 0, task_ = -1;
};

}  // namespace city
