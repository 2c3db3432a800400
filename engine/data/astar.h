// A* over a graph of 2D points with integer ids (the street graph: node i has id i). The caller may
// give the cost of a link and the estimate to the goal; by default both are straight distances.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class AStar2D {
 public:
  using Cost = std::function<double(int64_t from, int64_t to)>;

  // Ids are 0 .. 2^31 - 1; adding an existing id moves the point and keeps its links.
  bool add_point(int64_t id, const vec2& position);
  bool has_point(int64_t id) const;
  vec2 position(int64_t id) const;
  void reserve(size_t count);
  size_t point_count() const { return count_; }
  // A link both ways unless `bidirectional` is false; false when either point is missing or a == b.
  bool connect(int64_t a, int64_t b, bool bidirectional = true);
  bool are_connected(int64_t a, int64_t b) const;  // a -> b
  size_t link_count(int64_t id) const;
  void clear();

  // Ids from `from` to `to` inclusive; empty when either is missing or `to` cannot be reached.
  // Costs must not be negative; a negative or NaN cost makes that link unusable.
  std::vector<int64_t> find_path(int64_t from, int64_t to, const Cost& cost = nullptr,
                                 const Cost& estimate = nullptr) const;
  std::vector<vec2> find_point_path(int64_t from, int64_t to, const Cost& cost = nullptr,
                                    const Cost& estimate = nullptr) const;

 private:
  static constexpr int64_t MAX_ID = INT32_MAX;
  struct Point {
    vec2 position{0.0f};
    bool present = false;
    std::vector<int32_t> links;
  };
  std::vector<Point> points_;
  size_t count_ = 0;
};

}  // namespace engine
