// What happens when vehicles touch. The main object's `incidents` holds the player's crash state
// (dents through the car model, a yaw kick, severity adding up to a wreck that rolls over or wobbles
// its nose with the hazard lamps on, and the repair). Everything about the other vehicles is shared
// and stateless: footprints, the separation of two footprints, whether a mover presses into a
// pedestrian, and the knocked-car animation whose state lives on the actor itself under the key
// "incident" (a dictionary: "origin" as a 12-float transform record, "time", "pause", "tip", "swing",
// "floor_pan" and "panel" nodes, the panel's former "finish").
//
// Frames: a vehicle's forward axis is its local +z, its left its local +x; a footprint is (half
// width, half length) in metres.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace city {

class drive;
class walker;

class road_incidents {
 public:
  static constexpr uint32_t WHEEL_STOP = 16;            // layer of the wheel stops in parking yards
  static constexpr uint32_t CAR_MASK = 1 + WHEEL_STOP;  // the player's vehicle meets solids and stops
  static constexpr engine::vec2 SEDAN{0.978f, 2.256f};
  // Body height for rolling, by body style 0..5.
  static constexpr std::array<float, 6> HEIGHTS{1.5f, 1.66f, 1.49f, 1.89f, 2.01f, 1.25f};
  // The player's vehicle against pedestrians, and against traffic (a little smaller).
  static constexpr engine::vec2 CAR_REACH{0.99f, 2.29f}, MOTO_REACH{0.44f, 1.1f};
  static constexpr engine::vec2 CAR_FOOTPRINT{0.981f, 2.259f}, MOTO_FOOTPRINT{0.43f, 1.09f};
  static constexpr float LEAST_HIT = 4.2f;    // m/s: a slower hit on the player's car does nothing
  static constexpr float LEAST_KNOCK = 3.0f;  // m/s: a slower hit leaves another car alone
  static constexpr float COOLDOWN = 0.28f;    // s after a counted hit before the next counts
  static constexpr float KICK_DECAY = 5.7f;   // 1/s of the yaw kick
  static constexpr float ROLL_TIME = 1.26f;   // s of the wreck's roll onto its roof
  static constexpr float HAZARD_PERIOD = 0.76f, HAZARD_LIT = 0.39f;  // s
  static constexpr float HOLD_REACH = 6.0f;   // m: a knocked car waits while the subject is this close

  // ---- the player's crash state ----
  float cooldown = 0.0f;   // s before another hit counts
  bool disabled = false;   // the car is wrecked and waits for repair
  float direction = 0.0f;  // roll of the wreck: 0 none, ±1 against traffic, ±0.74 against a fixed obstacle
  float roll_time = 0.0f;  // s since the car was wrecked
  float severity = 0.0f;   // 0..1, damage since the last repair
  float yaw_kick = 0.0f;   // rad/s of extra yaw from the last hit

  // A hit on the player's car at world `point`, `normal` from the obstacle into the car, closing
  // speed `closing` m/s; `moving` when the obstacle was a moving vehicle.
  void strike(drive& city, const engine::vec3& point, const engine::vec3& normal, float closing,
              bool moving = false);
  // The wreck's roll or nose wobble and the hazard lamps, every physics step after the car model's.
  void pose(drive& city, float dt);
  // Clears the crash: the body back in place, springs settled, dents, cracks and road dirt gone.
  void repair(drive& city);
  // The player's vehicle against every visible vehicle of `cars` (nothing while `free` or wrecked):
  // knocks them, strikes the player's car, pushes the two apart and rebounds.
  void contacts(drive& city, const std::vector<engine::Node*>& cars, bool free);

  // ---- shared operations ----
  // The footprint of a vehicle actor: bus, minibus, box truck, courier bike, else a sedan.
  static engine::vec2 size_of(const engine::Node& car);
  // Whether moving a mover placed at `mover` by the world vector `motion` would press it deeper into
  // one of the visible pedestrians `people`; `bounds` is its footprint.
  // A zero motion, or one that leaves a pedestrian or slides along it, is never blocked.
  static bool blocked(const engine::Transform3D& mover, const engine::vec3& motion, engine::vec2 bounds,
                      const std::vector<walker*>& people);
  // `v` with no height, normalised (zero stays zero).
  static engine::vec3 horizontal(const engine::vec3& v);
  // The horizontal push that separates `a` (footprint `first`) from `b` (footprint `second`); zero
  // when they do not overlap.
  static engine::vec3 overlap(const engine::Transform3D& a, const engine::Transform3D& b, engine::vec2 first,
                              engine::vec2 second);
  // A roll by `angle` about the forward axis (positive lifts the left side) of a body `height` tall,
  // lifted by `lift`, under the turn `basis`.
  static engine::Transform3D tumble(const engine::mat3& basis, float angle, float height, float lift);
  // Knocks a traffic, parked or friend's car hit at world `point`, `normal` from the player's vehicle
  // into it, at `closing` m/s; a parked car never rolls, and one that its quarter's batches draw is
  // drawn on its own from then on (engine::BatchSet::stand_alone), so that it shows its dent.
  static void halt(engine::Node& car, const engine::vec3& point, const engine::vec3& normal, float closing,
                   bool parked = false);
  // One step of a knocked car's animation; true while it is knocked. It does not recover while
  // `subject` stands within HOLD_REACH of where it was hit.
  static bool stopped(engine::Node& car, const engine::vec3& subject, float dt);
  // Moves a knocked car, and the place it rests at, by the horizontal part of `by`.
  static void shove(engine::Node& car, const engine::vec3& by);
  // Puts a knocked car back as it was and removes its record.
  static void release(engine::Node& car);
  // The parked car's actor of a collider shape's metadata (a dictionary carrying "parked"), else null.
  static engine::Node* parked_car(const engine::Variant& meta);
  // The knocked-car record of an actor, null when it is not knocked.
  static engine::Dictionary* record(const engine::Node& car);
};

}  // namespace city
