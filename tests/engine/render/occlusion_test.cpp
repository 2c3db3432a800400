#include "engine/render/occlusion.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr int W = 1280, H = 720;

// A camera at the origin looking down -z, 60 degrees high, 0.5 m to 1000 m.
mat4 view_projection() {
  return glm::perspective(glm::radians(60.0f), static_cast<float>(W) / H, 0.5f, 1000.0f) *
         glm::lookAt(vec3(0.0f), vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, 1.0f, 0.0f));
}

// An upright wall facing the camera: x from x0 to x1, y from y0 to y1, at depth z.
void wall(OcclusionMap& map, float x0, float x1, float y0, float y1, float z, bool clockwise = false) {
  const std::vector<vec3> corners{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
  std::vector<uint32_t> indices{0, 1, 2, 0, 2, 3};
  if (clockwise) indices = {0, 2, 1, 0, 3, 2};
  map.draw(corners, indices, mat4(1.0f));
}

AABB box(const vec3& centre, const vec3& size) { return {centre - size * 0.5f, size}; }

TEST(OcclusionMap, AWallHidesWhatLiesWhollyBehindItInTheView) {
  OcclusionMap map;
  map.begin(view_projection(), W, H);
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.hidden(box(vec3(0, 0, -50), vec3(1)))) << "nothing drawn hides nothing";
  // Where a column of samples (counted from the left) meets the wall's plane, 20 m off.
  const float half_width = 20.0f * std::tan(glm::radians(30.0f)) * static_cast<float>(W) / H;
  const auto across = [&](float column) { return (2.0f * column / OcclusionMap::SAMPLES_X - 1.0f) * half_width; };
  // The wall's sides fall midway between two columns of samples.
  const float column = std::floor(0.74f * OcclusionMap::SAMPLES_X) + 0.5f, side = across(column);
  wall(map, -side, side, -4, 4, -20);
  ASSERT_FALSE(map.empty());
  EXPECT_EQ(map.columns(), OcclusionMap::SAMPLES_X + 1);
  EXPECT_EQ(map.rows(), OcclusionMap::SAMPLES_X * H / W + 1);
  struct Case {
    const char* what;
    AABB box;
    bool hidden;
  };
  const Case cases[] = {
      {"behind the middle", box(vec3(0, 0, -40), vec3(2)), true},
      {"far behind, much larger", box(vec3(0, 0, -600), vec3(200, 100, 10)), true},
      {"just behind the wall", box(vec3(0, 0, -20.6f), vec3(1)), true},
      {"reaching through the wall", box(vec3(0, 0, -20.3f), vec3(1)), false},
      {"in front of it", box(vec3(0, 0, -10), vec3(1)), false},
      {"behind, beside its edge", box(vec3(25, 0, -40), vec3(2)), false},
      {"behind, across its edge", box(vec3(20, 0, -40), vec3(2)), false},
      {"behind, over its top", box(vec3(0, 8.5f, -40), vec3(2)), false},
      // Its near face (at 39 m) reaches a quarter of the samples' spacing past the wall's sides,
      // so no sample sees it there; the next column does not see the wall.
      {"behind, peeking out by less than a sample", box(vec3(0, 0, -40), vec3(2 * across(column + 0.25f) * 39 / 20, 2, 2)),
       false},
      {"reaching behind the camera", box(vec3(0, 0, -20), vec3(2, 2, 60)), false},
      {"wholly off the view", box(vec3(0, 0, 40), vec3(2)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(map.hidden(c.box), c.hidden) << c.what;
}

TEST(OcclusionMap, ThePartOffTheViewNeedsNoCoverAndAnOpeningShowsThrough) {
  OcclusionMap map;
  map.begin(view_projection(), W, H);
  // Two walls wider than the view with a 1 m opening between them, at 20 m.
  wall(map, -100, -0.5f, -50, 50, -20);
  wall(map, 0.5f, 100, -50, 50, -20, true);
  EXPECT_TRUE(map.hidden(box(vec3(-30, 0, -40), vec3(30, 2, 2)))) << "running off the view's left edge";
  EXPECT_FALSE(map.hidden(box(vec3(0, 0, -40), vec3(0.5f, 2, 2)))) << "behind the opening";
  EXPECT_FALSE(map.hidden(box(vec3(1.0f, 0, -40), vec3(0.5f, 2, 2)))) << "seen through the opening at an angle";
  EXPECT_TRUE(map.hidden(box(vec3(5, 0, -40), vec3(0.5f, 2, 2))));
}

TEST(OcclusionMap, TrianglesBehindTheCameraOrBrokenAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<vec3> positions;
    std::vector<uint32_t> indices;
  };
  const Case cases[] = {
      {"reaching behind the near plane", {{-10, -4, 5}, {10, -4, -20}, {0, 10, -20}}, {}},
      {"a corner not a number", {{-10, -4, -20}, {10, -4, -20}, {0, nan, -20}}, {}},
      {"an index past the positions", {{-10, -4, -20}, {10, -4, -20}}, {0, 1, 2}},
      {"no area", {{-10, -4, -20}, {10, -4, -20}, {0, -4, -20}}, {}},
      {"a part triangle", {{-10, -4, -20}, {10, -4, -20}}, {}},
  };
  for (const Case& c : cases) {
    OcclusionMap map;
    map.begin(view_projection(), W, H);
    map.draw(c.positions, c.indices, mat4(1.0f));
    EXPECT_TRUE(map.empty()) << c.what;
    EXPECT_FALSE(map.hidden(box(vec3(0, 0, -40), vec3(1)))) << c.what;
  }
  // A plain triangle list placed by its model transform does draw.
  OcclusionMap map;
  map.begin(view_projection(), W, H);
  map.draw({{-10, -4, 0}, {10, -4, 0}, {0, 10, 0}}, {}, glm::translate(mat4(1.0f), vec3(0, 0, -20)));
  EXPECT_TRUE(map.hidden(box(vec3(0, 0, -40), vec3(1))));
}

TEST(OcclusionMap, TallViewsGetSquareSamplesAlongTheLongerSide) {
  OcclusionMap map;
  map.begin(view_projection(), 540, 1170);
  EXPECT_EQ(map.rows(), OcclusionMap::SAMPLES_X + 1);
  EXPECT_EQ(map.columns(), std::lround(540.0 / (1170.0 / OcclusionMap::SAMPLES_X)) + 1);
  map.begin(view_projection(), 1, 1);
  EXPECT_GE(map.columns(), 3);
  EXPECT_GE(map.rows(), 3);
}

}  // namespace
}  // namespace engine
