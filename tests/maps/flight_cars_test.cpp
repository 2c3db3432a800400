// The bridge cars: four lanes, two each way, to the right of the axis line, phases spread along
// the run, the same cars for the same seed, and the bounds their shader keeps to.
#include "maps/flight_cars.h"

#include "maps/skyline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using city::flight_cars;
using engine::vec3;

TEST(FlightCars, EachBridgeCarriesSixtyFourCarsInFourLanesToTheRightOfTheirWay) {
  const auto paint = std::make_shared<engine::ShaderMaterial>("flight_cars");
  for (int bridge = 0; bridge < 2; ++bridge) {
    const flight_cars::Bridge& b = flight_cars::BRIDGES[static_cast<size_t>(bridge)];
    const auto batch = flight_cars::cars_of(bridge, paint);
    ASSERT_EQ(batch->instance_count(), 64u);
    int per_lane[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 64; ++i) {
      const engine::Transform3D pose = batch->instance_transform(i);
      const engine::vec4 data = batch->instance_custom_data(i);
      const int lane = static_cast<int>(i % 4);
      ++per_lane[lane];
      const vec3 along = -pose.basis[2];
      EXPECT_NEAR(glm::dot(along, b.axis), lane < 2 ? 1.0f : -1.0f, 1e-3f);
      // Offset to the right of the travel direction by 3.28 m or 9.16 m.
      const vec3 right = glm::cross(along, vec3(0, 1, 0));
      EXPECT_NEAR(glm::dot(pose.origin - b.origin, right), lane % 2 == 0 ? 3.28f : 9.16f, 1e-3f);
      // Phase in the car's sixteenth of the run, then the draw, the lane parity and the bridge.
      const float slot = static_cast<float>(i / 4);
      EXPECT_GE(data.x, (slot + 0.04f) / 16.0f - 1e-6f);
      EXPECT_LE(data.x, (slot + 0.91f) / 16.0f + 1e-6f);
      EXPECT_GE(data.y, 0.0f);
      EXPECT_LT(data.y, 1.0f);
      EXPECT_EQ(data.z, static_cast<float>(lane % 2));
      EXPECT_EQ(data.w, static_cast<float>(bridge));
    }
    for (const int n : per_lane) EXPECT_EQ(n, 16);
    ASSERT_TRUE(batch->custom_aabb.has_value());
    EXPECT_NEAR(batch->custom_aabb->position.y, 46.0f, 1e-4f);
    EXPECT_NEAR(batch->custom_aabb->end().y, 91.0f, 1e-4f);
    EXPECT_NEAR(batch->custom_aabb->size.z, 2.0f * (std::fabs(b.axis.z) * b.span + 14.0f), 1e-2f);
    EXPECT_EQ(batch->layers, city::skyline::LAYER | 1u);
    EXPECT_EQ(batch->cast_shadow, engine::ShadowCasting::off);
    // The same seed gives the same cars.
    EXPECT_EQ(flight_cars::cars_of(bridge, paint)->buffer(), batch->buffer());
  }
}

TEST(FlightCars, AttachingSamplesTheDecksIntoTheirTexture) {
  city::skyline sky;
  sky.map_layers = sky.add_child(std::make_unique<engine::Node>("map_layers"));
  const auto paint = std::make_shared<engine::ShaderMaterial>("flight_cars");
  // A deck 60 m up over the first bridge only; the second falls back to the relief (0 here).
  flight_cars::attach(sky, paint, [](engine::vec2 p) {
    return std::fabs(p.x) < 60.0f && std::fabs(p.y) < 800.0f ? 60.25f : -engine::INF;
  });
  EXPECT_EQ(sky.map_layers->children().size(), 2u);
  const engine::ShaderParam* decks = paint->param("decks");
  ASSERT_NE(decks, nullptr);
  const auto* texture = std::get_if<engine::TextureRef>(decks);
  ASSERT_TRUE(texture != nullptr && *texture);
  const engine::Image& image = (*texture)->image;
  ASSERT_EQ(image.width, flight_cars::DECK_SAMPLES);
  ASSERT_EQ(image.height, 2);
  const auto centimetres = [&](int x, int y) {
    const uint8_t* px = &image.pixels[static_cast<size_t>(y * image.width + x) * 4];
    return px[0] * 256 + px[1];
  };
  EXPECT_EQ(centimetres(0, 0), 6025);
  EXPECT_EQ(centimetres(63, 0), 6025);
  EXPECT_EQ(centimetres(30, 1), 0);
}

}  // namespace
