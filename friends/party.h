// The friends room client (the main object's `party`) with its stage, trips, races and visits.
// For now the player is never in a room: no line is sent, none is taken, and the phone's friends
// actions and notices change nothing but the notice text.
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
  bool ready = false;         // a room state arrived since joining
  int64_t peer = 0;           // the selected friend, 0 none
  int64_t request = 0;        // a friend asking the player for a lift, 0 none
  std::string venue_status;   // the venue badge's state as the room last gave it
  std::string message;        // the current notice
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
  // Shows a notice.
  void tell(const std::string& text);
  // A friends-page command (the phone's "net" actions without the prefix, "next" for the meeting
  // page's next friend).
  void action(const std::string& key);
  // A ride key of the friends pages: "offerRide", "takeRide" or "skipRide" for a friend and ticket.
  void ride_action(const std::string& op, int64_t id, int64_t ticket);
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
