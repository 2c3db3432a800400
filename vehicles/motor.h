// Engine and tyre sound of the player's vehicle. Off until switched on in the phone; for now no
// sound is synthesised, so it never plays.
#pragma once

namespace city {

class motor {
 public:
  bool enabled = false;  // "sound" of the settings file

  bool playing() const { return playing_; }
  // Silences both loops.
  void quiet();

 private:
  bool playing_ = false;
};

}  // namespace city
