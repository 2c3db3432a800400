#include "engine/data/geometry.h"

#include <algorithm>

namespace engine {

namespace {

double cross(const vec2& o, const vec2& a, const vec2& b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// Inside or on the edges of the counter-clockwise triangle abc.
bool in_triangle(const vec2& p, const vec2& a, const vec2& b, const vec2& c) {
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

}  // namespace

double signed_area2(std::span<const vec2> polygon) {
  double sum = 0;
  for (size_t i = 0, n = polygon.size(); i < n; ++i) {
    const vec2& a = polygon[i];
    const vec2& b = polygon[(i + 1) % n];
    sum += double(a.x) * b.y - double(b.x) * a.y;
  }
  return sum;
}

bool is_polygon_clockwise(std::span<const vec2> polygon) { return signed_area2(polygon) < 0; }

bool is_point_in_polygon(const vec2& p, std::span<const vec2> polygon) {
  bool inside = false;
  for (size_t i = 0, n = polygon.size(), j = n - 1; i < n; j = i++) {
    const vec2& a = polygon[i];
    const vec2& b = polygon[j];
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (double(p.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

vec2 closest_point_on_segment(const vec2& p, const vec2& a, const vec2& b) {
  const vec2 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  if (len2 <= 0) return a;
  return a + ab * std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
}

vec3 closest_point_on_segment(const vec3& p, const vec3& a, const vec3& b) {
  const vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  if (len2 <= 0) return a;
  return a + ab * std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
}

std::vector<int32_t> triangulate_polygon(std::span<const vec2> polygon) {
  std::vector<int32_t> out;
  const size_t n = polygon.size();
  if (n < 3 || n > size_t(INT32_MAX)) return out;
  const double area = signed_area2(polygon);
  if (!(std::abs(area) > 0)) return out;  // also NaN
  // Clip in counter-clockwise order; a clockwise polygon is walked backwards and its triangles
  // written back in its own turn.
  const bool ccw = area > 0;
  std::vector<int32_t> ring(n);
  for (size_t i = 0; i < n; ++i) ring[i] = static_cast<int32_t>(ccw ? i : n - 1 - i);
  auto at = [&](size_t k) -> const vec2& { return polygon[static_cast<size_t>(ring[k])]; };
  out.reserve((n - 2) * 3);
  size_t misses = 0;
  size_t i = 0;
  while (ring.size() > 3) {
    const size_t m = ring.size();
    const size_t prev = (i + m - 1) % m, next = (i + 1) % m;
    const vec2 &a = at(prev), &b = at(i), &c = at(next);
    const double turn = cross(a, b, c);
    bool clip = false;
    bool emit = true;
    if (turn == 0) {
      clip = true;  // a straight or doubled-back vertex adds no area: drop it
      emit = false;
    } else if (turn > 0) {
      clip = true;
      for (size_t k = 0; k < m && clip; ++k) {
        if (k == prev || k == i || k == next) continue;
        const vec2& p = at(k);
        if ((p == a) || (p == b) || (p == c)) continue;  // a shared vertex of a touching polygon
        if (in_triangle(p, a, b, c)) clip = false;
      }
    }
    if (clip) {
      if (emit) {
        const int32_t tri[3] = {ring[prev], ring[i], ring[next]};
        if (ccw) out.insert(out.end(), {tri[0], tri[1], tri[2]});
        else out.insert(out.end(), {tri[2], tri[1], tri[0]});
      }
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      if (i >= ring.size()) i = 0;
      misses = 0;
    } else {
      i = (i + 1) % m;
      if (++misses > m) return {};  // no ear left: self-intersecting or otherwise broken
    }
  }
  if (cross(at(0), at(1), at(2)) > 0) {
    if (ccw) out.insert(out.end(), {ring[0], ring[1], ring[2]});
    else out.insert(out.end(), {ring[2], ring[1], ring[0]});
  }
  return out;
}

}  // namespace engine
