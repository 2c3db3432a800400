#include "vehicles/road_incidents.h"

#include <algorithm>
#include <cmath>

#include "characters/walker.h"

namespace city {

void road_incidents::repair() {
  disabled = false;
  severity = 0.0f;
}

bool road_incidents::blocked(const engine::Transform3D& mover, const engine::vec3& motion,
                             engine::vec2 bounds, const std::vector<walker*>& people) {
  if (!engine::finite(motion) || glm::dot(motion, motion) == 0.0f) return false;
  const engine::vec2 reach = bounds + engine::vec2(0.44f);
  // Long movers look a little farther around them.
  const float range = std::max(bounds.x, bounds.y) > 3.0f ? 42.0f : 25.0f;
  const engine::Transform3D into = mover.inverse();
  const engine::vec3 step = glm::transpose(mover.basis) * motion;  // the motion in the mover's axes
  const auto depth = [&reach](const engine::vec3& u) {
    return std::max(std::fabs(u.x) - reach.x, std::fabs(u.z) - reach.y);
  };
  for (const walker* person : people) {
    if (person == nullptr || !person->is_visible_in_tree()) continue;
    const engine::vec3 at = person->global_position();
    const engine::vec3 gap = at - mover.origin;
    if (!(glm::dot(gap, gap) <= range)) continue;
    const engine::vec3 p = into * at;
    if (std::fabs(p.y) > 1.9f) continue;
    const engine::vec3 q = p - step;
    if (!(std::fabs(q.x) < reach.x && std::fabs(q.z) < reach.y)) continue;
    if (depth(q) < depth(p)) return true;
  }
  return false;
}

}  // namespace city
