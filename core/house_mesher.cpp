#include "core/house_mesher.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "engine/core/clock.h"
#include "engine/data/geometry.h"

namespace city {

using engine::vec2;
using engine::vec3;

namespace {

constexpr vec3 UP{0.0f, 1.0f, 0.0f};

bool all_finite(const float* f, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

bool deadline_passed(int64_t deadline_usec) { return deadline_usec != 0 && engine::ticks_usec() >= deadline_usec; }

// Room for `more` further items, growing by at least doubling: a row's lists then move at most once,
// when the row begins, instead of doubling (and copying everything so far) in the middle of its
// walls, which no look at the clock could bound.
template <typename T>
void make_room(std::vector<T>& list, size_t more) {
  if (list.capacity() - list.size() >= more) return;
  list.reserve(std::max(list.size() + more, 2 * list.capacity()));
}

}  // namespace

HouseBatch::HouseBatch(std::vector<float> rows, bool flight, bool collect, RoofBuilder roofs)
    : rows_(std::move(rows)), flight_(flight), collect_(collect), roofs_(std::move(roofs)) {}

float HouseBatch::outline_seed(float x0, float z0) {
  return static_cast<float>(
      engine::frac(static_cast<double>(SEED_X) * x0 + static_cast<double>(SEED_Z) * z0));
}

bool HouseBatch::advance(int64_t deadline_usec) {
  deadline_ = deadline_usec;
  work_ = 0;
  for (;;) {
    if (row_) {
      if (!go_on_row()) return false;
      if (deadline_usec != 0 && next_ < rows_.size() && engine::ticks_usec() >= deadline_usec) return false;
      continue;
    }
    if (next_ >= rows_.size()) return true;
    const size_t left = rows_.size() - next_;
    const float* row = rows_.data() + next_;
    // n is stored as a float: it must be a whole number of points that fits what is left, or the
    // rest of the rows cannot be trusted and the part ends here.
    const double count = left >= HEADER ? static_cast<double>(row[0]) : 0.0;
    const double room = static_cast<double>(left - std::min(left, HEADER)) / 2.0;
    if (left < HEADER || !std::isfinite(count) || count < 1.0 || count != std::floor(count) || count > room) {
      next_ = rows_.size();
      return true;
    }
    const auto n = static_cast<uint32_t>(count);
    const size_t length = HEADER + 2 * static_cast<size_t>(n);
    const size_t at = next_;
    next_ += length;
    // A row with a broken height or point is skipped whole; its length is known.
    if (!all_finite(row + 1, length - 1)) continue;
    begin_row(at, n);
  }
}

bool HouseBatch::time_to_look() {
  if (deadline_ == 0 || work_ < CHUNK) return false;
  work_ = 0;
  return engine::ticks_usec() >= deadline_;
}

bool HouseBatch::step_ends(bool long_row) const {
  // A long row's steps look at the clock between them too: each was entered only with work left,
  // so stopping here still leaves the call with some done.
  return long_row && deadline_passed(deadline_);
}

void HouseBatch::begin_row(size_t at, uint32_t n) {
  const float* row = rows_.data() + at;
  const float base = row[1], roof = row[2], f = row[3];
  Row& r = row_.emplace();
  r.points = at + HEADER;
  r.count = n;
  r.base = base;
  r.roof = roof;
  // The facade zero of a street wall; at or below 0 the floor is the wall foot.
  r.floor = (!flight_ && f > 0.0f) ? f : base;
  r.seed = (flight_ && f > 0.0f) ? static_cast<float>(engine::frac(f)) : outline_seed(row[HEADER], row[HEADER + 1]);
  r.first = static_cast<uint32_t>(positions.size());
  r.outline.reserve(n);
  // Roof vertices and four a wall; a flat roof's triangles and two a wall.
  for (auto* list : {&positions, &normals}) make_room(*list, 5 * static_cast<size_t>(n));
  for (auto* list : {&uv, &uv2}) make_room(*list, 5 * static_cast<size_t>(n));
  make_room(indices, 9 * static_cast<size_t>(n));
}

vec2 HouseBatch::point(const Row& r, uint32_t k) const {
  const float* p = rows_.data() + r.points + 2 * static_cast<size_t>(k);
  return vec2(p[0], p[1]);
}

bool HouseBatch::go_on_row() {
  Row& r = *row_;
  const uint32_t n = r.count;
  const bool long_row = n >= CHUNK;
  if (r.placed < n) {
    // The roof vertices and the outline, and the winding that turns the wall normals outward.
    for (; r.placed < n; ++r.placed) {
      if (time_to_look()) return false;
      ++work_;
      const vec2 p = point(r, r.placed), q = point(r, (r.placed + 1) % n);
      r.outline.push_back(p);
      positions.push_back(vec3(p.x, r.roof, p.y));
      normals.push_back(UP);
      uv.push_back(p);
      uv2.push_back(vec2(ROOF_TAG + r.seed, r.seed));
      r.winding += (static_cast<double>(q.x) - p.x) * (static_cast<double>(q.y) + p.y);
    }
    r.turn = r.winding > 0.0 ? -1.0f : 1.0f;
    if (flight_) {
      if (collect_) outlines.push_back(r.outline);
      if (roofs_) roofs_(r.outline, r.first, r.roof, r.seed, positions, normals, uv, uv2, indices, rows_[r.points - 1]);
    }
    // The flat roof of the street form (and of an aerial row without a roof builder) is cut in steps.
    if ((!flight_ || !roofs_) && n >= 3) r.cut.emplace(r.outline);
    if (step_ends(long_row)) return false;
  }
  if (r.cut && !r.cut->finished()) {
    if (!r.cut->advance(deadline_)) return false;  // the cut keeps its own count of work between looks
    if (step_ends(long_row)) return false;
  }
  if (r.cut) {
    // Roof triangles, wound so that each face turns up.
    const std::vector<int32_t>& tris = r.cut->triangles();
    for (; r.roofed + 2 < tris.size(); r.roofed += 3) {
      if (time_to_look()) return false;
      ++work_;
      flat_roof(r.first, r.outline, std::span<const int32_t>(tris).subspan(r.roofed, 3));
    }
    r.cut.reset();
    if (step_ends(long_row)) return false;
  }
  // Walls.
  const std::vector<vec2>& outline = r.outline;
  const float w = r.turn;
  const float rise = std::max(0.0f, r.roof - r.floor);
  for (; r.wall < n; ++r.wall) {
    if (time_to_look()) return false;
    ++work_;
    const uint32_t j = r.wall;
    const vec2 a = outline[static_cast<size_t>(engine::mod_pos(static_cast<int64_t>(j) - 1, n))];
    const vec2 b = outline[j];
    const vec2 e = b - a;
    const float length2 = e.x * e.x + e.y * e.y;
    if (!(length2 >= MIN_EDGE2)) continue;
    const float length = std::sqrt(length2);
    const vec3 normal = vec3(e.y, 0.0f, -e.x) * (w / length);
    const auto k = static_cast<uint32_t>(positions.size());
    const vec2 ends[2] = {a, b};
    for (int c = 0; c < 4; ++c) {
      const vec2 p = ends[c / 2];
      const float y = (c % 2 == 0) ? r.base : r.roof;
      positions.push_back(vec3(p.x, y, p.y));
      normals.push_back(normal);
      if (flight_) {
        uv.push_back(vec2((c / 2 == 0 ? -0.5f : 0.5f) * length, r.roof - y));
        uv2.push_back(vec2(r.seed, length / 2.0f));
      } else {
        uv.push_back(vec2(c / 2 == 0 ? 0.0f : PANEL * std::round(length / PANEL), y - r.floor));
        uv2.push_back(vec2(r.seed, 1.0f + rise));
      }
    }
    indices.insert(indices.end(), {k, k + 1, k + 2, k + 2, k + 1, k + 3});
  }
  row_.reset();
  return true;
}

void HouseBatch::flat_roof(uint32_t first, const std::vector<vec2>& outline, std::span<const int32_t> tri) {
  uint32_t i0 = static_cast<uint32_t>(tri[0]), i1 = static_cast<uint32_t>(tri[1]), i2 = static_cast<uint32_t>(tri[2]);
  if (i0 >= outline.size() || i1 >= outline.size() || i2 >= outline.size()) return;
  // Wound so that the face turns up: y of (b - a) x (c - a) at least 0.
  const vec2 a = outline[i0], b = outline[i1], c = outline[i2];
  const double up = (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x) -
                    (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y);
  if (up < 0.0) std::swap(i1, i2);
  indices.insert(indices.end(), {first + i0, first + i1, first + i2});
}

}  // namespace city
