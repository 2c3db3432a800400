/*
 * Keeps points in a vector indexed by id, each with a list of its outgoing links, and searches
 * that graph for cheap paths. Every id below the highest one added has a slot, so `present` tells
 * points from gaps and lookups go through has_point before they index. find_path holds its working
 * arrays in locals and leaves the graph as it was; find_point_path maps its answer to positions.
 */
#include "engine/data/astar.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace engine {

bool AStar2D::add_point(int64_t id, const vec2& position) {
  if (id < 0 || id > MAX_ID) return false;
  const auto i = static_cast<size_t>(id);
  // Memory follows the highest id, not the number of points: id 1000 in an empty graph makes 1001
  // slots, 1000 of them absent.
  if (i >= points_.size()) points_.resize(i + 1);
  if (!points_[i].present) ++count_;
  points_[i].present = true;
  points_[i].position = position;
  return true;
}

bool AStar2D::has_point(int64_t id) const {
  return id >= 0 && static_cast<uint64_t>(id) < points_.size() && points_[static_cast<size_t>(id)].present;
}

vec2 AStar2D::position(int64_t id) const {
  return has_point(id) ? points_[static_cast<size_t>(id)].position : vec2(0.0f);
}

void AStar2D::reserve(size_t count) { points_.reserve(count); }

bool AStar2D::connect(int64_t a, int64_t b, bool bidirectional) {
  if (!has_point(a) || !has_point(b) || a == b) return false;
  auto link = [this](int64_t from, int64_t to) {
    auto& links = points_[static_cast<size_t>(from)].links;
    if (std::find(links.begin(), links.end(), static_cast<int32_t>(to)) == links.end()) {
      links.push_back(static_cast<int32_t>(to));
    }
  };
  link(a, b);
  if (bidirectional) link(b, a);
  return true;
}

bool AStar2D::are_connected(int64_t a, int64_t b) const {
  if (!has_point(a) || !has_point(b)) return false;
  const auto& links = points_[static_cast<size_t>(a)].links;
  return std::find(links.begin(), links.end(), static_cast<int32_t>(b)) != links.end();
}

size_t AStar2D::link_count(int64_t id) const {
  return has_point(id) ? points_[static_cast<size_t>(id)].links.size() : 0;
}

void AStar2D::clear() {
  points_.clear();
  count_ = 0;
}

std::vector<int64_t> AStar2D::find_path(int64_t from, int64_t to, const Cost& cost, const Cost& estimate) const {
  if (!has_point(from) || !has_point(to)) return {};
  if (from == to) return {from};
  auto dist = [this](int64_t a, int64_t b) {
    return double(glm::length(points_[static_cast<size_t>(a)].position - points_[static_cast<size_t>(b)].position));
  };
  const size_t n = points_.size();
  std::vector<double> g(n, INFINITY);
  std::vector<int32_t> came(n, -1);
  std::vector<bool> closed(n, false);
  using Entry = std::pair<double, int32_t>;  // (f, id); ties on f go to the lower id
  // Entries are not updated in place. A point reached more cheaply is pushed again, and its older
  // entries are skipped when they surface with the point already closed.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  g[static_cast<size_t>(from)] = 0;
  open.push({0.0, static_cast<int32_t>(from)});
  while (!open.empty()) {
    const int32_t u = open.top().second;
    open.pop();
    const auto ui = static_cast<size_t>(u);
    if (closed[ui]) continue;
    closed[ui] = true;
    if (u == to) break;
    for (int32_t v : points_[ui].links) {
      const auto vi = static_cast<size_t>(v);
      // Closed points are not reopened, so the path is sure to be the cheapest only while the
      // estimate drops by no more than a link's cost along that link. Costs below straight
      // distance therefore need a matching estimate.
      if (closed[vi]) continue;
      const double c = cost ? cost(u, v) : dist(u, v);
      if (!(c >= 0)) continue;  // negative or NaN
      const double ng = g[ui] + c;
      if (ng < g[vi]) {
        g[vi] = ng;
        came[vi] = u;
        double h = estimate ? estimate(v, to) : dist(v, to);
        if (!(h >= 0)) h = 0;
        open.push({ng + h, v});
      }
    }
  }
  if (!closed[static_cast<size_t>(to)]) return {};
  std::vector<int64_t> path;
  // `from` closes before a link is examined, so its entry stays -1 and ends the walk back.
  for (int64_t at = to; at != -1; at = came[static_cast<size_t>(at)]) path.push_back(at);
  std::reverse(path.begin(), path.end());
  return path;
}

std::vector<vec2> AStar2D::find_point_path(int64_t from, int64_t to, const Cost& cost, const Cost& estimate) const {
  std::vector<vec2> out;
  for (int64_t id : find_path(from, to, cost, estimate)) out.push_back(position(id));
  return out;
}

}  // namespace engine
