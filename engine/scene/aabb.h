// Axis-aligned boxes for culling and custom bounds.
#pragma once

#include "engine/core/math.h"

#include <vector>

namespace engine {

// Stores a box as its minimum corner plus a size and derives the far corner when asked. Operations
// that build a box work on a low and a high corner, then convert back to corner and size at the
// end. A default box is a point at the origin, not a neutral value: merging it into another box
// stretches the result to the origin.
struct AABB {
  vec3 position{0.0f};  // minimum corner
  vec3 size{0.0f};      // never negative for a valid box

  vec3 end() const { return position + size; }
  vec3 center() const { return position + size * 0.5f; }
  bool has_volume() const { return size.x > 0.0f && size.y > 0.0f && size.z > 0.0f; }
  bool is_empty() const { return size.x <= 0.0f && size.y <= 0.0f && size.z <= 0.0f; }
  bool contains(const vec3& p) const {
    const vec3 e = end();
    return p.x >= position.x && p.y >= position.y && p.z >= position.z && p.x <= e.x && p.y <= e.y && p.z <= e.z;
  }
  AABB merged(const AABB& o) const {
    const vec3 lo = glm::min(position, o.position), hi = glm::max(end(), o.end());
    return {lo, hi - lo};
  }
  AABB grown(float by) const { return {position - vec3(by), size + vec3(2.0f * by)}; }
  // The box around this one after an affine transform.
  AABB transformed(const Transform3D& t) const {
    // Each matrix entry scales one axis' interval, and its smaller end goes to lo, the larger to
    // hi. With entry -2 and x from 1 to 3 the products are -2 and -6, so lo gains -6 and hi gains
    // -2. This gives the bounds of all eight turned corners without building them.
    vec3 lo = t.origin, hi = t.origin;
    for (int c = 0; c < 3; ++c) {
      for (int r = 0; r < 3; ++r) {
        const float a = t.basis[c][r] * position[c];
        const float b = t.basis[c][r] * (position[c] + size[c]);
        lo[r] += a < b ? a : b;
        hi[r] += a < b ? b : a;
      }
    }
    return {lo, hi - lo};
  }
  static AABB from_points(const std::vector<vec3>& pts) {
    if (pts.empty()) return {};
    vec3 lo = pts[0], hi = pts[0];
    for (const vec3& p : pts) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    return {lo, hi - lo};
  }
  bool operator==(const AABB&) const = default;
};

}  // namespace engine
