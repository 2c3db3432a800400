// Curves through control points, baked into points at a fixed interval along them, as the traffic
// ring (0.48 m), the side-street routes and the aerial traffic (9 m, in 2D) use them. Offsets are
// distances along the baked polyline from its first point.
#pragma once

#include "engine/core/math.h"

#include <vector>

namespace engine {

template <class V>
class BakedCurve {
 public:
  BakedCurve() = default;
  // `interval` below 0.001 m is raised to it.
  explicit BakedCurve(float interval) : interval_(interval < 0.001f ? 0.001f : interval) {}

  void add_point(const V& p);
  void clear();
  const std::vector<V>& points() const { return points_; }
  float interval() const { return interval_; }

  // Baked on first use after a change: points every `interval` along the control polyline, and the
  // last control point.
  const std::vector<V>& baked() const;
  float length() const;
  // The point at `offset`, clamped to [0, length]; the origin when there are no points.
  V sample(float offset) const;
  // The unit direction of travel at `offset`; zero for a curve without length.
  V direction(float offset) const;
  // The offset of the point of the curve closest to `p` (the first one on ties).
  float closest_offset(const V& p) const;
  V closest_point(const V& p) const { return sample(closest_offset(p)); }

 private:
  void bake() const;

  float interval_ = 1.0f;
  std::vector<V> points_;
  mutable bool dirty_ = true;
  mutable std::vector<V> baked_;
  mutable std::vector<float> offsets_;  // distance along the curve of each baked point
};

using Curve3D = BakedCurve<vec3>;
using Curve2D = BakedCurve<vec2>;

extern template class BakedCurve<vec2>;
extern template class BakedCurve<vec3>;

}  // namespace engine
