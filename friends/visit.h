// Home visits of the friends room (its `visit`): one friend invites the selected friend home, the
// other accepts, and once city-host opens the visit both stand in the host's loft (the indoor
// scene, kind 3, with the host's decor and design). Each sees the other as `companion`, a figure
// eased toward where the other reports himself in his pose line's "inside", sitting and waving as
// he does; the action button shares music (the host) or listens (the guest). "exitHome" asks the
// host to end the visit, which ends when a snapshot's "home" no longer names the partner.
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/data/json.h"

namespace city {

class drive;
class party;
class walker;

class visit {
 public:
  static constexpr engine::vec2 HOST_PLACE{-0.8f, 4.27f}, GUEST_PLACE{0.8f, 1.53f};
  static constexpr float HOST_YAW = -0.46f;
  static constexpr float EASE = 13.0f;         // 1/s, the companion's smoothing
  static constexpr float PACE = 2.5f;          // m/s the companion walks at most
  static constexpr double WAVE = 2.5;          // s a tap of the view button waves
  static constexpr float STILL = 0.07f;        // m/s below which the player stands
  static constexpr float ENTER_SPEED = 0.38f;  // m/s the player's vehicle may roll on entering
  static constexpr int DECOR_MAX = 7, DESIGN_MAX = 8;

  int64_t partner = 0;   // the friend of the visit, 0 none
  bool host = false;     // the loft is the player's
  bool joined = false;   // the player is inside the visit's loft
  bool closing = false;  // "exitHome" went out; the host ends the visit
  walker* companion = nullptr;
  engine::vec3 target{0.0f};  // the partner's place in the loft's frame
  float yaw = 0.0f;           // his facing
  float sit = 0.0f;           // his sitting weight 0..1
  float bend = 0.0f;          // the figure's eased sitting weight
  float facing = 0.0f;        // the figure's heading
  double wave_left = 0.0;     // s left of the player's own wave
  bool greeting = false;      // the figure waves
  // Counted for the run harness's report.
  int64_t entered = 0, waves_seen = 0, left = 0;
  int decor = 0, design = 0;

  bool can_enter(const drive& game) const;
  // "inviteHome", "visitHome" and "exitHome".
  void action(party& room, const std::string& key);
  // The snapshot's "home" (an empty object when missing).
  void update(party& room, const engine::Json& home);
  // Every frame while inside.
  void tick(party& room, double dt);
  // The pose line's "inside": [x, z, yaw, bend].
  engine::Json pose(const drive& game) const;
  // The loft's action button: the host shares music, the guest listens.
  void audio(party& room);
  void reset(party& room);
  // Whether the player waves now.
  bool waving() const { return joined && wave_left > 0.0; }
};

}  // namespace city
