// Plane geometry on (x, z) or (x, y) points: polygon winding, containment, closest points and
// ear-clipping triangulation.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// Twice the signed area: positive for counter-clockwise in a y-up frame (x right, y up).
double signed_area2(std::span<const vec2> polygon);
// True when the polygon turns clockwise in a y-up frame (a zero-area polygon is not clockwise).
bool is_polygon_clockwise(std::span<const vec2> polygon);
// Even-odd rule; points on the boundary may answer either way.
bool is_point_in_polygon(const vec2& p, std::span<const vec2> polygon);
vec2 closest_point_on_segment(const vec2& p, const vec2& a, const vec2& b);
vec3 closest_point_on_segment(const vec3& p, const vec3& a, const vec3& b);
// Triangles of a simple polygon of either winding, as indices into `polygon`, three per triangle,
// each turning the same way as the polygon. Empty for fewer than 3 points, a zero-area polygon,
// or one that is not simple enough to clip.
std::vector<int32_t> triangulate_polygon(std::span<const vec2> polygon);

// The same triangulation as work that can stop and go on, for outlines long enough to stall a
// frame. A convex outline is cut as a fan without any ear search; any other is ear-clipped on a
// linked ring, each ear tested only against the vertices that are not convex, found through a grid
// over the outline. The total stays modest for long outlines, and `advance` bounds one call's share.
class PolygonTriangulator {
 public:
  // Steps of work (vertices visited, points tested) between two looks at the clock.
  static constexpr int64_t CLOCK_EVERY = 1024;

  // Takes a copy of the outline; everything else, the passes over it that set the cut up and the
  // one that checks the result included, is done by `advance`.
  explicit PolygonTriangulator(std::span<const vec2> polygon);
  // Works until done (true) or, with a deadline (engine clock, microseconds; 0 = none), until the
  // clock has reached it (false; the next call goes on). Every call makes some progress.
  bool advance(int64_t deadline_usec = 0);
  bool finished() const { return state_ == State::done; }
  // Once finished: the triangles as `triangulate_polygon` answers them.
  const std::vector<int32_t>& triangles() const { return out_; }

 private:
  // In order: twice the area, the turn put counter-clockwise, the convexity test, then a fan, or
  // the ring, its grid cells and the filing of its points before the clipping; then the check.
  enum class State { area, turn, convexity, fan, ring, cells, file, clip, check, done };
  bool area();
  bool turn();
  bool convexity();
  bool fan();
  bool ring();
  bool cells();
  bool file();
  bool clip();
  bool check();
  bool is_ear(int32_t prev, int32_t at, int32_t next);
  void emit(int32_t a, int32_t b, int32_t c);
  void remove(int32_t at);
  void finish();
  void fail();
  const vec2& point(int32_t at) const { return points_[static_cast<size_t>(at)]; }
  // Index into the caller's polygon of a point, and the point of such an index.
  int32_t source(int32_t at) const { return ccw_ ? at : static_cast<int32_t>(points_.size()) - 1 - at; }
  const vec2& source_point(int32_t i) const { return point(source(i)); }
  bool time_to_look();

  std::vector<vec2> points_;  // in counter-clockwise order once turned
  bool ccw_ = true;           // whether the caller's polygon winds counter-clockwise
  double area_ = 0;           // twice the signed area, counter-clockwise
  State state_ = State::done;
  size_t pass_ = 0;  // where the pass under way has got to
  std::vector<int32_t> out_;
  // The convexity test so far: sign flips of the edge directions' x and y.
  struct Flips {
    int count = 0, first = 0, last = 0;
    void add(double d);
    int total() const { return count + (first != 0 && last != first ? 1 : 0); }
  } flips_x_, flips_y_;
  // Ring of the points still to clip.
  std::vector<int32_t> prev_, next_;
  std::vector<uint8_t> gone_;
  int32_t at_ = 0;
  size_t left_ = 0;
  size_t misses_ = 0;
  // The points of the ring that are not convex, filed in a grid over the outline's bounds and
  // kept up to date as the ring loses points.
  vec2 low_{0.0f}, high_{0.0f};
  double cell_ = 1.0;  // side of a square cell
  int32_t columns_ = 1, rows_ = 1;
  int32_t column_of(double x) const;
  int32_t row_of(double y) const;
  std::vector<std::vector<int32_t>> cells_;
  std::vector<int32_t> slot_;  // a point's place in its cell, -1 when not filed
  size_t cell_of(const vec2& q) const;
  void refile(int32_t at);
  double total_ = 0;  // the area of the triangles checked so far
  int64_t work_ = 0;
  int64_t deadline_ = 0;
};

}  // namespace engine
