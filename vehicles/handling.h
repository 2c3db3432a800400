// Steering, cornering and drift of the player's car: the steering rack, a yaw rate that follows the
// steering geometry but is capped by a lateral-acceleration limit, the sideways slide of the body, the
// handbrake's rear lock, and the fall-off of the drive force with speed and cornering load.
//
// Nothing here integrates forces: the yaw rate and the side speed are eased toward what the geometry
// and the grip allow. Frame: +z forward, +x left, +y up; positive turn and yaw go left.
#pragma once

#include <array>

#include "engine/core/math.h"

namespace city {

class handling {
 public:
  static constexpr int STYLES = 6;
  // Per body style 0..5.
  static constexpr std::array<float, STYLES> LOCK{0.594f, 0.572f, 0.565f, 0.618f, 0.566f, 0.587f};  // rad
  static constexpr std::array<float, STYLES> RESPONSE{10.0f, 8.7f, 13.4f, 7.6f, 7.9f, 11.8f};       // 1/s
  static constexpr std::array<float, STYLES> CORNER{11.4f, 10.6f, 13.1f, 9.43f, 9.86f, 12.33f};     // m/s²
  static constexpr std::array<float, STYLES> DRAG{0.32f, 0.36f, 0.25f, 0.43f, 0.39f, 0.295f};
  static constexpr float BASE = 2.8f;  // wheelbase, m
  // The rear bumper lies this far behind the body centre.
  static constexpr float BUMPER = 2.26f;

  float rack = 0.0f;       // steering rack, -1..1
  float angle = 0.0f;      // steering angle of a virtual centre-line wheel, rad
  float rate = 0.0f;       // yaw rate, rad/s
  float lateral = 0.0f;    // side speed of the body, m/s
  float rear_lock = 0.0f;  // handbrake lock of the rear wheels, 0..1
  float demand = 0.0f;     // lateral acceleration, rate × speed, m/s²
  float load = 0.0f;       // |demand| over the grip limit, 0..1
  // True while the handbrake has any hold on the rear wheels (rear_lock > 0).
  bool rear_locked = false;

  void reset();

  // The drive acceleration `power` (m/s²) after the fall-off with speed and with the cornering load
  // left by the previous step.
  float drive_force(int style, float speed, float power) const;

  // Advances the steering by dt and returns the new yaw rate. side_speed is the vehicle's current
  // drift; turn -1..1 is positive to the left; grip is weather grip times traction.
  float corner(float dt, int style, float speed, float side_speed, float turn, float grip, bool braking,
               bool handbrake);

  // The side speed for the body's centre: at low speed the car pivots about its rear axle.
  float centre_side(float speed, float dt) const;

  // A point on the path the rear bumper corner at lateral offset `side` sweeps when reversing
  // `distance` metres with the centre wheel angle `lock`, in the car's frame at the start.
  static engine::vec3 backing_path(float distance, float lock, float side);

  // The Ackermann angle of a front wheel at lateral offset x for the centre-line angle `centre`.
  static float wheel_angle(float centre, float x);
};

}  // namespace city
