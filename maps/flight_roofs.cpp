/*
 * Gives one footprint's roof vertices their box coordinates and tag, then fills the roof with
 * triangles. The longest edge sets the box's axes; the box's half sizes and tests on the four
 * corners choose flat or hipped, and the choice is in the tag before any triangle is made. A flat
 * roof is triangulated from the outline, while a hipped one adds two ridge points and six fixed
 * triangles. Nothing is kept between calls.
 */
#include "maps/flight_roofs.h"

#include "engine/data/geometry.h"

#include <algorithm>
#include <cmath>

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

struct Point {
  double x = 0.0, z = 0.0;
};
Point operator-(Point a, Point b) { return {a.x - b.x, a.z - b.z}; }
double dot(Point a, Point b) { return a.x * b.x + a.z * b.z; }

// Halves away from zero, as the tag's rounding wants.
double round_half_away(double v) { return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

}  // namespace

bool flight_roofs::ridge_wanted(vec2 half, float seed, float profile) {
  if (profile > 0.0f) return profile >= 2.0f;
  return seed > 0.52f && half.x > 1.16f * half.y;
}

void flight_roofs::append(const std::vector<vec2>& outline, int first, float height, float seed,
                          std::vector<vec3>& positions, std::vector<vec3>& normals, std::vector<vec2>& uv,
                          std::vector<vec2>& uv2, std::vector<uint32_t>& triangles, float profile) {
  const size_t n = outline.size();
  const size_t size = positions.size();
  // The roof vertices must all stand in all four arrays.
  if (n == 0 || first < 0 || static_cast<size_t>(first) + n > size || normals.size() != size || uv.size() != size ||
      uv2.size() != size) {
    return;
  }
  const auto at = [&](size_t k) { return Point{outline[k % n].x, outline[k % n].y}; };
  const auto base = static_cast<uint32_t>(first);

  // The longest edge (the first of equals) sets the box's axes.
  size_t lead = 0;
  double longest = -1.0;
  for (size_t i = 0; i < n; ++i) {
    const Point e = at(i + 1) - at(i);
    const double length = std::sqrt(dot(e, e));
    if (length > longest) {
      longest = length;
      lead = i;
    }
  }
  const Point a = at(lead), b = at(lead + 1);
  Point axis{0.0, 0.0};
  // When all points coincide the axis stays zero, so every box coordinate becomes 0 and nothing is
  // divided by zero.
  if (longest > 0.0 && std::isfinite(longest)) axis = {(b.x - a.x) / longest, (b.z - a.z) / longest};
  const Point side{axis.z, -axis.x};

  // Each point's place in the box, and the box.
  std::vector<Point> local(n);
  // Starting from 0 is right because corner a is the origin of the box coordinates and so lies in
  // the box itself.
  Point low{0.0, 0.0}, high{0.0, 0.0};
  for (size_t k = 0; k < n; ++k) {
    const Point d = at(k) - a;
    local[k] = {dot(d, axis), dot(d, side)};
    low = {std::min(low.x, local[k].x), std::min(low.z, local[k].z)};
    high = {std::max(high.x, local[k].x), std::max(high.z, local[k].z)};
  }
  const Point half{(high.x - low.x) / 2.0, (high.z - low.z) / 2.0};
  const Point mid{(low.x + high.x) / 2.0, (low.z + high.z) / 2.0};

  bool hipped = false;
  if (n == 4 && ridge_wanted(vec2(static_cast<float>(half.x), static_cast<float>(half.z)), seed, profile) &&
      half.z > 2.0 && half.z < 16.0 && half.x > 0.85 * half.z) {
    // A near-rectangle whose two short sides run the same way.
    const Point c = at(lead + 2), d = at(lead + 3);
    // The short sides may lean less than 1.6 m along the axis and the far side less than 1.4 m
    // across it. The dot product of the short sides rejects an outline that crosses itself.
    hipped = std::fabs(dot(a - d, axis)) < 1.6 && std::fabs(dot(b - c, axis)) < 1.6 && dot(c - b, d - a) > 0.0 &&
             std::fabs(dot(c - d, side)) < 1.4;
  }
  // With half sizes 6 and 4 and seed 0.6, a hipped roof gets (1038, 16.5994). The factor 0.999
  // keeps a seed of 1 from carrying into the whole part.
  const vec2 tag(static_cast<float>(TAG + half.x + (hipped ? HIPPED : 0.0)),
                 static_cast<float>(round_half_away(4.0 * half.z) + 0.999 * static_cast<double>(seed)));
  for (size_t k = 0; k < n; ++k) {
    uv[base + k] = vec2(static_cast<float>(local[k].x - mid.x), static_cast<float>(local[k].z - mid.z));
    uv2[base + k] = tag;
  }
  if (n < 3) return;

  if (!hipped) {
    for (const int32_t i : engine::triangulate_polygon(outline)) triangles.push_back(base + static_cast<uint32_t>(i));
    return;
  }
  // Two ridge points on the box's centre line, each 0.82 half widths short of its end.
  const auto ridge = static_cast<uint32_t>(size);
  const double rise = std::min(static_cast<double>(RIDGE_CAP), RIDGE_RISE * half.z);
  for (const double sx : {-1.0, 1.0}) {
    // For half sizes 6 and 4 the ridge ends lie 2.72 m either side of the middle, 1.64 m up. The
    // test half.x > 0.85 * half.z is stricter than HIP_RUN needs, so the two ends cannot meet or
    // cross.
    const double along = sx * (half.x - HIP_RUN * half.z);
    const double t = along + mid.x;
    positions.push_back(vec3(static_cast<float>(a.x + axis.x * t + side.x * mid.z), static_cast<float>(height + rise),
                             static_cast<float>(a.z + axis.z * t + side.z * mid.z)));
    normals.push_back(vec3(0.0f, 1.0f, 0.0f));
    uv.push_back(vec2(static_cast<float>(along), 0.0f));
    uv2.push_back(tag);
  }
  const auto p = [&](size_t k) { return base + static_cast<uint32_t>((lead + k) % 4); };
  const uint32_t e = ridge, f = ridge + 1;
  // Each long side takes two triangles and each short end one: e stands towards corners 0 and 3, f
  // towards 1 and 2.
  triangles.insert(triangles.end(), {p(0), p(1), f, p(0), f, e, p(1), p(2), f, p(2), p(3), e, p(2), e, f, p(3), p(0), e});
}

}  // namespace city
