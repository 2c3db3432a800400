/*
 * Resamples a control polyline at even steps and answers distance queries on the result. Changes
 * only set dirty_; queries on the baked shape call bake first, which rebuilds baked_ and offsets_
 * together, so index i means the same point in both. That rebuild happens inside const methods, so
 * threads sharing a curve need their own locking even for reads.
 */
#include "engine/data/curve.h"

#include <algorithm>

namespace engine {

template <class V>
void BakedCurve<V>::add_point(const V& p) {
  points_.push_back(p);
  dirty_ = true;
}

template <class V>
void BakedCurve<V>::clear() {
  points_.clear();
  dirty_ = true;
}

template <class V>
void BakedCurve<V>::bake() const {
  if (!dirty_) return;
  dirty_ = false;
  baked_.clear();
  offsets_.clear();
  if (points_.empty()) return;
  baked_.push_back(points_[0]);
  // Walk the control polyline in doubles so long curves do not drift, dropping a point each interval.
  double carried = 0;  // distance walked since the last baked point
  for (size_t i = 1; i < points_.size(); ++i) {
    const V a = points_[i - 1], b = points_[i];
    const double seg = glm::length(b - a);
    double at = interval_ - carried;  // where on this segment the next baked point falls
    while (at <= seg) {
      baked_.push_back(a + (b - a) * static_cast<float>(at / seg));
      at += interval_;
    }
    // Carries the leftover into the next segment. With interval 1 and segments 2.5 and 1 long,
    // points fall at 1 and 2, carried is 0.5, and the next lies 0.5 into the second segment; the
    // corner itself is not baked.
    carried = seg - (at - interval_);
  }
  // The size test gives a lone control point a second, equal baked point, so a curve that is not
  // empty has at least two.
  if (baked_.size() == 1 || glm::length(baked_.back() - points_.back()) > 1e-6f) baked_.push_back(points_.back());
  offsets_.resize(baked_.size());
  double total = 0;
  offsets_[0] = 0;
  for (size_t i = 1; i < baked_.size(); ++i) {
    total += glm::length(baked_[i] - baked_[i - 1]);
    offsets_[i] = static_cast<float>(total);
  }
}

template <class V>
const std::vector<V>& BakedCurve<V>::baked() const {
  bake();
  return baked_;
}

template <class V>
float BakedCurve<V>::length() const {
  bake();
  return offsets_.empty() ? 0.0f : offsets_.back();
}

template <class V>
V BakedCurve<V>::sample(float offset) const {
  bake();
  if (baked_.empty()) return V(0.0f);
  if (!(offset > 0)) return baked_.front();  // also NaN
  if (offset >= offsets_.back()) return baked_.back();
  // The returns above keep i between 1 and the last index. Offsets 0, 1, 2 and offset 1.25 give i
  // = 2 and t = 0.25.
  const size_t i = static_cast<size_t>(std::upper_bound(offsets_.begin(), offsets_.end(), offset) - offsets_.begin());
  const float span = offsets_[i] - offsets_[i - 1];
  const float t = span > 0 ? (offset - offsets_[i - 1]) / span : 0.0f;
  return baked_[i - 1] + (baked_[i] - baked_[i - 1]) * t;
}

template <class V>
V BakedCurve<V>::direction(float offset) const {
  bake();
  if (baked_.size() < 2 || offsets_.back() <= 0) return V(0.0f);
  const float o = std::clamp(std::isfinite(offset) ? offset : 0.0f, 0.0f, offsets_.back());
  size_t i = static_cast<size_t>(std::upper_bound(offsets_.begin(), offsets_.end(), o) - offsets_.begin());
  // At the full length upper_bound answers the end, which this turns into the last piece.
  i = std::clamp<size_t>(i, 1, baked_.size() - 1);
  // Skip zero-length pieces (repeated control points) so the direction is never NaN.
  for (size_t j = i; j < baked_.size(); ++j) {
    const V d = baked_[j] - baked_[j - 1];
    if (glm::length(d) > 0) return glm::normalize(d);
  }
  for (size_t j = i; j-- > 1;) {
    const V d = baked_[j] - baked_[j - 1];
    if (glm::length(d) > 0) return glm::normalize(d);
  }
  return V(0.0f);
}

template <class V>
float BakedCurve<V>::closest_offset(const V& p) const {
  bake();
  if (baked_.size() < 2) return 0.0f;
  float best = INF, best_offset = 0;
  for (size_t i = 1; i < baked_.size(); ++i) {
    const V a = baked_[i - 1], ab = baked_[i] - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const V q = a + ab * t;
    const float d = glm::dot(p - q, p - q);
    if (d < best) {
      best = d;
      best_offset = offsets_[i - 1] + (offsets_[i] - offsets_[i - 1]) * t;
    }
  }
  return best_offset;
}

// The member bodies are visible only here, so another vector type needs its own instantiation
// line.
template class BakedCurve<vec2>;
template class BakedCurve<vec3>;

}  // namespace engine
