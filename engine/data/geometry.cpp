#include "engine/data/geometry.h"

#include "engine/core/clock.h"

#include <algorithm>
#include <cmath>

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
  PolygonTriangulator cut(polygon);
  cut.advance();
  return cut.triangles();
}

// ---- PolygonTriangulator --------------------------------------------------------------------------

PolygonTriangulator::PolygonTriangulator(std::span<const vec2> polygon) {
  const size_t n = polygon.size();
  if (n < 3 || n > size_t(INT32_MAX) / 2) return;
  points_.assign(polygon.begin(), polygon.end());
  state_ = State::area;
}

bool PolygonTriangulator::area() {
  // As signed_area2, in the same order of sums.
  const size_t n = points_.size();
  for (; pass_ < n; ++pass_) {
    if (time_to_look()) return false;
    ++work_;
    const vec2& a = points_[pass_];
    const vec2& b = points_[(pass_ + 1) % n];
    area_ += double(a.x) * b.y - double(b.x) * a.y;
  }
  pass_ = 0;
  if (!std::isfinite(area_) || !(std::abs(area_) > 0)) {  // also a broken point
    points_ = {};
    state_ = State::done;
    return true;
  }
  // Clip in counter-clockwise order; a clockwise polygon is walked backwards and its triangles
  // written back in its own turn.
  ccw_ = area_ > 0;
  area_ = std::abs(area_);
  out_.reserve((n - 2) * 3);
  state_ = State::turn;
  return turn();
}

bool PolygonTriangulator::turn() {
  const size_t n = points_.size();
  if (!ccw_) {
    for (; pass_ < n / 2; ++pass_) {
      if (time_to_look()) return false;
      ++work_;
      std::swap(points_[pass_], points_[n - 1 - pass_]);
    }
  }
  pass_ = 0;
  state_ = State::convexity;
  return convexity();
}

void PolygonTriangulator::Flips::add(double d) {
  const int sign = d > 0 ? 1 : (d < 0 ? -1 : 0);
  if (sign == 0) return;
  if (last != 0 && sign != last) ++count;
  if (first == 0) first = sign;
  last = sign;
}

bool PolygonTriangulator::convexity() {
  // Every turn to the left (or straight), and the edges' directions go round once: the x and the y
  // of the direction each change sign at most twice (a star turns left everywhere, but more often).
  const size_t n = points_.size();
  bool convex = true;
  for (; pass_ < n; ++pass_) {
    if (time_to_look()) return false;
    ++work_;
    const size_t i = pass_;
    const vec2& a = points_[i == 0 ? n - 1 : i - 1];
    const vec2& b = points_[i];
    const vec2& c = points_[i + 1 == n ? 0 : i + 1];
    if (cross(a, b, c) < 0) {
      convex = false;
      break;
    }
    flips_x_.add(double(c.x) - b.x);
    flips_y_.add(double(c.y) - b.y);
  }
  pass_ = 0;
  if (convex && flips_x_.total() <= 2 && flips_y_.total() <= 2) {
    state_ = State::fan;
    return fan();
  }
  state_ = State::ring;
  left_ = n;
  prev_.reserve(n);
  next_.reserve(n);
  gone_.reserve(n);
  slot_.reserve(n);
  low_ = high_ = points_[0];
  return ring();
}

bool PolygonTriangulator::ring() {
  const size_t n = points_.size();
  for (; pass_ < n; ++pass_) {
    if (time_to_look()) return false;
    ++work_;
    const size_t i = pass_;
    prev_.push_back(static_cast<int32_t>(i == 0 ? n - 1 : i - 1));
    next_.push_back(static_cast<int32_t>(i + 1 == n ? 0 : i + 1));
    gone_.push_back(0);
    slot_.push_back(-1);
    low_ = glm::min(low_, points_[i]);
    high_ = glm::max(high_, points_[i]);
  }
  pass_ = 0;
  // Square cells, about one point a cell, at most 256 x 256 of them. In doubles: the extent of
  // outlines near the ends of the float range does not fit a float.
  const double ex = double(high_.x) - low_.x, ey = double(high_.y) - low_.y;
  cell_ = std::max({std::sqrt(ex * ey / static_cast<double>(n)), std::max(ex, ey) / 256.0, 1e-6});
  columns_ = static_cast<int32_t>(std::clamp(std::ceil(ex / cell_), 1.0, 256.0));
  rows_ = static_cast<int32_t>(std::clamp(std::ceil(ey / cell_), 1.0, 256.0));
  cells_.reserve(static_cast<size_t>(columns_) * static_cast<size_t>(rows_));
  state_ = State::cells;
  return cells();
}

bool PolygonTriangulator::cells() {
  const size_t count = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
  while (cells_.size() < count) {
    if (time_to_look()) return false;
    ++work_;
    cells_.emplace_back();
  }
  state_ = State::file;
  return file();
}

bool PolygonTriangulator::file() {
  const size_t n = points_.size();
  for (; pass_ < n; ++pass_) {
    if (time_to_look()) return false;
    ++work_;
    refile(static_cast<int32_t>(pass_));
  }
  pass_ = 0;
  state_ = State::clip;
  return clip();
}

int32_t PolygonTriangulator::column_of(double x) const {
  return static_cast<int32_t>(std::clamp(std::floor((x - low_.x) / cell_), 0.0, static_cast<double>(columns_ - 1)));
}

int32_t PolygonTriangulator::row_of(double y) const {
  return static_cast<int32_t>(std::clamp(std::floor((y - low_.y) / cell_), 0.0, static_cast<double>(rows_ - 1)));
}

size_t PolygonTriangulator::cell_of(const vec2& q) const {
  return static_cast<size_t>(column_of(q.x)) + static_cast<size_t>(columns_) * static_cast<size_t>(row_of(q.y));
}

// Files a point of the ring that is not convex, or takes it out of the grid when it is convex or
// gone. Only a point's own turn decides, and that changes only when a neighbour leaves the ring.
void PolygonTriangulator::refile(int32_t at) {
  const auto k = static_cast<size_t>(at);
  const bool bent = !gone_[k] && cross(point(prev_[k]), point(at), point(next_[k])) <= 0;
  const bool filed = slot_[k] >= 0;
  if (bent == filed) return;
  std::vector<int32_t>& cell = cells_[cell_of(point(at))];
  if (bent) {
    slot_[k] = static_cast<int32_t>(cell.size());
    cell.push_back(at);
    return;
  }
  const int32_t moved = cell.back();
  cell[static_cast<size_t>(slot_[k])] = moved;
  slot_[static_cast<size_t>(moved)] = slot_[k];
  cell.pop_back();
  slot_[k] = -1;
}

bool PolygonTriangulator::advance(int64_t deadline_usec) {
  deadline_ = deadline_usec;
  work_ = 0;
  switch (state_) {
    case State::area: return area();
    case State::turn: return turn();
    case State::convexity: return convexity();
    case State::fan: return fan();
    case State::ring: return ring();
    case State::cells: return cells();
    case State::file: return file();
    case State::clip: return clip();
    case State::check: return check();
    case State::done: return true;
  }
  return true;
}

bool PolygonTriangulator::time_to_look() {
  if (deadline_ == 0 || work_ < CLOCK_EVERY) return false;
  work_ = 0;
  return ticks_usec() >= deadline_;
}

void PolygonTriangulator::emit(int32_t a, int32_t b, int32_t c) {
  const int32_t sa = source(a), sb = source(b), sc = source(c);
  if (ccw_) out_.insert(out_.end(), {sa, sb, sc});
  else out_.insert(out_.end(), {sc, sb, sa});
}

bool PolygonTriangulator::fan() {
  // The fan from the last point: the triangles ear clipping finds on a convex ring, without
  // looking for ears.
  const auto n = static_cast<int32_t>(points_.size());
  const int32_t apex = n - 1;
  for (; at_ + 3 < n; ++at_) {
    if (time_to_look()) return false;
    ++work_;
    if (cross(point(apex), point(at_), point(at_ + 1)) > 0) emit(apex, at_, at_ + 1);
  }
  if (cross(point(n - 3), point(n - 2), point(n - 1)) > 0) emit(n - 3, n - 2, n - 1);
  finish();
  return check();
}

void PolygonTriangulator::remove(int32_t at) {
  const auto k = static_cast<size_t>(at);
  const int32_t before = prev_[k], after = next_[k];
  next_[static_cast<size_t>(before)] = after;
  prev_[static_cast<size_t>(after)] = before;
  gone_[k] = 1;
  --left_;
  refile(at);
  refile(before);
  refile(after);
}

bool PolygonTriangulator::is_ear(int32_t prev, int32_t at, int32_t next) {
  const vec2 &a = point(prev), &b = point(at), &c = point(next);
  const double lo_y = std::min({double(a.y), double(b.y), double(c.y)});
  const double hi_y = std::max({double(a.y), double(b.y), double(c.y)});
  const int32_t y0 = row_of(lo_y), y1 = row_of(hi_y);
  const vec2 corners[3] = {a, b, c};
  for (int32_t y = y0; y <= y1; ++y) {
    // The cells of this grid row that the triangle reaches: the x range of its edges within the
    // row's band (a long thin ear then costs its length in cells, not its bounding box).
    const double band_lo = std::max(lo_y, double(low_.y) + cell_ * y);
    const double band_hi = std::min(hi_y, double(low_.y) + cell_ * (y + 1));
    double from = INFINITY, to = -INFINITY;
    for (int e = 0; e < 3; ++e) {
      const vec2& p = corners[e];
      const vec2& q = corners[(e + 1) % 3];
      const double py = p.y, qy = q.y;
      const double top = std::max(std::min(py, qy), band_lo), bottom = std::min(std::max(py, qy), band_hi);
      if (top > bottom) continue;
      for (const double yy : {top, bottom}) {
        const double x = py == qy ? double(p.x) : double(p.x) + (double(q.x) - p.x) * (yy - py) / (qy - py);
        from = std::min(from, x);
        to = std::max(to, x);
      }
      if (py == qy) {
        from = std::min({from, double(p.x), double(q.x)});
        to = std::max({to, double(p.x), double(q.x)});
      }
    }
    if (from > to) continue;
    const int32_t x0 = column_of(from), x1 = column_of(to);
    for (int32_t x = x0; x <= x1; ++x) {
      ++work_;
      // Only a point that is not convex can lie inside an ear of a simple polygon.
      for (int32_t k : cells_[static_cast<size_t>(x) + static_cast<size_t>(columns_) * static_cast<size_t>(y)]) {
        ++work_;
        if (k == prev || k == at || k == next) continue;
        const vec2& p = point(k);
        if ((p == a) || (p == b) || (p == c)) continue;  // a shared vertex of a touching polygon
        if (in_triangle(p, a, b, c)) return false;
      }
    }
  }
  return true;
}

bool PolygonTriangulator::clip() {
  while (left_ > 3) {
    if (time_to_look()) return false;
    ++work_;
    const int32_t prev = prev_[static_cast<size_t>(at_)], next = next_[static_cast<size_t>(at_)];
    const double turn = cross(point(prev), point(at_), point(next));
    if (turn == 0 || (turn > 0 && is_ear(prev, at_, next))) {
      // A straight or doubled-back point adds no area: it is dropped without a triangle.
      if (turn != 0) emit(prev, at_, next);
      remove(at_);
      at_ = next;
      misses_ = 0;
      continue;
    }
    at_ = next;
    if (++misses_ > left_) {  // no ear left: self-intersecting or otherwise broken
      fail();
      return check();
    }
  }
  // The last three, in the ring's own order from its lowest point.
  int32_t a = at_, b = next_[static_cast<size_t>(a)], c = next_[static_cast<size_t>(b)];
  while (a > b || a > c) {
    const int32_t t = a;
    a = b;
    b = c;
    c = t;
  }
  if (cross(point(a), point(b), point(c)) > 0) emit(a, b, c);
  finish();
  return check();
}

void PolygonTriangulator::finish() {
  state_ = State::check;
  pass_ = 0;
  total_ = 0;
  prev_ = {};
  next_ = {};
  gone_ = {};
  slot_ = {};
}

bool PolygonTriangulator::check() {
  // A ring that crossed itself can leave triangles that overlap: their area then differs from the
  // polygon's, and such an outline gets none.
  for (; pass_ + 2 < out_.size(); pass_ += 3) {
    if (time_to_look()) return false;
    ++work_;
    const vec2 tri[3] = {source_point(out_[pass_]), source_point(out_[pass_ + 1]), source_point(out_[pass_ + 2])};
    total_ += std::abs(signed_area2(tri));
  }
  // The grid's cells go in steps too: a long ring leaves thousands of them.
  while (!cells_.empty()) {
    if (time_to_look()) return false;
    ++work_;
    cells_.pop_back();
  }
  cells_ = {};
  if (!(std::abs(total_ - area_) <= 1e-6 * area_)) out_.clear();
  state_ = State::done;
  return true;
}

void PolygonTriangulator::fail() {
  out_.clear();
  finish();
}

}  // namespace engine
