// Spatial pieces of a large surface or instance batch, so that a view or a shadow cascade draws
// only the pieces whose bounds it sees. A quarter's ground, its houses or its thousands of facade
// boxes lie in one mesh or batch 400 m across; every shadow cascade and the camera see a part of it.
//
// The renderer orders a large surface's triangles (or a large batch's instances) by square cells of
// CELL metres in x and z of the mesh's own frame, keeping their order within a cell, and keeps one
// cluster per non-empty cell: where its run starts in the new order, how long it is and its
// bounds. Neighbouring cells along x follow each other, so a view that sees several of them draws
// them as one run. Plain CPU work, done once when the renderer uploads the surface or batch.
#pragma once

#include "engine/scene/aabb.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct Cluster {
  uint32_t first = 0;  // first index (surfaces) or instance (batches) of the run
  uint32_t count = 0;  // indices or instances in it
  AABB bounds;         // local
  // A batch's: the middle extent of its largest instance's bounds (local), so that a shadow
  // cascade can leave out a cluster of casters all too small for its texels; a surface's: none.
  float largest = 3.4e38f;
};

struct Clusters {
  static constexpr float CELL = 48.0f;           // metres
  static constexpr size_t MIN_TRIANGLES = 4096;  // smaller surfaces are drawn whole
  static constexpr size_t MIN_INSTANCES = 512;
  static constexpr size_t MAX_CELLS = 4096;      // a coarser grid beyond this

  // Clusters of a triangle surface (`indices` empty: a plain triangle list); `order` receives the
  // index list in cluster order. Empty (and `order` untouched) when the surface is too small or
  // too compact to gain, or an index is out of range.
  static std::vector<Cluster> of_triangles(const std::vector<vec3>& positions, const std::vector<uint32_t>& indices,
                                           std::vector<uint32_t>& order);
  // Clusters of `count` instance records of `stride` floats (a row-major 3x4 transform first) of
  // a mesh whose bounds are `mesh_bounds`; `order` receives the records in cluster order. Within a
  // cell the instances are kept apart by size (SIZE_CLASSES, by the middle extent of their bounds),
  // so that the small ones of a cell form clusters of their own.
  static constexpr float SIZE_CLASSES[] = {0.125f, 0.25f, 0.5f, 1.0f};
  static std::vector<Cluster> of_instances(const float* records, size_t count, size_t stride, const AABB& mesh_bounds,
                                           std::vector<float>& order);

  // Calls draw(first, count) for each run of consecutive clusters that `visible(cluster)` accepts.
  template <class Visible, class Draw>
  static void runs(const std::vector<Cluster>& clusters, Visible&& visible, Draw&& draw) {
    uint32_t first = 0, count = 0;
    for (const Cluster& c : clusters) {
      if (!visible(c)) {
        if (count > 0) draw(first, count);
        count = 0;
        continue;
      }
      if (count == 0) first = c.first;
      count += c.count;
    }
    if (count > 0) draw(first, count);
  }
};

}  // namespace engine
