#include "engine/data/curve.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// An L: 10 m east, then 5 m south, baked every 0.48 m as the traffic ring is.
Curve3D ell() {
  Curve3D c(0.48f);
  c.add_point({0, 0, 0});
  c.add_point({10, 0, 0});
  c.add_point({10, 0, 5});
  return c;
}

TEST(Curve, BakesAtTheIntervalAndKeepsTheEnds) {
  const Curve3D c = ell();
  const auto& baked = c.baked();
  ASSERT_GE(baked.size(), 3u);
  EXPECT_EQ(baked.front(), vec3(0, 0, 0));
  EXPECT_EQ(baked.back(), vec3(10, 0, 5));
  for (size_t i = 1; i + 1 < baked.size(); ++i) {
    EXPECT_LE(glm::length(baked[i] - baked[i - 1]), 0.48f + 1e-4f) << i;
  }
  // The corner is cut by at most one interval's chord.
  EXPECT_LT(c.length(), 15.0f);
  EXPECT_GT(c.length(), 15.0f - 0.48f);
}

TEST(Curve, SamplesAndClosestOffsets) {
  const Curve3D c = ell();
  const float len = c.length();
  struct Case {
    float offset;
    vec3 point;
  };
  const Case samples[] = {{0, {0, 0, 0}}, {-5, {0, 0, 0}}, {4.8f, {4.8f, 0, 0}}, {7.3f, {7.3f, 0, 0}},
                          {len, {10, 0, 5}}, {len + 100, {10, 0, 5}}, {NAN, {0, 0, 0}}};
  for (const Case& s : samples) {
    const vec3 p = c.sample(s.offset);
    EXPECT_NEAR(glm::length(p - s.point), 0, 1e-4f) << s.offset;
  }
  struct Near {
    vec3 p;
    float offset;
  };
  const Near nearest[] = {{{3, 0, -2}, 3}, {{-4, 7, 0}, 0}, {{20, 0, 9}, len}, {{7.3f, 0, 0}, 7.3f}};
  for (const Near& n : nearest) EXPECT_NEAR(c.closest_offset(n.p), n.offset, 1e-4f) << n.p.x;
  // Round trip: the closest offset of a sampled point is its own offset.
  for (float o = 0; o < len; o += 0.7f) EXPECT_NEAR(c.closest_offset(c.sample(o)), o, 2e-3f) << o;
  EXPECT_NEAR(glm::length(c.direction(2) - vec3(1, 0, 0)), 0, 1e-5f);
  EXPECT_NEAR(glm::length(c.direction(len) - vec3(0, 0, 1)), 0, 1e-5f);
}

TEST(Curve, DegenerateCurvesAreQuiet) {
  Curve2D empty(9.0f);
  EXPECT_EQ(empty.length(), 0);
  EXPECT_EQ(empty.sample(3), vec2(0));
  EXPECT_EQ(empty.closest_offset({1, 1}), 0);
  Curve2D repeated(9.0f);
  repeated.add_point({-490.25f, -686.75f});
  repeated.add_point({-490.25f, -686.75f});
  EXPECT_EQ(repeated.length(), 0);
  EXPECT_EQ(repeated.sample(1), vec2(-490.25f, -686.75f));
  EXPECT_EQ(repeated.direction(0), vec2(0));  // no NaN from a zero-length piece
  // Adding points re-bakes.
  repeated.add_point({-490.25f + 27, -686.75f});
  EXPECT_NEAR(repeated.length(), 27, 1e-3f);
  EXPECT_EQ(repeated.baked().size(), 4u);  // start, 9, 18, 27
}

}  // namespace
}  // namespace engine
