// The roofs of the aerial houses: which footprints are hipped, the hipped roof of a 20 x 8 m box,
// the ridge's cap, the tag, and the roofs as the archive reader's house batch makes them.
#include "maps/flight_roofs.h"

#include "core/house_mesher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using city::flight_roofs;
using engine::vec2;
using engine::vec3;

// The caller's side of a roof: one vertex per outline point at the roof height, then the builder.
struct Roof {
  std::vector<vec3> positions, normals;
  std::vector<vec2> uv, uv2;
  std::vector<uint32_t> triangles;

  Roof(const std::vector<vec2>& outline, float seed, float profile, float top = 10.0f) {
    for (const vec2& p : outline) {
      positions.push_back(vec3(p.x, top, p.y));
      normals.push_back(vec3(0.0f, 1.0f, 0.0f));
      uv.push_back(p);
      uv2.push_back(vec2(0.0f));
    }
    flight_roofs::append(outline, 0, top, seed, positions, normals, uv, uv2, triangles, profile);
  }
  bool hipped() const { return positions.size() > 0 && uv2[0].x >= flight_roofs::HIPPED; }
};

std::vector<vec2> box(float length, float width, vec2 at = vec2(0.0f)) {
  return {at, at + vec2(length, 0.0f), at + vec2(length, width), at + vec2(0.0f, width)};
}

TEST(FlightRoofs, WhichFootprintsAreHipped) {
  struct Case {
    const char* what;
    std::vector<vec2> outline;
    float seed, profile;
    bool hipped;
  };
  const Case cases[] = {
      {"20 x 8 with a ridge asked for", box(20.0f, 8.0f), 0.3f, 2.3f, true},
      {"the other winding", {{0, 0}, {0, 8}, {20, 8}, {20, 0}}, 0.3f, 2.3f, true},
      {"far west and north, turned", {{-5000, -9000}, {-4986, -8986}, {-4991.66f, -8980.34f}, {-5005.66f, -8994.34f}}, 0.3f, 2.3f, true},
      {"a triangle never", {{0, 0}, {20, 0}, {10, 8}}, 0.3f, 2.3f, false},
      {"five points never", {{0, 0}, {10, -1}, {20, 0}, {20, 8}, {0, 8}}, 0.3f, 2.3f, false},
      {"half width 2 m", box(20.0f, 4.0f), 0.3f, 2.3f, false},
      {"half width 16 m", box(40.0f, 32.0f), 0.3f, 2.3f, false},
      {"profile 1.7 asks for none", box(20.0f, 8.0f), 0.7f, 1.7f, false},
      {"profile 0, seed above 0.52, long box", box(20.0f, 8.0f), 0.6f, 0.0f, true},
      {"profile 0, seed 0.52", box(20.0f, 8.0f), 0.52f, 0.0f, false},
      {"profile 0, box hardly longer than wide", box(10.0f, 9.0f), 0.9f, 0.0f, false},
      {"short sides running apart", {{0, 0}, {20, 0}, {22, 8}, {-2, 8}}, 0.3f, 2.3f, false},
  };
  for (const Case& c : cases) {
    const Roof roof(c.outline, c.seed, c.profile);
    EXPECT_EQ(roof.hipped(), c.hipped) << c.what;
    // A hipped roof adds its two ridge points and six faces; a flat one the outline's cut.
    EXPECT_EQ(roof.positions.size(), c.outline.size() + (c.hipped ? 2u : 0u)) << c.what;
    EXPECT_EQ(roof.triangles.size(), 3 * (c.hipped ? 6u : c.outline.size() - 2)) << c.what;
    for (const uint32_t i : roof.triangles) ASSERT_LT(i, roof.positions.size()) << c.what;
    for (const vec2& t : roof.uv2) EXPECT_EQ(t, roof.uv2[0]) << c.what << ": one tag for the roof";
  }
}

TEST(FlightRoofs, TheHippedRoofOfATwentyByEightBox) {
  const float seed = 0.3f;
  const Roof roof(box(20.0f, 8.0f), seed, 2.3f);
  ASSERT_TRUE(roof.hipped());
  // Tag: 8 + half length + 1024, and half width in quarter metres plus the seed.
  EXPECT_FLOAT_EQ(roof.uv2[0].x, 1042.0f);
  EXPECT_FLOAT_EQ(roof.uv2[0].y, 16.0f + 0.999f * seed);
  // The ridge: 1.64 m over the wall tops on the box's centre line, 13.44 m long.
  const vec3 e = roof.positions[4], f = roof.positions[5];
  EXPECT_NEAR(e.y, 11.64f, 1e-4f);
  EXPECT_NEAR(f.y, 11.64f, 1e-4f);
  EXPECT_NEAR(e.z, 4.0f, 1e-4f);
  EXPECT_NEAR(f.x - e.x, 13.44f, 1e-4f);
  EXPECT_NEAR(e.x, 10.0f - 6.72f, 1e-4f);
  // The box's coordinates from its middle: the corners at (+-10, +-4), the ridge ends at (+-6.72, 0).
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(std::fabs(roof.uv[k].x), 10.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(roof.uv[k].y), 4.0f, 1e-4f);
  }
  EXPECT_NEAR(roof.uv[4].x, -6.72f, 1e-4f);
  EXPECT_NEAR(roof.uv[5].x, 6.72f, 1e-4f);
  // Two slopes along the long sides, a hip at each end.
  EXPECT_EQ(roof.triangles, (std::vector<uint32_t>{0, 1, 5, 0, 5, 4, 1, 2, 5, 2, 3, 4, 2, 4, 5, 3, 0, 4}));
}

TEST(FlightRoofs, TheRidgeStopsAtFourPointTwoMetres) {
  // Half width 12 m: 0.41 x 12 = 4.92 m, capped.
  const Roof roof(box(40.0f, 24.0f), 0.3f, 2.3f);
  ASSERT_TRUE(roof.hipped());
  EXPECT_NEAR(roof.positions[4].y, 10.0f + 4.2f, 1e-4f);
  EXPECT_FLOAT_EQ(roof.uv2[0].y, 48.0f + 0.999f * 0.3f);
}

TEST(FlightRoofs, BrokenFootprintsGetNoRoof) {
  const std::vector<std::vector<vec2>> outlines = {
      {{5, 5}, {5, 5}, {5, 5}, {5, 5}},  // no edge
      {{0, 0}, {10, 0}},                 // two points
      {{0, 0}, {10, 0}, {20, 0}},        // a line
  };
  for (const auto& outline : outlines) {
    const Roof roof(outline, 0.6f, 2.5f);
    EXPECT_TRUE(roof.triangles.empty()) << outline.size();
    EXPECT_EQ(roof.positions.size(), outline.size());
  }
  // Roof vertices that are not all in the arrays: nothing is touched.
  std::vector<vec3> positions(2), normals(2);
  std::vector<vec2> uv(2), uv2(2);
  std::vector<uint32_t> triangles;
  flight_roofs::append(box(20, 8), 0, 10.0f, 0.5f, positions, normals, uv, uv2, triangles, 2.5f);
  EXPECT_EQ(positions.size(), 2u);
  EXPECT_TRUE(triangles.empty());
}

// The house batch in the aerial form hands each footprint to the roof builder with its real
// profile: a row of profile 1.7 (seed 0.7) stays flat, one of 2.4 is hipped, and the roof vertices
// carry the builder's tag while the walls keep (seed, half the edge length).
TEST(FlightRoofs, TheHouseBatchGivesTheRowsProfile) {
  for (const float profile : {1.7f, 2.4f}) {
    std::vector<float> rows{4.0f, 0.0f, 12.0f, profile};
    for (const vec2 p : box(20.0f, 8.0f, vec2(-300.0f, -700.0f))) rows.insert(rows.end(), {p.x, p.y});
    city::HouseBatch batch(rows, true, true,
                           [](const std::vector<vec2>& outline, uint32_t first, float roof, float seed,
                              std::vector<vec3>& positions, std::vector<vec3>& normals, std::vector<vec2>& uv,
                              std::vector<vec2>& uv2, std::vector<uint32_t>& indices, float row_profile) {
                             flight_roofs::append(outline, static_cast<int>(first), roof, seed, positions, normals, uv,
                                                  uv2, indices, row_profile);
                           });
    ASSERT_TRUE(batch.advance());
    const bool hipped = profile >= 2.0f;
    const float seed = profile - std::floor(profile);
    const size_t roof_vertices = hipped ? 6 : 4;
    ASSERT_EQ(batch.positions.size(), roof_vertices + 4 * 4) << profile;
    const float tag_x = 8.0f + 10.0f + (hipped ? 1024.0f : 0.0f);
    for (size_t k = 0; k < roof_vertices; ++k) {
      EXPECT_FLOAT_EQ(batch.uv2[k].x, tag_x) << profile;
      EXPECT_NEAR(batch.uv2[k].y, 16.0f + 0.999f * seed, 1e-4f) << profile;
    }
    for (size_t k = roof_vertices; k < batch.uv2.size(); ++k) EXPECT_LT(batch.uv2[k].x, 1.0f) << "a wall";
    EXPECT_EQ(batch.outlines.size(), 1u);
  }
}

}  // namespace
