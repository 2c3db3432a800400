#include "phone/pocket.h"

#include "core/drive.h"

namespace city {

void pocket::setup(handset& phone) {
  phone_ = &phone;
  if (phone.game == nullptr) return;
  phone.game->radar->completed = [this](int task) { award(task); };
}

void pocket::act(const std::string& /*key*/) {}

void pocket::refresh(int /*page*/) {}

void pocket::tick() {}

void pocket::draw(handset& /*phone*/) const {}

void pocket::award(int /*task*/) {}

void pocket::job_start(bool active, bool walking_job) {
  credits = active && can_credit();
  walking = walking_job;
}

void pocket::interrupt_walk(const std::string& /*reason*/) {}

void pocket::receive(const std::string& /*line*/) {}

void pocket::clear() { credits = false; }

}  // namespace city
