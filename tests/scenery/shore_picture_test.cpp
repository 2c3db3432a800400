// The terraces, the shore and the sea on a real renderer, on the baked sample: a flight with its
// railings beside a retaining wall, the waterfront south of the stage, the large ferry close up
// with its gulls, and the sea with the hills at sunset and at night. Each picture is saved in the
// build folder (shore_*.png) for looking at; the checks read the pixels where the parts must show.
#include "core/drive.h"
#include "engine/data/image_codec.h"
#include "engine/scene/multi_mesh_instance.h"
#include "scenery/bay.h"
#include "scenery/neighbourhood.h"
#include "tests/core/drive_fixture.h"
#include "tests/support/must_run.h"
#include "tests/support/offscreen_window.h"
#include "tests/support/picture_pixels.h"
#include "tests/support/scene_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>

namespace {

using engine::Transform3D;
using engine::vec2;
using engine::vec3;

constexpr int W = 640, H = 360;
const std::string SAMPLE = CITY_SOURCE_DIR "/data";

int brightness(const test::Rgb& c) { return c.r + c.g + c.b; }
bool grassy(const test::Rgb& c) { return c.g > c.r + 12 && c.g > c.b + 12; }

// The share of the pixels in rows top..bottom (fractions of the height) that pass `test`.
double share(const engine::Image& img, double top, double bottom, const std::function<bool(test::Rgb)>& test) {
  int hits = 0, all = 0;
  for (int y = static_cast<int>(top * img.height); y < static_cast<int>(bottom * img.height); ++y) {
    for (int x = 0; x < img.width; x += 2) {
      ++all;
      hits += test(::test::pixel(img, vec2(x, y))) ? 1 : 0;
    }
  }
  return all > 0 ? static_cast<double>(hits) / all : 0.0;
}

double mean_brightness(const engine::Image& img, double top, double bottom) {
  double sum = 0.0;
  int all = 0;
  for (int y = static_cast<int>(top * img.height); y < static_cast<int>(bottom * img.height); ++y) {
    for (int x = 0; x < img.width; x += 2, ++all) sum += brightness(::test::pixel(img, vec2(x, y)));
  }
  return all > 0 ? sum / all : 0.0;
}

std::vector<Transform3D> instances(engine::Node& node, const engine::MeshRef& model) {
  std::vector<Transform3D> out;
  for (auto* b : test::all_of_type<engine::MultiMeshInstance>(node)) {
    if (b->mesh() != model) continue;
    for (size_t i = 0; i < b->instance_count(); ++i) out.push_back(b->instance_transform(i));
  }
  return out;
}

Transform3D nearest(const std::vector<Transform3D>& poses, const vec3& to) {
  return *std::min_element(poses.begin(), poses.end(), [&](const Transform3D& a, const Transform3D& b) {
    return glm::distance(vec2(a.origin.x, a.origin.z), vec2(to.x, to.z)) <
           glm::distance(vec2(b.origin.x, b.origin.z), vec2(to.x, to.z));
  });
}

TEST(ShorePictures, TerraceWaterfrontFerryAndTheSeaAtSunsetAndNight) {
  if (!std::filesystem::exists(SAMPLE + "/quarter_12")) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(W, H, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  city_test::BackendWorld world(*backend, SAMPLE);
  city::drive& game = *world.game;
  game.report_error = [](const std::string&) {};
  ASSERT_TRUE(game.started);
  ASSERT_TRUE(city_test::stream_until_done(game, city::drive::START));
  // The waterfront south of the stage lies in quarter 13.
  const vec3 stage(-165.0f, 0.0f, -560.0f);
  while (game.stream_city(stage, vec3(0.0f))) {
  }
  ASSERT_EQ(game.quarters.count(12), 1u);
  ASSERT_EQ(game.quarters.count(13), 1u);
  engine::Camera& camera = *game.camera;
  camera.fov = 60.0f;
  game.hud->visible = false;  // the pictures are of the world
  const vec2 view(W, H);
  // Draws the frame as the game would from `eye` toward `target`, the sea following this camera.
  const auto picture = [&](const vec3& eye, const vec3& target, const char* name) {
    camera.set_global_transform(Transform3D::translated(eye));
    camera.look_at(target);
    game.bay->update(0.0);
    backend->draw(world.tree);
    engine::Image img = backend->renderer()->read_pixels();
    backend->present();
    ++world.tree.frames_drawn;
    world.tree.run_after_frame_callbacks();
    EXPECT_TRUE(engine::save_png(img, std::string(CITY_BINARY_DIR "/shore_") + name + ".png")) << name;
    return img;
  };
  const auto at = [&](const engine::Image& img, const vec3& world_point) {
    EXPECT_FALSE(camera.is_position_behind(world_point));
    return ::test::pixel(img, camera.unproject_position(world_point, view));
  };

  // 1. The start's terrace: its flight with both railings beside a retaining wall.
  engine::Node& start = *game.quarters.at(12);
  const Transform3D flight = nearest(instances(start, game.districts.features[city::neighbourhood::STEP_MODEL]),
                                     city::drive::START);
  const vec3 up = glm::normalize(flight.basis[0] * vec3(1.0f, 0.0f, 1.0f)), across = glm::normalize(flight.basis[2]);
  const vec3 foot = flight * vec3(-2.0f, -0.44f, 0.0f);
  {
    const engine::Image img = picture(foot - up * 7.0f + across * 4.5f + vec3(0.0f, 1.7f, 0.0f),
                                      flight * vec3(0.5f, 0.3f, 0.0f), "flight");
    EXPECT_FALSE(grassy(at(img, flight * vec3(0.0f, 0.06f, 0.0f)))) << "the middle tread";
    const Transform3D wall = nearest(instances(start, game.districts.features[0]), flight * vec3(2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(grassy(at(img, wall * vec3(0.0f, 0.2f, 0.45f)))) << "the wall's stone facing";
    // The railing's handrail on the near side.
    const vec3 rail = flight.origin + across * city::neighbourhood::RAILING_ASIDE + vec3(0.0f, 0.962f, 0.0f);
    const test::Rgb wood = at(img, rail);
    EXPECT_GT(wood.r, wood.b) << "the wooden handrail";
  }

  // 2. The waterfront: surf along the waterline, a rock, the plants above it.
  engine::Node& waterfront = *game.quarters.at(13);
  // The stretch of surf with the most kinds of plant above it, the nearest to the stage of those,
  // and the rock nearest to it.
  std::array<std::vector<Transform3D>, 3> plants;
  for (size_t k = 0; k < 3; ++k) plants[k] = instances(waterfront, game.ridge.species[k]);
  const auto kinds_near = [&](const vec3& p) {
    int kinds = 0;
    for (const auto& kind : plants) {
      kinds += std::any_of(kind.begin(), kind.end(), [&](const Transform3D& t) { return glm::distance(t.origin, p) < 25.0f; });
    }
    return kinds;
  };
  const std::vector<Transform3D> strips = instances(waterfront, game.ridge.strip);
  ASSERT_FALSE(strips.empty());
  Transform3D surf = strips.front();
  for (const Transform3D& r : strips) {
    const int a = kinds_near(r.origin), b = kinds_near(surf.origin);
    if (a > b || (a == b && std::fabs(r.origin.x - stage.x) < std::fabs(surf.origin.x - stage.x))) surf = r;
  }
  EXPECT_EQ(kinds_near(surf.origin), 3) << "driftwood, dune grass and pines above the surf";
  const Transform3D rock = nearest(instances(waterfront, game.ridge.model), surf.origin);
  const vec3 inland = glm::normalize(surf.basis[2] * vec3(1.0f, 0.0f, 1.0f));  // the strip's +z points up the beach
  const vec3 along = glm::normalize(surf.basis[0]);
  {
    const vec3 eye = surf.origin - inland * 14.0f + vec3(0.0f, 2.0f, 0.0f);
    const engine::Image img = picture(eye, surf.origin + inland * 6.0f + vec3(0.0f, 1.5f, 0.0f), "waterfront");
    if (!camera.is_position_behind(rock.origin)) {
      const vec2 p = camera.unproject_position(rock * vec3(0.0f, 0.3f, 0.0f), view);
      if (p.x >= 0 && p.y >= 0 && p.x < W && p.y < H) {
        EXPECT_FALSE(grassy(::test::pixel(img, p))) << "the basalt rock";
      }
    }
    // Foam on the water at the waterline, lighter than the open water out from it.
    const test::Rgb foam = at(img, surf.origin + inland * 0.3f + along * 1.0f), water = at(img, surf.origin - inland * 6.0f);
    EXPECT_GT(brightness(foam), brightness(water) + 60) << "surf at the waterline";
  }

  // 3. The large ferry close up, its gulls circling behind it.
  city::bay& sea = *game.bay;
  {
    const Transform3D boat = sea.vessels[0]->transform;
    const vec3 bow = glm::normalize(boat.basis[2] * vec3(1.0f, 0.0f, 1.0f));
    const vec3 side(bow.z, 0.0f, -bow.x);
    const vec3 eye = boat.origin + side * 32.0f - bow * 12.0f + vec3(0.0f, 9.0f, 0.0f);
    camera.set_global_transform(Transform3D::translated(eye));
    sea.update(0.0);
    ASSERT_TRUE(sea.flocks[0]->visible);
    const engine::Image img = picture(eye, boat.origin - bow * 6.0f + vec3(0.0f, 4.0f, 0.0f), "ferry");
    EXPECT_GT(brightness(at(img, boat * vec3(0.0f, 2.0f, -1.0f))), 200) << "the ivory cabin";
    int gulls_seen = 0;
    for (size_t i = 0; i < 6; ++i) {
      const vec3 gull = sea.flocks[0]->global_transform() * sea.flocks[0]->bodies->instance_transform(i).origin;
      if (camera.is_position_behind(gull)) continue;
      const vec2 p = camera.unproject_position(gull, view);
      if (p.x < 0 || p.y < 0 || p.x >= W || p.y >= H) continue;
      // A gull stands out from the sky just beside it.
      const int around = (brightness(::test::pixel(img, p + vec2(-8.0f, 0.0f))) + brightness(::test::pixel(img, p + vec2(8.0f, 0.0f)))) / 2;
      gulls_seen += std::abs(brightness(::test::pixel(img, p)) - around) > 40 ? 1 : 0;
    }
    EXPECT_GE(gulls_seen, 2) << "white gulls in the sky";
  }

  // 4. The sea and the hills beyond it from the stage's shore, at sunset and at night.
  const vec3 shore(-165.0f, 32.0f, -545.0f), out(-165.0f, 10.0f, 400.0f);
  const engine::Image dusk = picture(shore, out, "sunset");
  game.set_period(3);
  const engine::Image night = picture(shore, out, "night");
  game.set_period(2);
  // The water fills the lower part of the view, lit at sunset, dark at night; the hills rise
  // against the sky over the horizon.
  const double sea_dusk = mean_brightness(dusk, 0.6, 0.95), sea_night = mean_brightness(night, 0.6, 0.95);
  EXPECT_GT(sea_dusk, 150.0);
  EXPECT_LT(sea_night, 0.6 * sea_dusk);
  EXPECT_LT(share(dusk, 0.6, 0.95, grassy), 0.2) << "water, not land";
}

}  // namespace
