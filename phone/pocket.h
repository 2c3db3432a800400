// The wallet of the phone (its `pocket`): the account, the shop, the music library and the job
// credits. For now no account is loaded, no job pays and its pages draw nothing; the phone's set-up,
// its dispatch, its page openings and its per-frame update already reach it.
#pragma once

#include <functional>
#include <string>

namespace city {

class handset;

class pocket {
 public:
  bool credits = false;  // the running job pays into the profile
  bool walking = false;
  bool account_job = false;  // the running job started as one that pays into the profile
  bool job_lost = false;     // ... and the link to the profile was lost during it
  std::function<void(const std::string& line)> command;  // outbound wallet line

  // Keeps the phone and connects `award` to the minimap's `completed` notification.
  void setup(handset& phone);
  // A "priv" action of the wallet's pages, without its prefix.
  void act(const std::string& key);
  // The wallet's page `page` (14 to 18, 20) was opened.
  void refresh(int page);
  // Each frame while a wallet page shows: requests that outlived their deadline give up.
  void tick();
  // Pages 13 to 18 and 20.
  void draw(handset& phone) const;
  // A finished job (task id of the minimap) is credited.
  void award(int task);

  void job_start(bool active, bool walking_job = false);
  bool can_credit() const { return false; }
  void interrupt_walk(const std::string& reason);
  void receive(const std::string& line);
  void clear();

 private:
  handset* phone_ = nullptr;
};

}  // namespace city
