// The music stage's shows, as the host runs them.
//
// A player who hosts the stage (his pose lines carry "stage" while he stands before it) and shares
// his music goes on air: the host plays his published track, the first title of his music library,
// and from then on sends him a "stage" line with the play position in ms at least every STAMP_MS,
// well under the one second after which his game would take the show for stopped. His person
// record carries the same position as "stageMs", refreshed at every tick of the hub, so that the
// friends who listen to him follow the show on his clock. The show ends when he stops sharing,
// leaves the stage, leaves the room or goes; a player without a track is never on air.
#pragma once

#include <cstdint>
#include <string>

namespace city_host {

class hub;
struct Client;

struct StageShow {
  static constexpr int64_t STAMP_MS = 250;
  static constexpr int64_t MAX_MS = 86400000;  // a show's position stops growing here
  bool requested = false;                      // his last pose had "stage" true
  int64_t started_ms = -1;                     // on air since, -1 not on air
  int64_t stamped_ms = -1;                     // the last "stage" line
  std::string track;                           // the title on air

  bool on_air() const { return started_ms >= 0; }
  // The play position at `now_ms`.
  int64_t position(int64_t now_ms) const;
};

// Starts, stamps and ends every client's show; the hub calls it at each tick before its snapshots.
void stage_tick(hub& h, int64_t now_ms);
// The first title of an account's music library, or "" when it has none or the store fails.
std::string published_track(hub& h, int64_t account);

}  // namespace city_host
