/*
 * Checks the polygon helpers on small shapes with known answers, then ear clipping on simple, very
 * long, very large and degenerate outlines. A triangulation is a flat list of corner indices,
 * three to a triangle. It is judged by signed_area2: each triangle must have the outline's sign
 * and the areas must add up to the outline's. Most shapes are also run through reversed, since
 * both windings have to work. PolygonTriangulator does the same cutting in steps against a
 * deadline and must end with the same list.
 */
#include "engine/data/geometry.h"

#include <gtest/gtest.h>

#include "engine/core/clock.h"
#include "tests/fixtures/outlines.h"
#include "tests/support/ticking_clock.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Takes its argument by value, so the caller's outline keeps its order.
std::vector<vec2> reversed(std::vector<vec2> p) {
  std::reverse(p.begin(), p.end());
  return p;
}

TEST(Geometry, WindingAndContainment) {
  const std::vector<vec2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  EXPECT_FALSE(is_polygon_clockwise(square));
  EXPECT_TRUE(is_polygon_clockwise(reversed(square)));
  // This is twice the area, hence 32 for a 4 x 4 square, and positive for the winding that is not
  // clockwise.
  EXPECT_DOUBLE_EQ(signed_area2(square), 32);
  // The notch lies between x = 1 and x = 2 above y = 1, so (1.5, 2) is outside although it is well
  // within the bounding box.
  const std::vector<vec2> u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  struct Case {
    vec2 p;
    bool inside;
  };
  const Case cases[] = {{{0.5f, 2}, true}, {{1.5f, 2}, false}, {{1.5f, 0.5f}, true}, {{-1, 1}, false}, {{4, 1}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_point_in_polygon(c.p, u), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_EQ(is_point_in_polygon(c.p, reversed(u)), c.inside);
  }
  EXPECT_EQ(closest_point_on_segment(vec2(5, 3), vec2(0, 0), vec2(4, 0)), vec2(4, 0));
  EXPECT_EQ(closest_point_on_segment(vec2(2, 3), vec2(0, 0), vec2(4, 0)), vec2(2, 0));
  // Both ends are the same point, so there is no direction to project on and the answer has to be
  // that point.
  EXPECT_EQ(closest_point_on_segment(vec3(-1, 5, 0), vec3(0, 0, 0), vec3(0, 0, 0)), vec3(0));
  EXPECT_EQ(closest_point_on_segment(vec3(1, 5, -3), vec3(0, 0, -10), vec3(0, 0, 10)), vec3(0, 0, -3));
}

TEST(Geometry, EarClippingCoversThePolygonInItsOwnWinding) {
  struct Case {
    const char* name;
    std::vector<vec2> polygon;
  };
  const Case cases[] = {
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}},
      {"convex hexagon", {{2, 0}, {1, 1.7f}, {-1, 1.7f}, {-2, 0}, {-1, -1.7f}, {1, -1.7f}}},
      {"concave U", {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
      {"clockwise U", reversed({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}})},
      {"arrow", {{0, 0}, {2, 1}, {4, 0}, {2, 4}}},
      {"collinear point on an edge", {{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}},
      {"city coordinates", {{-10300, -20075}, {-9900, -20075}, {-9900, -19675}, {-10100, -19800}, {-10300, -19675}}},
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> tris = triangulate_polygon(c.polygon);
    ASSERT_EQ(tris.size() % 3, 0u) << c.name;
    ASSERT_FALSE(tris.empty()) << c.name;
    const double want = signed_area2(c.polygon);
    double total = 0;
    for (size_t i = 0; i < tris.size(); i += 3) {
      for (int k = 0; k < 3; ++k) ASSERT_LT(size_t(tris[i + k]), c.polygon.size()) << c.name;
      const vec2 t[3] = {c.polygon[size_t(tris[i])], c.polygon[size_t(tris[i + 1])], c.polygon[size_t(tris[i + 2])]};
      const double a = signed_area2(t);
      // The product is positive only if both signs agree, which serves either winding and also
      // rejects a triangle of zero area.
      EXPECT_GT(a * want, 0) << c.name << ": triangle " << i / 3 << " turns the other way";
      total += a;
      // Every triangle lies inside the polygon: its centroid does.
      EXPECT_TRUE(is_point_in_polygon((t[0] + t[1] + t[2]) / 3.0f, c.polygon)) << c.name;
    }
    // The tolerance is relative because the doubled areas run from 1 for the triangle to 270000
    // for the city outline.
    EXPECT_NEAR(total, want, std::abs(want) * 1e-6) << c.name;
  }
}

// Whether `tris` covers `polygon` exactly, each triangle turning its way.
::testing::AssertionResult covers(const std::vector<vec2>& polygon, const std::vector<int32_t>& tris) {
  const double want = signed_area2(polygon);
  double total = 0;
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    const vec2 t[3] = {polygon[size_t(tris[i])], polygon[size_t(tris[i + 1])], polygon[size_t(tris[i + 2])]};
    const double a = signed_area2(t);
    // Written as a negated test so that a NaN area fails too; a * want <= 0 would be false for NaN
    // and let it through.
    if (!(a * want > 0)) return ::testing::AssertionFailure() << "triangle " << i / 3 << " turns the other way";
    total += a;
  }
  if (std::abs(total - want) > std::abs(want) * 1e-6) return ::testing::AssertionFailure() << total << " vs " << want;
  return ::testing::AssertionSuccess();
}

TEST(Geometry, LongOutlinesAreCutInStepsThatLookAtTheClock) {
  // A long convex outline and a long jagged one, each way round.
  const std::vector<vec2> convex = city::fixture::convex_lattice(), star = city::fixture::jagged_star(12000);
  for (const std::vector<vec2>& outline : {convex, reversed(convex), star, reversed(star)}) {
    SCOPED_TRACE(outline.size());
    const std::vector<int32_t> whole = triangulate_polygon(outline);
    EXPECT_TRUE(covers(outline, whole));
    // A simple polygon of n corners cuts into n - 2 triangles, so no corner may be dropped here.
    EXPECT_EQ(whole.size(), 3 * (outline.size() - 2));
    city_test::ticking_clock ticking(100);
    // The ticking clock has to be in place before the cutter runs, so that pauses depend on looks
    // at the clock and not on the machine's speed.
    city_test::clock_scope scope(&ticking);
    PolygonTriangulator cut(outline);
    // Starts at 1 because the last advance, the one that returns true, never reaches the loop
    // body.
    int calls = 1;
    while (!cut.advance(ticking.now_usec() + 950)) ASSERT_LT(++calls, 100000);
    // Where the work pauses must not change which ears are cut, so the lists are compared index
    // for index.
    EXPECT_EQ(cut.triangles(), whole);
    // About ten looks at the clock a call, so a long outline takes several calls.
    EXPECT_GT(calls, outline.size() == star.size() ? 3 : 1);
  }
}

TEST(Geometry, OutlinesAtTheEndsOfTheFloatRangeAreCut) {
  // Far apart enough that their extent does not fit a float (the fuzzer's find).
  const float big = 3e38f;
  // Each coordinate fits a float, but the width of 6e38 is above the float maximum of about
  // 3.4e38.
  const std::vector<vec2> wide = {{-big, -big}, {big, -big}, {big, big}, {0, 0}, {-big, big}};
  for (const std::vector<vec2>& outline : {wide, reversed(wide)}) {
    const std::vector<int32_t> tris = triangulate_polygon(outline);
    // Five corners would normally give three triangles, or 9 indices. Here (0, 0) lies on the line
    // from (-big, -big) to (big, big), so one triangle on each side of it is enough.
    EXPECT_EQ(tris.size(), 6u);  // the corner on the diagonal adds no third triangle
    EXPECT_TRUE(covers(outline, tris));
  }
}

TEST(Geometry, DegeneratePolygonsGiveNoTriangles) {
  const std::vector<std::vector<vec2>> cases = {
      {},
      {{0, 0}, {1, 1}},
      {{0, 0}, {1, 1}, {2, 2}, {3, 3}},             // all on one line
      {{1, 1}, {1, 1}, {1, 1}},                     // one point
      {{0, 0}, {2, 2}, {2, 0}, {0, 2}},             // bow tie: crosses itself, zero net area
      {{0, 0}, {NAN, 1}, {1, 0}},
  };
  for (const auto& c : cases) EXPECT_TRUE(triangulate_polygon(c).empty()) << c.size();
}

}  // namespace
}  // namespace engine
