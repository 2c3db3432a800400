#include "friends/party.h"

namespace city {

void party::setup(drive& game) { game_ = &game; }

void party::tick(double /*dt*/) {}

void party::receive(const std::string& /*line*/) {}

void party::send_pose() {}

void party::spawn() {}

void party::stop(bool /*notify*/) {
  if (!joined) return;
  stage.reset();
  visit.reset();
  race.active = false;
  tour.phase = 0;
  driver = 0;
  crew.clear();
  passengers.clear();
  peers.clear();
  joined = false;
}

void party::passenger_view(double /*dt*/) {}

}  // namespace city
