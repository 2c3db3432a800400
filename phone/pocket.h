// The wallet of the phone. For now no account is loaded and no job pays.
#pragma once

#include <functional>
#include <string>

namespace city {

class pocket {
 public:
  bool credits = false;  // the running job pays into the profile
  bool walking = false;
  std::function<void(const std::string& line)> command;  // outbound wallet line

  void job_start(bool active, bool walking_job = false);
  bool can_credit() const { return false; }
  void interrupt_walk(const std::string& reason);
  void receive(const std::string& line);
  void clear();
};

}  // namespace city
