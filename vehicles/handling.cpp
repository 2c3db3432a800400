#include "vehicles/handling.h"

#include <algorithm>
#include <cmath>

namespace city {

namespace {

// Inputs come from the physics step; a non-finite one must not leak into the steering state.
float finite_or(float x, float fallback) {
  return std::isfinite(x) ? x : fallback;
}

int style_row(int style) {
  return std::clamp(style, 0, handling::STYLES - 1);
}

}  // namespace

void handling::reset() {
  rack = 0.0f;
  angle = 0.0f;
  rate = 0.0f;
  lateral = 0.0f;
  rear_lock = 0.0f;
  demand = 0.0f;
  load = 0.0f;
  rear_locked = false;
}

float handling::drive_force(int style, float speed, float power) const {
  const int s = style_row(style);
  const float v = std::min(std::fabs(finite_or(speed, 0.0f)) / 25.0f, 1.0f);
  return finite_or(power, 0.0f) * (1.0f - DRAG[s] * v * v) * (1.0f - 0.19f * load * load);
}

float handling::corner(float dt, int style, float speed, float side_speed, float turn, float grip,
                       bool braking, bool handbrake) {
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  speed = finite_or(speed, 0.0f);
  side_speed = finite_or(side_speed, 0.0f);
  const int s = style_row(style);

  const float velocity = std::fabs(speed);
  const float response = RESPONSE[s];
  const float surface = std::clamp(finite_or(grip, 1.0f), 0.25f, 1.0f);
  // A softer response around the centre: full input stays 1, half input gives 0.43.
  float effort = std::clamp(finite_or(turn, 0.0f), -1.0f, 1.0f);
  effort *= 0.72f + 0.28f * std::fabs(effort);

  // The rack returns toward the centre faster than the driver can wind it out.
  const bool centring = std::fabs(effort) < std::fabs(rack) || rack * effort < 0.0f;
  const float fast = engine::smoothstep(4.0f, 24.0f, velocity);
  rack = engine::ease(rack, effort, (centring ? 14.2f : response) * (1.0f - 0.35f * fast), dt);

  rear_lock = handbrake ? engine::step_toward(rear_lock, 1.0f, 8.0f * dt)
                        : engine::step_toward(rear_lock, 0.0f, 4.2f * dt);
  rear_locked = rear_lock > 0.0f;

  // Less lock at speed, so a full input at 25 m/s does not spin the car.
  angle = rack * LOCK[s] * (1.0f - 0.69f * fast);

  float limit = CORNER[s] * surface;
  if (braking && speed > 0.0f) limit *= 0.76f;

  // Kinematic yaw rate, capped so that the lateral acceleration approaches the limit smoothly.
  const float ideal = speed * std::tan(angle) / BASE;
  const float ratio = std::fabs(ideal) * velocity / limit;
  const float cap = ideal / std::sqrt(1.0f + ratio * ratio);
  // A locked rear swings the tail out: up to 65 % more yaw.
  const float target = cap * (1.0f + 0.65f * rear_lock * engine::smoothstep(2.0f, 9.0f, velocity));
  rate = engine::ease(rate, target, response * std::sqrt(surface), dt);

  if (velocity < 0.12f) rate = 0.0f;
  // No yaw against the steered direction at walking pace.
  if (rate * speed * angle < 0.0f && velocity < 1.0f) rate = 0.0f;

  // The side speed relaxes toward -speed × rate / damping (outward in a turn), far more slowly while
  // the rear is locked.
  const float damping = (10.4f - 8.55f * rear_lock) * surface;
  const float decay = std::exp(-damping * dt);
  lateral = side_speed * decay - speed * rate * (1.0f - decay) / damping;
  lateral = std::clamp(lateral, -0.72f * velocity, 0.72f * velocity);

  demand = rate * speed;
  load = std::clamp(std::fabs(demand) / limit, 0.0f, 1.0f);
  return rate;
}

float handling::centre_side(float speed, float dt) const {
  speed = finite_or(speed, 0.0f);
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  const float rolling = (1.0f - engine::smoothstep(3.0f, 7.0f, std::fabs(speed))) * (1.0f - rear_lock);
  // Turning about the rear axle: the centre slides sideways at the yaw rate times half the
  // wheelbase, less the half step of travel.
  return engine::lerp(lateral, rate * (0.5f * BASE - 0.5f * speed * dt), rolling);
}

engine::vec3 handling::backing_path(float distance, float lock, float side) {
  distance = finite_or(distance, 0.0f);
  lock = finite_or(lock, 0.0f);
  side = finite_or(side, 0.0f);
  const float curve = std::tan(lock) / BASE;
  if (!(std::fabs(curve) >= 0.00001f)) return {side, 0.0f, -BUMPER - distance};
  const float a = curve * distance;
  // The rear-axle centre moves on a circle of radius 1 / curve; the body turns by -a with it.
  const engine::vec3 axle((1.0f - std::cos(a)) / curve, 0.0f, -0.5f * BASE - std::sin(a) / curve);
  const float ox = side;
  const float oz = 0.5f * BASE - BUMPER;
  // Rotation about +y by -a.
  const float c = std::cos(a);
  const float s = std::sin(a);
  return axle + engine::vec3(ox * c - oz * s, 0.0f, ox * s + oz * c);
}

float handling::wheel_angle(float centre, float x) {
  const float t = std::tan(finite_or(centre, 0.0f));
  return std::atan2(BASE * t, BASE - finite_or(x, 0.0f) * t);
}

}  // namespace city
