/*
 * Computes a follower's speed limit from gap, leader speed, braking and grip, and reads a body's
 * speed along a heading.
 */
#include "vehicles/headway.h"

#include "engine/physics/character_body.h"

#include <algorithm>
#include <cmath>

namespace city {

float headway::speed(float gap, float leader, float decel, float grip) {
  if (!(gap > CLOSE)) return 0.0f;  // also NaN
  const float t = std::clamp((gap - 0.15f) / (6.0f - 0.15f), 0.0f, 1.0f);
  const float fade = t * t * (3.0f - 2.0f * t);
  const float reaction =
      (REACTION_SLIPPERY + (REACTION_GRIPPY - REACTION_SLIPPERY) * std::clamp(grip, 0.0f, 1.0f)) * fade;
  const float u = std::max(0.0f, leader);
  const float dt = decel * reaction;
  // Positive root of v² / (2 decel) + v × reaction = gap + u² / (2 decel). Gap 6, u 0, decel 5,
  // grip 1: dt is 5.4, the result about 4.04 m/s.
  return std::sqrt(u * u + 2.0f * decel * gap + dt * dt) - dt;
}

float headway::projected(const engine::Node* subject, const engine::vec3& heading) {
  const auto* body = dynamic_cast<const engine::CharacterBody*>(subject);
  if (body == nullptr) return 0.0f;
  return glm::dot(body->velocity, heading);
}

}  // namespace city
