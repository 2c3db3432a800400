// The quay of each coast model is walked on everywhere: inside every face of its walkable collider,
// over dry ground, the slabs lie above the ground the game builds, never in it.
#include "tools/bake/models.h"
#include "tools/bake/writers.h"

#include <gtest/gtest.h>

namespace {

TEST(CoastQuay, EveryFaceLiesOverTheGround) {
  const bake::CityPlan plan(1);
  for (int p = 0; p < 3; ++p) {
    const engine::Resource r = bake::coast_resource(plan, p);
    const auto shapes = r.shapes("colliders");
    ASSERT_FALSE(shapes.empty() || !shapes[0]) << p;
    const std::vector<engine::vec3>& f = shapes[0]->faces;
    double least = 1e9;
    for (size_t t = 0; t + 2 < f.size(); t += 3) {
      for (int a = 0; a <= 6; ++a) {
        for (int b = 0; a + b <= 6; ++b) {
          const float u = static_cast<float>(a) / 6.0f, v = static_cast<float>(b) / 6.0f;
          const engine::vec3 q = f[t] + (f[t + 1] - f[t]) * u + (f[t + 2] - f[t]) * v;
          const double ground = plan.ground(q.x, q.z);
          if (ground < 0.35) continue;  // the pier over the water
          least = std::min(least, static_cast<double>(q.y) - ground);
        }
      }
    }
    EXPECT_GT(least, 0.03) << "place " << p;
  }
}

}  // namespace
