// The motorcycle model, under the vehicle's body beside the car (and one for every friend who rides
// one): built wholly on the mesh kit, with a fork that steers, a front suspension that dives under
// braking, two spinning wheels, a tail lamp that brightens under braking and the lean of the whole
// machine. Its speed and yaw come from the physics step; this object only animates and returns the
// lean.
//
// Frame: +z forward, +x left, +y up, the origin on the ground between the wheels. Every instance
// shares four meshes (`prototypes`), made on the first `build`; per instance only the tail lamp's
// material `rear` is its own, so that each lamp brightens on its own. Until `build` runs an instance
// has no nodes (`fork`, `sliders`, `wheels` null) and `tick` only keeps its numbers.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/standard_material.h"

namespace city {

class moto : public engine::Node {
 public:
  static constexpr engine::vec3 SEAT{0.0f, 0.347f, -0.186f};  // the rider's seat point
  static constexpr engine::vec3 FORK{0.0f, 1.12f, 0.487f};    // the steering head
  static constexpr engine::vec3 REAR_WHEEL{0.0f, 0.337f, -0.74f};
  static constexpr engine::vec3 FRONT_WHEEL{0.0f, -0.783f, 0.253f};  // under `sliders`
  static constexpr engine::vec3 LAMP{0.0f, 0.795f, -0.862f};
  static constexpr engine::vec3 LAMP_SIZE{0.218f, 0.068f, 0.058f};
  static constexpr float WHEEL_RADIUS = 0.337f;
  static constexpr float WHEELBASE = 1.48f;

  static constexpr std::string_view BLACK = "171e2a";
  static constexpr std::string_view CHROME = "a9b5b9";
  static constexpr std::string_view PAINT = "f55331";
  static constexpr std::string_view LAMP_ALBEDO = "bf2612";
  static constexpr std::string_view LAMP_GLOW = "fa3017";

  // The fork spring: the target's clamp, the travel, stiffness and damping, its sub-step and the
  // longest stretch of time one call simulates.
  static constexpr float DIVE_PER_ACCEL = -0.0054f;  // m of dive per m/s² of acceleration
  static constexpr float TARGET_LOW = -0.038f, TARGET_HIGH = 0.105f;
  static constexpr float DIVE_LOW = -0.044f, DIVE_HIGH = 0.112f;
  static constexpr float STIFFNESS = 172.0f, DAMPING = 19.0f;
  static constexpr float SUB_STEP = 1.0f / 90.0f;
  static constexpr float MAX_STEP = 0.1f;
  static constexpr float SLIDE_BACK = -0.304f;  // the sliders move back by this much per metre of dive
  // Lean: at most this many radians, eased at this rate.
  static constexpr float MAX_LEAN = 0.66f;
  static constexpr float LEAN_RATE = 6.2f;
  // Fork steering: the lock at walking pace and from 17 m/s.
  static constexpr float SLOW_LOCK = 0.5f, FAST_LOCK = 0.058f;
  // Tail lamp emission energy while braking and otherwise.
  static constexpr float LAMP_BRAKING = 3.0f, LAMP_OFF = 0.6f;

  // The shared meshes: 0 the wheel, 1 the frame, 2 the bars (they steer), 3 the lower fork (steers and
  // dives). Filled by the first `build`; they live as long as the program.
  static std::vector<engine::MeshRef> prototypes;

  moto();

  // Makes this instance's nodes once (later calls do nothing); builds the shared meshes first when
  // none exist.
  void build();
  // Animates one step and answers `roll`. speed m/s signed; steer -1..1 (positive left); rate the
  // yaw rate, rad/s; brake held.
  float tick(float dt, float speed, float steer, float rate, bool brake);
  // Back to rest: no lean, the fork spring still and at rest, the speed forgotten.
  void settle();

  std::array<engine::MeshInstance*, 2> wheels{};  // rear, then front
  engine::MeshInstance* fork = nullptr;           // turns about the vertical only
  engine::MeshInstance* sliders = nullptr;        // under `fork`: the lower fork and the front wheel
  engine::MeshInstance* lamp = nullptr;
  engine::StandardMaterialRef rear;               // the tail lamp's own material

  float dive = 0.0f;         // m, positive when the fork compresses
  float dive_rate = 0.0f;    // m/s
  float prior_speed = 0.0f;  // the last speed seen, m/s
  float roll = 0.0f;         // lean, rad, negative leans left
  float spin = 0.0f;         // wheel angle, 0..2π
  bool built = false;

 private:
  static void build_prototypes();
};

}  // namespace city
