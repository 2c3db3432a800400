/*
 * Groups triangles or instances by their cell in an x-z grid, so that neighbours lie together in
 * `order`, and returns a range with a bounding box for each group that is not empty. Both entry
 * points take the same path: check the input, lay a grid over its extent, give each item a cell,
 * sort by cell, then walk the cells. Instances are further split by size within a cell. An empty
 * result means the input was unusable or not worth splitting, and `order` is then untouched.
 */
#include "engine/render/clusters.h"

#include "engine/scene/multi_mesh_instance.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace engine {

namespace {

// A grid of square cells over the x-z extent of `box`, coarser when it would hold too many. The
// cell counts are worked out in double and the cell doubled until they fit, so no extent (one stray
// vertex kilometres away, a float near its limit) overflows them or makes a cast undefined.
struct Grid {
  vec3 low{0.0f};
  float cell = Clusters::CELL;
  size_t nx = 1, nz = 1;

  // Callers pass worth_it() first, so the extents are finite here. With a cell of 10, an extent of
  // 95 needs ceil(9.5) = 10 cells; a flat extent still gets one.
  explicit Grid(const AABB& box) : low(box.position) {
    const auto across = [&](float size) { return std::max(1.0, std::ceil(static_cast<double>(size) / cell)); };
    while (across(box.size.x) * across(box.size.z) > static_cast<double>(Clusters::MAX_CELLS)) cell *= 2.0f;
    nx = static_cast<size_t>(across(box.size.x));
    nz = static_cast<size_t>(across(box.size.z));
  }
  size_t cells() const { return nx * nz; }
  // Cells are numbered row by row along x: with nx 10, z cell 2 and x cell 3 make 23. A point on
  // the far edge is clamped into the last cell: over an extent of 100 with cell 10, x = 100 gives
  // 10, which becomes 9.
  size_t of(float x, float z) const {
    const auto axis = [this](float v, float from, size_t n) {
      const double f = std::floor((static_cast<double>(v) - from) / cell);
      if (!(f > 0.0)) return size_t(0);  // below the grid, or not a number
      return f < static_cast<double>(n - 1) ? static_cast<size_t>(f) : n - 1;
    };
    return axis(z, low.z, nz) * nx + axis(x, low.x, nx);
  }
};

bool worth_it(const AABB& box, size_t items, size_t least) {
  if (items < least || !finite(box.position) || !finite(box.size)) return false;
  // Something to gain only when the pieces spread over more than one cell.
  return std::max(box.size.x, box.size.z) > Clusters::CELL;
}

// Stable counting sort of `n` items into their cells: the position of each item in the new order.
std::vector<uint32_t> sort_by_cell(const std::vector<uint32_t>& cell_of, size_t cells, std::vector<uint32_t>& starts) {
  // One entry more than there are cells, so cell c always spans starts[c] to starts[c + 1], the
  // last cell included.
  starts.assign(cells + 1, 0);
  for (uint32_t c : cell_of) ++starts[c + 1];
  for (size_t c = 0; c < cells; ++c) starts[c + 1] += starts[c];
  std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
  std::vector<uint32_t> slot(cell_of.size());
  // For cells {1, 0, 1}, starts is {0, 1, 3} and the slots come out as {1, 0, 2}: items of the
  // same cell keep their order.
  for (size_t i = 0; i < cell_of.size(); ++i) slot[i] = next[cell_of[i]]++;
  return slot;
}

}  // namespace

std::vector<Cluster> Clusters::of_triangles(const std::vector<vec3>& positions, const std::vector<uint32_t>& indices,
                                            std::vector<uint32_t>& order) {
  const size_t corners = indices.empty() ? positions.size() : indices.size();
  const size_t triangles = corners / 3;
  auto corner = [&](size_t k) { return indices.empty() ? static_cast<uint32_t>(k) : indices[k]; };
  // Every corner is checked before any position is read through it. One or two corners left over
  // after the last whole triangle are ignored.
  for (size_t k = 0; k < triangles * 3; ++k) {
    if (corner(k) >= positions.size()) return {};
  }
  const AABB box = AABB::from_points(positions);
  if (!worth_it(box, triangles, MIN_TRIANGLES)) return {};
  const Grid grid(box);
  std::vector<uint32_t> cell_of(triangles);
  for (size_t t = 0; t < triangles; ++t) {
    // The centroid picks the cell, so a triangle is never split or listed twice, though it may
    // reach beyond its cell.
    const vec3 c = (positions[corner(3 * t)] + positions[corner(3 * t + 1)] + positions[corner(3 * t + 2)]) / 3.0f;
    cell_of[t] = static_cast<uint32_t>(grid.of(c.x, c.z));
  }
  std::vector<uint32_t> starts;
  const std::vector<uint32_t> slot = sort_by_cell(cell_of, grid.cells(), starts);
  order.assign(triangles * 3, 0);
  for (size_t t = 0; t < triangles; ++t) {
    // The three corners stay in sequence, which preserves the triangle's winding.
    for (size_t k = 0; k < 3; ++k) order[3 * slot[t] + k] = corner(3 * t + k);
  }
  std::vector<Cluster> clusters;
  for (size_t c = 0; c < grid.cells(); ++c) {
    if (starts[c + 1] == starts[c]) continue;
    Cluster cl;
    cl.first = 3 * starts[c];
    cl.count = 3 * (starts[c + 1] - starts[c]);
    // Bounds come from the vertices themselves, not the cell, so they cover triangles that stick
    // out of it.
    vec3 lo = positions[order[cl.first]], hi = lo;
    for (uint32_t k = cl.first; k < cl.first + cl.count; ++k) {
      lo = glm::min(lo, positions[order[k]]);
      hi = glm::max(hi, positions[order[k]]);
    }
    cl.bounds = {lo, hi - lo};
    clusters.push_back(cl);
  }
  return clusters;
}

std::vector<Cluster> Clusters::of_instances(const float* records, size_t count, size_t stride, const AABB& mesh_bounds,
                                            std::vector<float>& order) {
  if (records == nullptr || stride < MultiMeshInstance::TRANSFORM_FLOATS || count < MIN_INSTANCES) return {};
  auto origin = [&](size_t i) {
    const float* r = records + i * stride;
    // The translation sits in the fourth column of a transform stored as three rows of four
    // floats.
    return vec3(r[3], r[7], r[11]);
  };
  std::vector<vec3> origins(count);
  for (size_t i = 0; i < count; ++i) origins[i] = origin(i);
  const AABB spread = AABB::from_points(origins);
  if (!worth_it(spread, count, MIN_INSTANCES)) return {};
  const Grid grid(spread);
  // Cells of the grid, each split by the size classes of its instances.
  constexpr size_t CLASSES = std::size(SIZE_CLASSES) + 1;
  // The middle of the three extents: a box of 1 x 8 x 2 rates as 2, so one long side alone does
  // not make an instance large.
  const auto middle = [](const AABB& b) {
    float e[3] = {b.size.x, b.size.y, b.size.z};
    std::sort(e, e + 3);
    return e[1];
  };
  std::vector<uint32_t> cell_of(count);
  for (size_t i = 0; i < count; ++i) {
    const float size = middle(record_bounds(records + i * stride, mesh_bounds));
    // Counts the limits not above the size, so a size equal to a limit falls in the class after
    // it. The limits must be ascending.
    const auto size_class = static_cast<size_t>(
        std::upper_bound(std::begin(SIZE_CLASSES), std::end(SIZE_CLASSES), size) - std::begin(SIZE_CLASSES));
    // The size classes of a cell are numbered side by side: with 3 classes, cell 2 and class 1
    // give 7.
    cell_of[i] = static_cast<uint32_t>(grid.of(origins[i].x, origins[i].z) * CLASSES + size_class);
  }
  std::vector<uint32_t> starts;
  const std::vector<uint32_t> slot = sort_by_cell(cell_of, grid.cells() * CLASSES, starts);
  order.assign(count * stride, 0.0f);
  // Whole records move, so any floats after the transform stay with their instance.
  for (size_t i = 0; i < count; ++i) std::copy_n(records + i * stride, stride, order.data() + slot[i] * stride);
  std::vector<Cluster> clusters;
  for (size_t c = 0; c < grid.cells() * CLASSES; ++c) {
    if (starts[c + 1] == starts[c]) continue;
    Cluster cl;
    // Counted in instances here, whereas of_triangles() counts in indices.
    cl.first = starts[c];
    cl.count = starts[c + 1] - starts[c];
    cl.bounds = record_bounds(order.data() + cl.first * stride, mesh_bounds);
    cl.largest = middle(cl.bounds);
    for (uint32_t i = cl.first + 1; i < cl.first + cl.count; ++i) {
      const AABB own = record_bounds(order.data() + i * stride, mesh_bounds);
      cl.bounds = cl.bounds.merged(own);
      cl.largest = std::max(cl.largest, middle(own));
    }
    clusters.push_back(cl);
  }
  return clusters;
}

}  // namespace engine
