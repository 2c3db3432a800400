// Test harness of the desktop entry point (see core/main.cpp): what the run reports of the wallet
// on the simulated time line. Nothing in the game reads it.
//
//   CITY WALLET t=<s> store=<device|profile> funds=<balance, -1 not loaded> owned=<seven 0|1>
//   decor=<mask> design=<0..8> jobs=<n> daily=<n> waiting=<0|1> revision=<profile revision, -1>
//   account_job=<0|1> note=<the active store's note>
//     whenever one of them changes.
#pragma once

#include <cstdio>
#include <string>

#include "core/drive.h"
#include "engine/data/number_text.h"

namespace city {

class wallet_watch {
 public:
  void look(const drive& game, double t) {
    const pocket& p = game.handset->pocket;
    std::string key = p.on_profile() ? "profile" : "device";
    key += " funds=" + std::to_string(p.balance());
    key += " owned=";
    for (size_t i = 0; i < pocket::GOODS; ++i) key += p.has(i) ? '1' : '0';
    key += " decor=" + std::to_string(p.decor_mask());
    key += " design=" + std::to_string(p.loft_design());
    key += " jobs=" + std::to_string(p.on_profile() ? p.profile.jobs : p.jobs);
    key += " daily=" + std::to_string(p.on_profile() ? p.profile.daily : p.daily);
    key += " waiting=" + std::string(p.waiting() ? "1" : "0");
    key += " revision=" + std::to_string(p.profile.revision);
    key += " account_job=" + std::string(p.account_job ? "1" : "0");
    key += " note=" + p.active_note();
    if (key == key_) return;
    key_ = key;
    std::string line = "CITY WALLET t=" + engine::format_fixed(t, 2) + " store=" + key;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::string key_;
};

}  // namespace city
