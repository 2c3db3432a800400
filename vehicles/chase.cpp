#include "vehicles/chase.h"

#include <algorithm>
#include <cmath>

namespace city {

namespace {

float finite_or(float x, float fallback) {
  return std::isfinite(x) ? x : fallback;
}

bool finite2(engine::vec2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

const engine::vec3 UP(0.0f, 1.0f, 0.0f);

}  // namespace

chase::chase() {
  ray.mask = SOLID;
}

void chase::start(int id, engine::vec2 point) {
  if (!finite2(point)) return;
  if (fingers.count(id) == 0 && static_cast<int>(fingers.size()) >= MAX_FINGERS) return;
  fingers[id] = point;
}

void chase::drag(int id, engine::vec2 point, float width) {
  auto held = fingers.find(id);
  if (held == fingers.end() || !finite2(point)) return;
  const engine::vec2 prior = held->second;
  if (fingers.size() == 1) {
    // Dragging across the full width turns the view once around.
    const engine::vec2 delta = (point - prior) / std::max(1.0f, finite_or(width, 1.0f));
    yaw = engine::wrap_angle(yaw - engine::TAU * delta.x);
    pitch = std::clamp(pitch + 2.7f * delta.y, PITCH_LOW, PITCH_HIGH);
  } else {
    engine::vec2 other = prior;
    for (const auto& [key, spot] : fingers) {
      if (key != id) other = spot;
    }
    // Spreading the fingers brings the camera closer.
    const float before = std::max(PINCH_FLOOR, glm::length(prior - other));
    const float after = std::max(PINCH_FLOOR, glm::length(point - other));
    distance = std::clamp(distance * before / after, NEAREST, FARTHEST);
  }
  held->second = point;
  wait = HOLD;
}

void chase::zoom(float amount) {
  if (!std::isfinite(amount)) return;
  distance = std::clamp(distance + amount, NEAREST, FARTHEST);
  wait = HOLD;
}

void chase::reset() {
  fingers.clear();
  yaw = 0.0f;
  pitch = 0.0f;
  distance = DISTANCE;
  wait = 0.0f;
  blend = 0.0f;
  reach_fraction = 1.0f;
}

void chase::reset_drive() {
  lens_speed = 0.0f;
  pitch_grade = 0.0f;
  corner = 0.0f;
  reset();
}

void chase::follow_drive(float dt, float speed, float grade, float steering) {
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  speed = finite_or(speed, 0.0f);
  lens_speed = engine::ease(lens_speed, std::fabs(speed), 5.7f, dt);
  // Only forward driving tilts and shifts the aim.
  const float strength = engine::smoothstep(1.6f, 10.0f, std::max(0.0f, speed));
  pitch_grade =
      engine::ease(pitch_grade, strength * std::clamp(finite_or(grade, 0.0f), -0.27f, 0.27f), 4.6f, dt);
  corner = engine::ease(corner, strength * std::clamp(finite_or(steering, 0.0f), -1.0f, 1.0f), 6.4f, dt);
}

float chase::clearance(float dt, float limit) {
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  const float safe = std::clamp(finite_or(limit, 1.0f), 0.0f, 1.0f);
  // In at once when something comes between, back out smoothly when it is gone.
  reach_fraction = std::min(safe, engine::ease(reach_fraction, 1.0f, 5.8f, dt));
  if (reach_fraction > 0.999f && safe == 1.0f) reach_fraction = 1.0f;
  return reach_fraction;
}

float chase::obstacle_limit(engine::vec3 from, engine::vec3 to, float margin, engine::PhysicsWorld& space) {
  const float length = glm::length(to - from);
  if (!(length > 0.0001f)) return 1.0f;  // no segment to test
  ray.from = from;
  ray.to = to;
  const engine::RayHit hit = space.intersect_ray(ray);
  if (!hit) return 1.0f;
  return (glm::length(hit.point - from) - margin) / std::max(0.01f, length);
}

chase::Frame chase::place(float dt, float speed, engine::vec3 center, float heading, engine::vec3 eye,
                          engine::vec3 goal, engine::PhysicsWorld& space, bool on_foot, bool keep_heading) {
  // Without a finite frame to start from there is nothing to place; the orbit state stays as it is.
  if (!engine::finite(center) || !engine::finite(eye) || !engine::finite(goal)) return {eye, goal};
  dt = std::max(0.0f, finite_or(dt, 0.0f));
  speed = finite_or(speed, 0.0f);
  heading = finite_or(heading, 0.0f);

  // The orbit returns to the default once the subject moves and the last touch has had its time.
  if (!keep_heading && fingers.empty() && std::fabs(speed) > MOVING) {
    wait = std::max(0.0f, wait - dt);
    if (wait == 0.0f) {
      const float decay = std::exp(-3.1f * dt);
      yaw *= decay;
      pitch *= decay;
      distance = engine::lerp(DISTANCE, distance, decay);
    }
  }
  const bool active = std::fabs(yaw) + std::fabs(pitch) + std::fabs(distance - DISTANCE) > 0.009f;
  blend = engine::ease(blend, active ? 1.0f : 0.0f, 8.0f, dt);

  // The on-foot follow view has already tested its own obstacle.
  if (on_foot && blend < 0.001f) return {eye, goal};

  const engine::vec3 pivot = center + UP * (on_foot ? 1.18f : 0.89f);
  const float reach = distance * (on_foot ? 0.56f : 1.0f);
  const float rise = pitch + 0.327f;
  const float turn = heading + yaw * blend;
  const engine::vec3 dir(std::sin(turn), 0.0f, std::cos(turn));

  engine::vec3 view = eye;
  if (blend >= 0.001f) {
    const float flat = glm::length(engine::vec2(eye.x - center.x, eye.z - center.z));
    const float radius = engine::lerp(flat, reach * std::cos(rise), blend);
    view = pivot - dir * radius;
    view.y = engine::lerp(eye.y, pivot.y + reach * std::sin(rise), blend);
  }

  const float ratio = clearance(dt, obstacle_limit(pivot, view, 0.19f, space));
  if (ratio < 1.0f) {
    view = engine::lerp(pivot, view, std::max(0.001f, ratio));
    goal = engine::lerp(pivot, goal, std::max(0.16f, ratio));
  }
  // A full orbit aims at the pivot; the default framing keeps the caller's aim.
  return {view, engine::lerp(goal, pivot, blend)};
}

engine::vec3 chase::at_door(float dt, engine::vec3 pivot, engine::vec3 eye, engine::PhysicsWorld& space) {
  if (!engine::finite(pivot) || !engine::finite(eye)) return eye;
  const float ratio = clearance(dt, obstacle_limit(pivot, eye, 0.21f, space));
  return engine::lerp(pivot, eye, std::max(0.001f, ratio));
}

float chase::door_near(float arc, float reach) const {
  // The near plane moves out while the camera passes close to the car body.
  const float limit = std::clamp((finite_or(reach, 0.0f) - 0.85f) * 0.65f, 0.05f, 1.56f);
  return engine::lerp(0.05f, limit, engine::smoothstep(0.04f, 0.48f, finite_or(arc, 0.0f)));
}

}  // namespace city
