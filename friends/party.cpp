#include "friends/party.h"

namespace city {

void party::setup(drive& game) { game_ = &game; }

void party::tell(const std::string& text) { message = text; }

void party::action(const std::string& /*key*/) {}

void party::ride_action(const std::string& /*op*/, int64_t /*id*/, int64_t /*ticket*/) {}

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
  ready = false;
  peer = 0;
  request = 0;
  venue_status.clear();
}

void party::passenger_view(double /*dt*/) {}

}  // namespace city
