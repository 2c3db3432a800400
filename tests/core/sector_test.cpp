// Sector surfaces: the building mesher, strips, the ground grid, hull pieces, and sector decoding
// in time slices against a small archive made here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/vlad.h"
#include "engine/core/clock.h"
#include "tests/fixtures/city_archive.h"
#include "tests/fixtures/outlines.h"
#include "tests/support/ticking_clock.h"

namespace city {
namespace {

using engine::vec2;
using engine::vec3;
using fixture::house_row;
using fixture::square_house;
using fixture::strip_row;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

using TickingClock = city_test::ticking_clock;
using ClockScope = city_test::clock_scope;

const engine::SurfaceArrays& arrays(const engine::MeshRef& m) {
  return m->surfaces.at(0).arrays;
}

// y of (b - a) x (c - a) for triangle t.
float face_up(const engine::SurfaceArrays& s, size_t t) {
  const vec3 a = s.positions[s.indices[3 * t]], b = s.positions[s.indices[3 * t + 1]],
             c = s.positions[s.indices[3 * t + 2]];
  return glm::cross(b - a, c - a).y;
}

// ---- building mesher ------------------------------------------------------------------------------

TEST(HouseBatch, WallsFaceOutwardAndRoofsFaceUpForBothWindings) {
  for (bool reversed : {false, true}) {
    std::vector<std::pair<float, float>> square = {{-10, -20}, {-2, -20}, {-2, -12}, {-10, -12}};
    if (reversed) std::reverse(square.begin(), square.end());
    std::vector<float> rows;
    house_row(rows, square, 1.0f, 13.0f, 0.0f);
    HouseBatch batch(rows);
    ASSERT_TRUE(batch.advance());
    // 4 roof points + 4 walls of 4 vertices; 2 roof triangles + 8 wall triangles.
    ASSERT_EQ(batch.positions.size(), 20u);
    ASSERT_EQ(batch.indices.size(), 30u);
    const vec2 centre(-6, -16);
    for (size_t v = 4; v < batch.positions.size(); ++v) {
      const vec3 p = batch.positions[v];
      const vec2 out = vec2(p.x, p.z) - centre;
      EXPECT_GT(glm::dot(out, vec2(batch.normals[v].x, batch.normals[v].z)), 0.0f) << "reversed " << reversed;
      EXPECT_NEAR(glm::length(batch.normals[v]), 1.0f, 1e-5f);
    }
    engine::SurfaceArrays s;
    s.positions = batch.positions;
    s.indices = batch.indices;
    EXPECT_GT(face_up(s, 0), 0.0f);
    EXPECT_GT(face_up(s, 1), 0.0f);
    // Roof seed from the first point, in [0, 1), on the roof's second UV.
    const float seed = HouseBatch::outline_seed(square[0].first, square[0].second);
    EXPECT_GE(seed, 0.0f);
    EXPECT_LT(seed, 1.0f);
    EXPECT_FLOAT_EQ(batch.uv2[0].x, 8.0f + seed);
    EXPECT_FLOAT_EQ(batch.uv2[0].y, seed);
  }
}

TEST(HouseBatch, StreetWallTextureCoordinates) {
  // Edge of 10 m: u runs to 3.2 x round(10 / 3.2) = 9.6; with f = 3.5 the first 3.5 m have v < 0.
  std::vector<float> rows;
  house_row(rows, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0.0f, 12.0f, 3.5f);
  HouseBatch batch(rows);
  ASSERT_TRUE(batch.advance());
  // First wall: edge from point 3 to point 0.
  EXPECT_FLOAT_EQ(batch.uv[4].x, 0.0f);
  EXPECT_FLOAT_EQ(batch.uv[6].x, 9.6f);
  EXPECT_FLOAT_EQ(batch.uv[4].y, -3.5f);  // foot
  EXPECT_FLOAT_EQ(batch.uv[5].y, 8.5f);   // top
  EXPECT_FLOAT_EQ(batch.uv2[4].y, 1.0f + 8.5f);

  // f = 0 puts the facade zero at the base.
  std::vector<float> plain;
  house_row(plain, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 2.0f, 12.0f, 0.0f);
  HouseBatch flat(plain);
  ASSERT_TRUE(flat.advance());
  EXPECT_FLOAT_EQ(flat.uv[4].y, 0.0f);
  EXPECT_FLOAT_EQ(flat.uv2[4].y, 11.0f);
}

TEST(HouseBatch, AerialFormHandsTheOutlineToTheRoofBuilder) {
  std::vector<float> rows;
  house_row(rows, {{0, 0}, {8, 0}, {8, 6}, {0, 6}}, 0.0f, 9.0f, 2.25f);
  int calls = 0;
  float seed = -1, profile = -1;
  uint32_t first = 99;
  HouseBatch batch(
      rows, true, true,
      [&](const std::vector<vec2>& outline, uint32_t f0, float, float s, std::vector<vec3>&,
          std::vector<vec3>&, std::vector<vec2>&, std::vector<vec2>&, std::vector<uint32_t>&, float p) {
        ++calls;
        EXPECT_EQ(outline.size(), 4u);
        first = f0;
        seed = s;
        profile = p;
      });
  ASSERT_TRUE(batch.advance());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(first, 0u);
  EXPECT_FLOAT_EQ(seed, 0.25f);  // the profile's fractional part
  EXPECT_FLOAT_EQ(profile, 2.25f);
  ASSERT_EQ(batch.outlines.size(), 1u);
  // Walls only (the builder added no roof): u = -+ half the edge length, v = roof - y.
  EXPECT_EQ(batch.indices.size(), 4u * 6u);
  EXPECT_FLOAT_EQ(batch.uv[4].x, -3.0f);
  EXPECT_FLOAT_EQ(batch.uv[6].x, 3.0f);
  EXPECT_FLOAT_EQ(batch.uv[4].y, 9.0f);
  EXPECT_FLOAT_EQ(batch.uv2[4].y, 3.0f);
}

TEST(HouseBatch, BrokenRowsStopOrSkip) {
  struct Case {
    const char* name;
    std::vector<float> tail;  // after one good square house
    size_t houses;            // good houses meshed in all
  };
  std::vector<float> good;
  square_house(good, 100, 100);
  std::vector<float> second;
  square_house(second, 200, 200);
  auto with = [&](std::vector<float> t, bool again) {
    if (again) t.insert(t.end(), second.begin(), second.end());
    return t;
  };
  const std::vector<Case> cases = {
      {"fractional n stops the part", with({2.5f, 0, 1, 0, 1, 2, 3, 4, 5, 6}, true), 1},
      {"n of zero stops the part", with({0.0f, 0, 1, 0}, true), 1},
      {"NaN n stops the part", with({NaN, 0, 1, 0, 1, 2, 3, 4}, true), 1},
      {"n past the end stops the part", {5.0f, 0, 1, 0, 1, 2, 3, 4}, 1},
      {"short header", {3.0f, 0}, 1},
      {"NaN point skips only that row", with({3.0f, 0, 5, 0, 0, 0, NaN, 0, 4, 4}, true), 2},
  };
  for (const Case& c : cases) {
    std::vector<float> rows = good;
    rows.insert(rows.end(), c.tail.begin(), c.tail.end());
    HouseBatch batch(rows);
    EXPECT_TRUE(batch.advance()) << c.name;
    EXPECT_EQ(batch.positions.size(), c.houses * 20) << c.name;
  }

  // Three points, two of them the same: walls for the two real edges, no roof.
  std::vector<float> rows;
  house_row(rows, {{0, 0}, {0, 0}, {5, 5}}, 0.0f, 3.0f, 0.0f);
  HouseBatch batch(rows);
  ASSERT_TRUE(batch.advance());
  EXPECT_EQ(batch.positions.size(), 3u + 2u * 4u);
  EXPECT_EQ(batch.indices.size(), 2u * 6u);
}

TEST(HouseBatch, DeadlineIsTestedAfterEachRow) {
  std::vector<float> rows;
  for (int k = 0; k < 5; ++k) square_house(rows, 20.0f * k, 0);
  TickingClock ticking(10);
  ClockScope scope(&ticking);
  HouseBatch sliced(rows);
  int calls = 0;
  while (!sliced.advance(ticking.now_usec() + 1)) ++calls;
  EXPECT_EQ(calls, 4);  // one building per call
  HouseBatch whole(rows);
  ASSERT_TRUE(whole.advance());
  EXPECT_EQ(sliced.positions, whole.positions);
  EXPECT_EQ(sliced.indices, whole.indices);
}

TEST(HouseBatch, LongOutlineRoofSpansCallsInsideTheSlice) {
  // One house of 12,000 points, its radius alternating 50 and 45 m: one row, so only a roof cut
  // in steps keeps a call inside its slice.
  std::vector<std::pair<float, float>> star;
  for (const vec2 p : fixture::jagged_star(12000)) star.push_back({p.x, p.y});
  std::vector<float> rows;
  house_row(rows, star, 2.0f, 20.0f, 0.0f);
  square_house(rows, 0, 0);
  HouseBatch whole(rows);
  ASSERT_TRUE(whole.advance());
  // Roof triangles of both houses, then the walls of every non-zero edge.
  EXPECT_EQ(whole.indices.size(), 3u * (11998 + 2) + 6u * (12000 + 4));

  TickingClock ticking(100);
  ClockScope scope(&ticking);
  HouseBatch sliced(rows);
  int calls = 1;
  while (!sliced.advance(ticking.now_usec() + 950)) ASSERT_LT(++calls, 100000);
  EXPECT_GT(calls, 3);
  EXPECT_TRUE(sliced.finished());
  EXPECT_EQ(sliced.positions, whole.positions);
  EXPECT_EQ(sliced.indices, whole.indices);
  EXPECT_EQ(sliced.uv2, whole.uv2);

  // Past its deadline from the start, every call still moves the row on by a step.
  HouseBatch late(rows);
  calls = 1;
  while (!late.advance(1)) ASSERT_LT(++calls, 100000);
  EXPECT_EQ(late.positions, whole.positions);
  EXPECT_EQ(late.indices, whole.indices);
  EXPECT_EQ(late.normals, whole.normals);
}

// ---- strips, ground, hulls -------------------------------------------------------------------------

TEST(SectorSurfaces, StripsJoinRowPairsOnly) {
  SectorSurfaces surfaces;
  auto rows_of = [](int count, int lanes, float kind) {
    std::vector<float> rows;
    for (int r = 0; r < count; ++r) strip_row(rows, lanes, 10.0f * r, 0, 5.0f * r, kind);
    return rows;
  };
  struct Case {
    const char* name;
    std::vector<float> rows;
    int lanes;
    size_t triangles;  // 0 = no surface
  };
  const std::vector<Case> cases = {
      {"one road row (13 floats)", rows_of(1, 7, 2), 7, 0},
      {"two road rows", rows_of(2, 7, 2), 7, 12},
      {"three road rows: the odd one adds nothing", rows_of(3, 7, 2), 7, 12},
      {"four path rows", rows_of(4, 4, 0), 4, 12},
      {"road kind on a path", rows_of(2, 4, 1), 4, 0},
      {"unknown road kind", rows_of(2, 7, 4), 7, 0},
      {"partial second row",
       [&] {
         auto r = rows_of(2, 7, 1);
         r.pop_back();
         return r;
       }(),
       7, 0},
  };
  for (const Case& c : cases) {
    HullBatch hull;
    const engine::MeshRef mesh = surfaces.strips(c.rows, c.lanes, &hull);
    ASSERT_TRUE(hull.advance()) << c.name;
    if (c.triangles == 0) {
      EXPECT_EQ(mesh, nullptr) << c.name;
      EXPECT_TRUE(hull.pieces.empty()) << c.name;
      continue;
    }
    ASSERT_NE(mesh, nullptr) << c.name;
    EXPECT_EQ(arrays(mesh).triangle_count(), c.triangles) << c.name;
    ASSERT_EQ(hull.pieces.size(), 1u) << c.name;
    EXPECT_EQ(hull.pieces[0]->triangles().faces.size(), 3 * c.triangles) << c.name;
  }
  // Lane vertex j of a kind-2 row: centre + half-width vector * u_j, height h_j, UV (u_j, along), UV2 (kind,
  // 0).
  const engine::MeshRef road = surfaces.strips(rows_of(2, 7, 2), 7);
  const engine::SurfaceArrays& s = arrays(road);
  EXPECT_NEAR(s.positions[0].z, 4.0f * -1.40339f, 1e-4f);
  EXPECT_FLOAT_EQ(s.uv[8].y, 5.0f);
  EXPECT_FLOAT_EQ(s.uv2[8].x, 2.0f);
  // Longer index lists keep the shorter ones as their prefix.
  const std::vector<uint32_t> two(surfaces.strip_indices(7, 2).begin(), surfaces.strip_indices(7, 2).end());
  const std::span<const uint32_t> many = surfaces.strip_indices(7, 40);
  EXPECT_TRUE(std::equal(two.begin(), two.end(), many.begin()));
}

TEST(SectorSurfaces, GroundNeedsExactlyAllHeights) {
  SectorSurfaces surfaces;
  std::vector<float> heights(289);
  for (size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<float>(i % 7);
  const vec2 corner = vlad::corner({24, 48});
  HullBatch hull;
  const engine::MeshRef mesh = surfaces.ground(corner, heights, &hull);
  ASSERT_NE(mesh, nullptr);
  const engine::SurfaceArrays& s = arrays(mesh);
  EXPECT_EQ(s.triangle_count(), 512u);
  EXPECT_EQ(s.positions[18], vec3(corner.x + 25, heights[18], corner.y + 25));
  EXPECT_TRUE(s.uv.empty());
  ASSERT_TRUE(hull.advance());
  EXPECT_EQ(hull.pieces.size(), 1u);

  for (size_t n : {288u, 290u, 0u}) {
    HullBatch none;
    EXPECT_EQ(surfaces.ground(corner, std::vector<float>(n, 1.0f), &none), nullptr) << n;
    EXPECT_TRUE(none.advance());
    EXPECT_TRUE(none.pieces.empty());
  }
  heights[100] = NaN;
  EXPECT_EQ(surfaces.ground(corner, heights), nullptr);
}

TEST(HullBatch, PiecesOfAtMost768TrianglesWithSnappedVertices) {
  std::vector<vec3> positions = {{0.00004f, 0, 0}, {1.00006f, 0, 0}, {0, 0, 1}};
  std::vector<uint32_t> indices;
  for (int t = 0; t < 1000; ++t) indices.insert(indices.end(), {0, 1, 2});
  indices.insert(indices.end(), {0, 1, 7});  // names a missing vertex
  indices.push_back(1);                      // partial triangle
  HullBatch whole;
  whole.set_geometry(positions, indices);
  ASSERT_TRUE(whole.advance());
  ASSERT_EQ(whole.pieces.size(), 2u);
  EXPECT_EQ(whole.pieces[0]->triangles().faces.size(), 3u * 768u);
  EXPECT_EQ(whole.pieces[1]->triangles().faces.size(), 3u * 232u);
  EXPECT_TRUE(whole.pieces[0]->triangles().backface_collision);
  EXPECT_FLOAT_EQ(whole.pieces[0]->triangles().faces[0].x, 0.0f);
  EXPECT_FLOAT_EQ(whole.pieces[0]->triangles().faces[1].x, 1.0001f);

  TickingClock ticking(10);
  ClockScope scope(&ticking);
  HullBatch sliced;
  sliced.set_geometry(positions, indices);
  EXPECT_FALSE(sliced.advance(ticking.now_usec() + 1));
  EXPECT_EQ(sliced.pieces.size(), 1u);
  EXPECT_TRUE(sliced.advance(ticking.now_usec() + 1));
  ASSERT_EQ(sliced.pieces.size(), 2u);
  EXPECT_EQ(sliced.pieces[1]->triangles(), whole.pieces[1]->triangles());

  HullBatch empty;
  EXPECT_TRUE(empty.advance(1));
  EXPECT_TRUE(empty.pieces.empty());
}

TEST(HullBatch, APieceThatWouldOverrunWaitsAndEveryCallCutsOne) {
  // Three full pieces. Every look at the clock moves it 10 us, so a piece measures 10 us.
  std::vector<vec3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  std::vector<uint32_t> indices;
  for (size_t t = 0; t < 3 * HullBatch::MAX_TRIANGLES; ++t) indices.insert(indices.end(), {0, 1, 2});
  TickingClock ticking(10);
  ClockScope scope(&ticking);
  engine::StepCost cost;
  HullBatch hull;
  hull.set_geometry(positions, indices);
  // The first piece ends 20 us in: short of the deadline, which the old look after a piece let
  // through, but a second piece (the look that decides, then 10 us) would not end by it.
  engine::TimeSlice first(ticking.now_usec() + 35);
  EXPECT_FALSE(hull.advance(first, cost));
  EXPECT_EQ(hull.pieces.size(), 1u);
  EXPECT_EQ(cost.estimate(HullBatch::MAX_TRIANGLES), 10);
  // After some other step of the call, with room for one piece: that one and no more.
  engine::TimeSlice roomy(ticking.now_usec() + 20);
  roomy.progressed();
  EXPECT_FALSE(hull.advance(roomy, cost));
  EXPECT_EQ(hull.pieces.size(), 2u);
  // A call whose deadline has passed before it starts still cuts a piece, so cutting never stalls;
  // one that has done some other step first cuts none.
  engine::TimeSlice late(ticking.now_usec() - 1);
  late.progressed();
  EXPECT_FALSE(hull.advance(late, cost));
  EXPECT_EQ(hull.pieces.size(), 2u);
  engine::TimeSlice over(ticking.now_usec() - 1);
  EXPECT_TRUE(hull.advance(over, cost));
  EXPECT_EQ(hull.pieces.size(), 3u);
}

// ---- sector decoding -------------------------------------------------------------------------------

std::vector<std::vector<float>> sample_parts(int houses) {
  std::vector<std::vector<float>> parts(14);
  parts[0].assign(289, 3.0f);
  for (int k = 0; k < houses; ++k)
    square_house(parts[1], -8000.0f + 15.0f * (k % 20), -18000.0f + 15.0f * (k / 20));
  for (int r = 0; r < 4; ++r) strip_row(parts[2], 7, -8000.0f + 5 * r, -17900.0f, 5.0f * r, 1);
  for (int r = 0; r < 2; ++r) strip_row(parts[3], 4, -8000.0f + 5 * r, -17800.0f, 5.0f * r, 0);
  parts[4] = {1, 2, 3, 4, 5, 6, 7};                // two trees and a stray float
  parts[5] = {1, 1, 1, 2, 0, 2, 9, 9, 9};          // one segment and half of another
  parts[6] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};  // two entries and a stray float
  parts[12] = std::vector<float>(14, 1.0f);        // two terraces
  return parts;
}

std::string sample_archive(const std::string& dir, int houses, int cell = 0) {
  fixture::ArchiveBuilder b;
  b.put(cell, fixture::sector_block(sample_parts(houses)));
  b.put(1, fixture::sector_block(sample_parts(3)));
  fixture::write_file(dir + "/vlad.bin", b.finish());
  return dir;
}

void expect_same_packet(const town& a, const town& b) {
  ASSERT_EQ(a.meshes.size(), b.meshes.size());
  for (size_t i = 0; i < a.meshes.size(); ++i) {
    ASSERT_EQ(a.meshes[i] == nullptr, b.meshes[i] == nullptr) << "slot " << i;
    if (a.meshes[i]) {
      EXPECT_EQ(arrays(a.meshes[i]), arrays(b.meshes[i])) << "slot " << i;
    }
  }
  ASSERT_EQ(a.hulls.size(), b.hulls.size());
  for (size_t i = 0; i < a.hulls.size(); ++i) {
    ASSERT_EQ(a.hulls[i].size(), b.hulls[i].size()) << "hull " << i;
    for (size_t k = 0; k < a.hulls[i].size(); ++k) EXPECT_EQ(a.hulls[i][k]->triangles(), b.hulls[i][k]->triangles());
  }
  EXPECT_EQ(std::vector<float>(a.floats("entries").begin(), a.floats("entries").end()),
            std::vector<float>(b.floats("entries").begin(), b.floats("entries").end()));
}

TEST(ReadSector, SlicedDecodeEqualsWholeDecode) {
  const std::string dir = sample_archive(fixture::test_folder(), 400);
  vlad whole(dir);
  const std::optional<town> one = whole.read_sector(25, {0, 0}, 0);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(whole.pending_id, -1);
  ASSERT_EQ(one->meshes.size(), 4u);
  ASSERT_EQ(one->hulls.size(), 4u);
  for (int slot = 0; slot < 4; ++slot) EXPECT_NE(one->meshes[static_cast<size_t>(slot)], nullptr) << slot;
  EXPECT_GT(one->hulls[0].size(), 1u);  // 400 houses: more than 768 triangles
  EXPECT_EQ(one->forest().size(), 2u);
  EXPECT_EQ(one->entries().size(), 2u);
  EXPECT_EQ(one->floats("entries").size(), 10u);
  EXPECT_EQ(one->terraces().size(), 2u);
  EXPECT_EQ(whole.active_roads.at(25).size(), 2u);

  vlad sliced(dir);
  TickingClock ticking(100);
  ClockScope scope(&ticking);
  std::optional<town> got;
  int calls = 0;
  while (!(got = sliced.read_sector(25, {0, 0}, 950))) {
    ASSERT_EQ(sliced.pending_id, 25);
    ASSERT_LT(++calls, 100000);
  }
  EXPECT_GT(calls, 3);
  expect_same_packet(*one, *got);
}

TEST(ReadSector, LongHouseRowDecodesInSlicesAndEveryCallMovesOn) {
  // A 12,000-point house among a few small ones: its walls alone make over 30 collision pieces.
  std::vector<std::vector<float>> parts = sample_parts(3);
  std::vector<std::pair<float, float>> star;
  for (const vec2 p : fixture::jagged_star(12000)) star.push_back({p.x - 8000.0f, p.y - 18000.0f});
  house_row(parts[1], star, 2.0f, 20.0f, 0.0f);
  const std::string dir = fixture::test_folder();
  fixture::ArchiveBuilder b;
  b.put(0, fixture::sector_block(parts));
  fixture::write_file(dir + "/vlad.bin", b.finish());
  const std::optional<town> reference = vlad(dir).read_sector(25, {0, 0}, 0);
  ASSERT_TRUE(reference);
  ASSERT_GT(reference->hulls[0].size(), 30u);

  TickingClock ticking(100);
  ClockScope scope(&ticking);
  // 950 us slices, and slices already over when they begin: both get there, with the same packet.
  for (const int64_t budget : {int64_t{950}, int64_t{1}}) {
    SCOPED_TRACE(budget);
    vlad atlas(dir);
    std::optional<town> got;
    int calls = 1;
    while (!(got = atlas.read_sector(25, {0, 0}, budget))) ASSERT_LT(++calls, 100000);
    EXPECT_GT(calls, 10);
    expect_same_packet(*reference, *got);
  }
}

TEST(ReadSector, AnotherIdStartsOverAndEmptyPartsGiveNoSurface) {
  const std::string dir = fixture::test_folder();
  fixture::ArchiveBuilder b;
  b.put(0, fixture::sector_block(sample_parts(200)));
  std::vector<std::vector<float>> bare(14);
  bare[0].assign(289, 1.0f);
  b.put(1, fixture::sector_block(bare));
  fixture::write_file(dir + "/vlad.bin", b.finish());
  vlad atlas(dir);
  const std::optional<town> reference = vlad(dir).read_sector(25, {0, 0}, 0);
  ASSERT_TRUE(reference);

  TickingClock ticking(100);
  ClockScope scope(&ticking);
  EXPECT_FALSE(atlas.read_sector(25, {0, 0}, 950));
  EXPECT_FALSE(atlas.read_sector(25, {0, 0}, 950));
  // B: houses, roads and paths empty, ground only.
  std::optional<town> other;
  while (!(other = atlas.read_sector(26, {1, 0}, 950))) {
  }
  ASSERT_EQ(other->meshes.size(), 4u);
  EXPECT_EQ(other->meshes[0], nullptr);
  EXPECT_EQ(other->meshes[1], nullptr);
  EXPECT_EQ(other->meshes[2], nullptr);
  EXPECT_NE(other->meshes[3], nullptr);
  EXPECT_TRUE(other->hulls[0].empty());
  // A again, from the start.
  std::optional<town> again;
  while (!(again = atlas.read_sector(25, {0, 0}, 950))) {
  }
  expect_same_packet(*reference, *again);
}

}  // namespace
}  // namespace city
