// The safe-following law of every vehicle that keeps its distance: the ring, the side streets and
// the bus. It holds no state.
#pragma once

#include "engine/core/math.h"

namespace engine {
class Node;
}

namespace city {

class headway {
 public:
  static constexpr float REACTION_SLIPPERY = 1.69f;  // s, on a road with no grip
  static constexpr float REACTION_GRIPPY = 1.08f;    // s, at full grip
  static constexpr float CLOSE = 0.03f;              // m: a gap this small allows no speed at all

  // The highest speed at which a follower `gap` m behind a leader moving at `leader` m/s still stops
  // in time when both brake at `decel` m/s². The reaction time fades out as the gap closes below
  // 6 m, so a follower creeps up to a standing leader.
  static float speed(float gap, float leader, float decel, float grip);
  // The velocity of `subject` along the horizontal unit vector `heading` when it is a kinematic
  // character body (the player's vehicle or the player on foot); 0 for anything else.
  static float projected(const engine::Node* subject, const engine::vec3& heading);
};

}  // namespace city
