#include "phone/pocket.h"

namespace city {

void pocket::job_start(bool active, bool walking_job) {
  credits = active && can_credit();
  walking = walking_job;
}

void pocket::interrupt_walk(const std::string& /*reason*/) {}

void pocket::receive(const std::string& /*line*/) {}

void pocket::clear() { credits = false; }

}  // namespace city
