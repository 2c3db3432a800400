#include "core/house_mesher.h"

#include <algorithm>
#include <cmath>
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

}  // namespace

HouseBatch::HouseBatch(std::vector<float> rows, bool flight, bool collect, RoofBuilder roofs)
    : rows_(std::move(rows)), flight_(flight), collect_(collect), roofs_(std::move(roofs)) {}

float HouseBatch::outline_seed(float x0, float z0) {
  return static_cast<float>(
      engine::frac(static_cast<double>(SEED_X) * x0 + static_cast<double>(SEED_Z) * z0));
}

bool HouseBatch::advance(int64_t deadline_usec) {
  for (;;) {
    if (row_) {
      if (row_->cut && !row_->cut->advance(deadline_usec)) return false;
      if (!end_row(deadline_usec)) return false;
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
    next_ += length;
    // A row with a broken height or point is skipped whole; its length is known.
    if (!all_finite(row + 1, length - 1)) continue;
    std::vector<vec2> outline(n);
    for (uint32_t k = 0; k < n; ++k) outline[k] = vec2(row[HEADER + 2 * k], row[HEADER + 2 * k + 1]);
    begin_row(row[1], row[2], row[3], std::move(outline));
  }
}

void HouseBatch::begin_row(float base, float roof, float f, std::vector<vec2> outline) {
  Row& r = row_.emplace();
  r.base = base;
  r.roof = roof;
  // The facade zero of a street wall; at or below 0 the floor is the wall foot.
  r.floor = (!flight_ && f > 0.0f) ? f : base;
  r.seed = (flight_ && f > 0.0f) ? static_cast<float>(engine::frac(f)) : outline_seed(outline[0].x, outline[0].y);
  r.first = static_cast<uint32_t>(positions.size());
  for (const vec2& p : outline) {
    positions.push_back(vec3(p.x, roof, p.y));
    normals.push_back(UP);
    uv.push_back(p);
    uv2.push_back(vec2(ROOF_TAG + r.seed, r.seed));
  }
  if (flight_) {
    if (collect_) outlines.push_back(outline);
    if (roofs_) roofs_(outline, r.first, roof, r.seed, positions, normals, uv, uv2, indices, f);
  }
  // The flat roof of the street form (and of an aerial row without a roof builder) is cut in steps.
  if ((!flight_ || !roofs_) && outline.size() >= 3) r.cut.emplace(outline);
  r.outline = std::move(outline);
}

bool HouseBatch::end_row(int64_t deadline_usec) {
  Row& r = *row_;
  const std::vector<vec2>& outline = r.outline;
  const auto n = static_cast<uint32_t>(outline.size());
  if (!r.roofed) {
    if (r.cut) flat_roof(r.first, outline, r.cut->triangles());
    r.cut.reset();
    r.roofed = true;
    // Walls: w turns the edge normal outward whichever way the outline winds.
    double turn = 0.0;
    for (uint32_t k = 0; k < n; ++k) {
      const vec2 p = outline[k], q = outline[(k + 1) % n];
      turn += (static_cast<double>(q.x) - p.x) * (static_cast<double>(q.y) + p.y);
    }
    r.turn = turn > 0.0 ? -1.0f : 1.0f;
  }
  const float w = r.turn;
  const float rise = std::max(0.0f, r.roof - r.floor);
  for (; r.wall < n; ++r.wall) {
    const uint32_t j = r.wall;
    if (deadline_usec != 0 && j > 0 && j % WALL_CHUNK == 0 && engine::ticks_usec() >= deadline_usec) return false;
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

void HouseBatch::flat_roof(uint32_t first, const std::vector<vec2>& outline, const std::vector<int32_t>& tris) {
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    uint32_t i0 = static_cast<uint32_t>(tris[t]), i1 = static_cast<uint32_t>(tris[t + 1]),
             i2 = static_cast<uint32_t>(tris[t + 2]);
    if (i0 >= outline.size() || i1 >= outline.size() || i2 >= outline.size()) continue;
    // Wound so that the face turns up: y of (b - a) x (c - a) at least 0.
    const vec2 a = outline[i0], b = outline[i1], c = outline[i2];
    const double up = (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x) -
                      (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y);
    if (up < 0.0) std::swap(i1, i2);
    indices.insert(indices.end(), {first + i0, first + i1, first + i2});
  }
}

}  // namespace city
