// Skid marks behind the rear wheels of the player's car: flat quads in one batch of 256 instances
// used as a ring. A mark is laid while the handbrake locks the rear wheels or the car slides
// sideways; each fades out by itself within LIFE on the traffic clock, and the whole set goes
// LIFE after the newest mark. Power saving, high system pressure and low memory switch them off.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"

#include <array>
#include <cstdint>
#include <limits>

namespace city {

class drive;

class tyre_traces : public engine::Node {
 public:
  static constexpr int CAPACITY = 256;
  static constexpr double LIFE = 4.6;  // s on the traffic clock
  // Strength of a full slide by climate: dry, rain, snow, ice.
  static constexpr std::array<float, 4> FORCE{0.54f, 0.28f, 0.66f, 0.2f};
  static constexpr float MIN_SPEED = 3.0f;    // m/s; at or below it nothing is laid
  static constexpr float MIN_SLIDE = 0.12f;   // slide amount at or below it lays nothing
  static constexpr float DRIFT_FROM = 2.4f;   // m/s of sideways speed where sliding starts to count
  static constexpr float DRIFT_FULL = 6.1f;   // and where it counts whole
  static constexpr float STEP = 0.46f;        // m a wheel moves before its mark is written
  static constexpr float LONG_STEP = 1.6f;    // m; a longer step (a jump) lays nothing
  static constexpr float STEEP = 0.38f;       // rise over distance above which nothing is laid
  static constexpr float WIDTH = 0.217f;      // m across the travel
  static constexpr float OVERLAP = 0.014f;    // m by which neighbouring marks overlap
  static constexpr float LIFT = 0.021f;       // m above the ground under the wheel
  static constexpr float WARM_SIZE = 0.15f;   // m, the invisible mark that warms the shader up

  tyre_traces() : engine::Node("traces") {}

  // Makes the batch with every instance and none shown, hidden, under the main object.
  void setup(drive& city);
  // One physics step, right after the traffic clock has advanced. driving: the player sits in the
  // car (not walking, not getting in or out) and the car is not wrecked.
  void tick(drive& city, bool driving);
  // Removes every mark and forgets both wheel points.
  void clear();
  // A mark for rear wheel `index` (0 right, 1 left) from its last point to `contact`.
  void lay(int index, const engine::vec3& contact, float force, double now);

  engine::MultiMeshInstance* field = nullptr;
  engine::ShaderMaterialRef paint;
  std::array<engine::vec3, 2> previous{engine::vec3(engine::INF), engine::vec3(engine::INF)};
  int cursor = 0;  // the next instance to write
  int count = 0;   // instances that hold marks
  double last = -std::numeric_limits<double>::infinity();  // clock time of the newest mark
  bool warm = false;
  bool prewarming = false;

 private:
  void show(bool shown);
  uint64_t warm_frame_ = 0;  // frames drawn when the warm-up mark went up
};

}  // namespace city
