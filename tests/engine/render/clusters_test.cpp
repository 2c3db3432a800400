// Spatial clusters of large surfaces and batches: every triangle or instance lands in exactly one
// cluster, in cell order, within the cluster's bounds; small or compact ones stay whole.
#include "engine/render/clusters.h"

#include "engine/core/math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace engine {
namespace {

// A flat grid of n x n quads of `step` metres, as indexed triangles.
void grid(int n, float step, std::vector<vec3>& positions, std::vector<uint32_t>& indices) {
  for (int z = 0; z <= n; ++z) {
    for (int x = 0; x <= n; ++x) positions.push_back(vec3(step * static_cast<float>(x), 0.01f * static_cast<float>(x), step * static_cast<float>(z)));
  }
  const auto at = [n](int x, int z) { return static_cast<uint32_t>(z * (n + 1) + x); };
  for (int z = 0; z < n; ++z) {
    for (int x = 0; x < n; ++x) {
      indices.insert(indices.end(), {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
    }
  }
}

bool inside(const AABB& box, const vec3& p) { return box.grown(1e-4f).contains(p); }

TEST(Clusters, LargeSurfacesAreCutByPlaceAndKeepEveryTriangleOnce) {
  std::vector<vec3> positions;
  std::vector<uint32_t> indices;
  grid(80, 5.0f, positions, indices);  // 400 m, 12800 triangles
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain triangle list" : "indexed");
    std::vector<vec3> corners = positions;
    std::vector<uint32_t> list = indices;
    if (plain) {
      corners.clear();
      for (uint32_t i : indices) corners.push_back(positions[i]);
      list.clear();
    }
    std::vector<uint32_t> order;
    const std::vector<Cluster> clusters = Clusters::of_triangles(corners, list, order);
    // 400 m in 48 m cells: 9 x 9.
    ASSERT_EQ(clusters.size(), 81u);
    ASSERT_EQ(order.size(), 3u * 12800u);
    uint32_t next = 0;
    std::map<std::vector<float>, int> seen;
    for (const Cluster& c : clusters) {
      EXPECT_EQ(c.first, next);  // runs follow each other
      next += c.count;
      EXPECT_LE(c.bounds.size.x, Clusters::CELL + 5.0f + 1e-3f);
      EXPECT_LE(c.bounds.size.z, Clusters::CELL + 5.0f + 1e-3f);
      for (uint32_t k = c.first; k < c.first + c.count; k += 3) {
        std::vector<float> key;
        for (uint32_t j = 0; j < 3; ++j) {
          const vec3 p = corners[order[k + j]];
          EXPECT_TRUE(inside(c.bounds, p));
          key.insert(key.end(), {p.x, p.y, p.z});
        }
        ++seen[key];
      }
    }
    EXPECT_EQ(next, order.size());
    EXPECT_EQ(seen.size(), 12800u);  // each triangle once, corners in their own order
    // Cells run along x first: the first two clusters are neighbours in x.
    EXPECT_LT(clusters[0].bounds.position.x, clusters[1].bounds.position.x);
    EXPECT_NEAR(clusters[0].bounds.position.z, clusters[1].bounds.position.z, 1e-3f);
  }

  // Too few triangles, too compact, or broken: drawn whole.
  std::vector<uint32_t> untouched{7};
  std::vector<vec3> small_p;
  std::vector<uint32_t> small_i;
  grid(10, 5.0f, small_p, small_i);
  EXPECT_TRUE(Clusters::of_triangles(small_p, small_i, untouched).empty());
  std::vector<vec3> dense_p;
  std::vector<uint32_t> dense_i;
  grid(80, 0.5f, dense_p, dense_i);  // 40 m across
  EXPECT_TRUE(Clusters::of_triangles(dense_p, dense_i, untouched).empty());
  std::vector<uint32_t> broken = indices;
  broken[5] = static_cast<uint32_t>(positions.size());
  EXPECT_TRUE(Clusters::of_triangles(positions, broken, untouched).empty());
  EXPECT_EQ(untouched, std::vector<uint32_t>{7});
}

TEST(Clusters, LargeBatchesAreOrderedByPlaceWithTheirRecordsWhole) {
  constexpr size_t STRIDE = 16;  // transform and colour
  std::vector<float> records;
  const size_t count = 1600;
  for (size_t i = 0; i < count; ++i) {
    float r[12];
    // A 2 m box under every record, half of them stretched 3 times upward.
    Transform3D t = Transform3D::translated(vec3(5.0f * static_cast<float>(i % 40), 0, 5.0f * static_cast<float>(i / 40)));
    if (i % 2 == 1) t.basis[1] *= 3.0f;
    write_transform_record(t, r);
    records.insert(records.end(), r, r + 12);
    records.insert(records.end(), {static_cast<float>(i), 0, 0, 1});
  }
  const AABB box{vec3(-1.0f), vec3(2.0f)};
  std::vector<float> order;
  const std::vector<Cluster> clusters = Clusters::of_instances(records.data(), count, STRIDE, box, order);
  ASSERT_EQ(clusters.size(), 25u);  // 195 m of origins in 48 m cells: 5 x 5
  ASSERT_EQ(order.size(), records.size());
  std::vector<bool> seen(count, false);
  uint32_t next = 0;
  for (const Cluster& c : clusters) {
    EXPECT_EQ(c.first, next);
    next += c.count;
    for (uint32_t i = c.first; i < c.first + c.count; ++i) {
      const float* r = order.data() + i * STRIDE;
      const auto id = static_cast<size_t>(r[12]);  // the colour says which record it was
      ASSERT_LT(id, count);
      EXPECT_FALSE(seen[id]);
      seen[id] = true;
      EXPECT_TRUE(std::equal(r, r + STRIDE, records.data() + id * STRIDE));
      EXPECT_TRUE(inside(c.bounds, vec3(r[3], r[7] + (id % 2 == 1 ? 3.0f : 1.0f), r[11])));
    }
  }
  EXPECT_EQ(next, count);
  EXPECT_TRUE(Clusters::of_instances(records.data(), Clusters::MIN_INSTANCES - 1, STRIDE, box, order).empty());
}

// Within a cell, instances of different sizes go to clusters of their own, each knowing its largest
// instance (the middle extent of its bounds), so that a shadow cascade can leave out the small ones.
TEST(Clusters, InstancesOfACellAreKeptApartBySize) {
  constexpr size_t STRIDE = 12;
  std::vector<float> records;
  const size_t count = 1600;
  const float sizes[] = {0.1f, 0.3f, 2.0f, 0.3f};  // metres across
  for (size_t i = 0; i < count; ++i) {
    float r[12];
    Transform3D t = Transform3D::translated(vec3(5.0f * static_cast<float>(i % 40), 0, 5.0f * static_cast<float>(i / 40)));
    t.basis = t.basis * (sizes[i % 4] * 0.5f);
    write_transform_record(t, r);
    records.insert(records.end(), r, r + 12);
  }
  const AABB box{vec3(-1.0f), vec3(2.0f)};
  std::vector<float> order;
  const std::vector<Cluster> clusters = Clusters::of_instances(records.data(), count, STRIDE, box, order);
  ASSERT_EQ(clusters.size(), 65u);  // 5 x 5 cells with three sizes each, but the last column with one
  size_t small = 0;
  for (const Cluster& c : clusters) {
    for (uint32_t i = c.first; i < c.first + c.count; ++i) {
      EXPECT_NEAR(order[i * STRIDE], c.largest * 0.5f, 1e-4f);  // every member as large as its cluster says
    }
    small += c.largest < 0.2f ? c.count : 0;
  }
  EXPECT_EQ(small, count / 4);
  // A surface's clusters are pieces of one thing: they give no size to leave them out by.
  std::vector<vec3> positions;
  std::vector<uint32_t> indices, tri_order;
  for (uint32_t i = 0; i < 6000; ++i) {
    const vec3 p(0.05f * static_cast<float>(i), 0.0f, 0.03f * static_cast<float>(i % 7));
    positions.insert(positions.end(), {p, p + vec3(0.01f, 0, 0), p + vec3(0, 0, 0.01f)});
    indices.insert(indices.end(), {3 * i, 3 * i + 1, 3 * i + 2});
  }
  const std::vector<Cluster> pieces = Clusters::of_triangles(positions, indices, tri_order);
  ASSERT_FALSE(pieces.empty());
  for (const Cluster& c : pieces) EXPECT_GT(c.largest, 1e30f);
}

// One stray point far out (a damaged file) must not overflow the grid: the cells coarsen until
// they fit, and every triangle and record still lands in one cluster.
TEST(Clusters, AStrayFarPointKeepsTheGridBounded) {
  for (const float far : {48.0f * 4294967296.0f, 3e38f, -3e38f}) {
    SCOPED_TRACE(far);
    std::vector<vec3> positions;
    std::vector<uint32_t> indices;
    grid(80, 5.0f, positions, indices);
    positions[7] = vec3(far, 0.0f, far);
    std::vector<uint32_t> order;
    const std::vector<Cluster> clusters = Clusters::of_triangles(positions, indices, order);
    ASSERT_FALSE(clusters.empty());
    EXPECT_LE(clusters.size(), Clusters::MAX_CELLS);
    uint32_t covered = 0;
    for (const Cluster& c : clusters) covered += c.count;
    EXPECT_EQ(covered, indices.size());
    EXPECT_EQ(order.size(), indices.size());

    constexpr size_t STRIDE = 12;
    std::vector<float> records;
    for (size_t i = 0; i < Clusters::MIN_INSTANCES; ++i) {
      float r[12];
      write_transform_record(Transform3D::translated(vec3(5.0f * static_cast<float>(i % 20), 0, 5.0f * static_cast<float>(i / 20))), r);
      records.insert(records.end(), r, r + 12);
    }
    records[3] = records[11] = far;  // the first record's origin
    std::vector<float> placed;
    const std::vector<Cluster> batch = Clusters::of_instances(records.data(), Clusters::MIN_INSTANCES, STRIDE,
                                                              AABB{vec3(-1.0f), vec3(2.0f)}, placed);
    ASSERT_FALSE(batch.empty());
    uint32_t instances = 0;
    for (const Cluster& c : batch) instances += c.count;
    EXPECT_EQ(instances, Clusters::MIN_INSTANCES);
    EXPECT_LE(batch.size(), Clusters::MAX_CELLS);
  }
}

TEST(Clusters, RunsJoinNeighbouringVisibleClusters) {
  std::vector<Cluster> clusters;
  for (uint32_t i = 0; i < 6; ++i) clusters.push_back({10 * i, 10, AABB{vec3(static_cast<float>(i)), vec3(1.0f)}});
  std::vector<std::pair<uint32_t, uint32_t>> drawn;
  const std::vector<bool> visible{true, true, false, true, false, true};
  Clusters::runs(
      clusters, [&](const Cluster& c) { return visible[c.first / 10]; },
      [&](uint32_t first, uint32_t count) { drawn.emplace_back(first, count); });
  EXPECT_EQ(drawn, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 20}, {30, 10}, {50, 10}}));
}

}  // namespace
}  // namespace engine
