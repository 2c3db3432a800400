// The friends room client (the main object's `party`) with its stage, trips, races and visits.
// For now the player is never in a room: no line is sent, none is taken.
#pragma once

#include "friends/bandstand.h"
#include "friends/competition.h"
#include "friends/concert.h"
#include "friends/visit.h"
#include "engine/scene/node.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace city {

class drive;

class party {
 public:
  bool joined = false;
  int64_t driver = 0;  // peer id of the friend whose car carries the player, 0 none
  std::vector<int64_t> crew;
  std::vector<engine::Node*> passengers;
  std::map<int64_t, std::map<std::string, double>> peers;
  city::visit visit;
  city::competition race;
  city::concert tour;
  city::bandstand stage;
  std::function<void(const std::string& line)> command;  // outbound room line

  void setup(drive& game);
  void tick(double dt);
  void receive(const std::string& line);
  void send_pose();
  void spawn();
  void stop(bool notify = true);
  void passenger_view(double dt);

 private:
  drive* game_ = nullptr;
};

}  // namespace city
