// The sea: the ferries' courses and swell, the disc and the hills, the gull flocks and their wings,
// the ferry models, and the sea in the running game (built on entering, following the camera,
// standing still while suspended, inside an interior and on undrawn web frames, the map tab's water).
#include "scenery/bay.h"

#include "core/drive.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/scene_tree.h"
#include "scenery/ferry.h"
#include "scenery/gulls.h"
#include "tests/core/drive_fixture.h"
#include "tests/support/must_run.h"
#include "tests/support/scene_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using city::bay;
using city::gulls;
using engine::vec3;

// How far (x, z) lies off ferry i's ellipse, as a fraction of its size.
double off_course(int i, double x, double z) {
  const double u = (x + 173.0) / 494.0, v = (z + 85.0 - 49.0 * i) / 123.0;
  return std::fabs(std::sqrt(u * u + v * v) - 1.0);
}

TEST(SeaRules, FerriesSailTheirCoursesBowFirst) {
  // At clock 0, ferry 1 on the far side of its own ellipse, which lies 49 m further south.
  const bay::Course large = bay::course(0, 0.0), small = bay::course(1, 0.0);
  EXPECT_NEAR(large.x, 237.27, 0.01);
  EXPECT_NEAR(large.z, -16.49, 0.01);
  EXPECT_NEAR(small.x, -583.27, 0.01);
  EXPECT_NEAR(small.z, -104.51, 0.01);
  // Each bow points the way the ferry goes, the two round opposite ways, at any hour; a day's clock
  // still moves them smoothly, frame by frame.
  for (const double t : {0.0, 131.0, 3600.0, 86400.0}) {
    for (int i = 0; i < 2; ++i) {
      const double dt = 1.0 / 60.0;
      const bay::Course a = bay::course(i, t), b = bay::course(i, t + dt);
      const double step = std::hypot(b.x - a.x, b.z - a.z);
      EXPECT_GT(step, 0.03) << i << " " << t;
      EXPECT_LT(step, 0.4) << i << " " << t;
      EXPECT_NEAR(((b.x - a.x) * std::sin(a.heading) + (b.z - a.z) * std::cos(a.heading)) / step, 1.0, 1e-3);
      EXPECT_LT(off_course(i, a.x, a.z), 1e-9) << i << " " << t;
      // The swell lifts and tilts the ferry, never moves it off its course.
      const engine::Transform3D pose = bay::ferry_pose(i, t);
      EXPECT_NEAR(pose.origin.x, a.x, 1e-3);
      EXPECT_NEAR(pose.origin.z, a.z, 1e-3);
      EXPECT_NEAR(glm::length(pose.basis[1]), bay::FERRY_SCALE[static_cast<size_t>(i)], 1e-5f);
    }
  }
  const double turning0 = bay::course(0, 10.0).heading - bay::course(0, 0.0).heading;
  const double turning1 = bay::course(1, 10.0).heading - bay::course(1, 0.0).heading;
  EXPECT_LT(turning0 * turning1, 0.0) << "the two run round in opposite directions";
}

TEST(SeaRules, TheDiscsRingsWidenOutwardFacingUp) {
  const engine::MeshRef disc = bay::sea();
  ASSERT_TRUE(disc && disc->surfaces.size() == 1u);
  const engine::SurfaceArrays& a = disc->surfaces[0].arrays;
  ASSERT_EQ(a.positions.size(), 1u + 116u * 112u);
  EXPECT_NEAR(glm::length(a.positions[1]), 0.74f, 1e-5f);
  EXPECT_NEAR(glm::length(a.positions.back()), 5566.0f, 5.0f);
  for (const vec3& n : a.normals) ASSERT_EQ(n, vec3(0.0f, 1.0f, 0.0f));
  for (const vec3& p : a.positions) ASSERT_EQ(p.y, 0.0f);
  size_t down = 0;
  for (size_t t = 0; t < a.indices.size(); t += 3) {
    const vec3 p = a.positions[a.indices[t]], q = a.positions[a.indices[t + 1]], r = a.positions[a.indices[t + 2]];
    if (glm::cross(q - p, r - p).y <= 0.0f) ++down;
  }
  EXPECT_EQ(a.indices.size(), 3u * (112u + 2u * 112u * 115u));
  EXPECT_EQ(down, 0u) << "triangles facing away from the sky";
}

TEST(SeaRules, TheSkyFloorIsWhereTheCameraSeesTheDiscsRimOrItsFarPlane) {
  const vec3 centre(100.0f, bay::SEA_HEIGHT, -50.0f);
  const float rim = bay::SEA_RADIUS * std::cos(engine::PI / bay::RING_VERTICES);
  constexpr float NONE = engine::Camera::NO_SKY_FLOOR;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    vec3 eye;
    float far, floor;
  } cases[] = {{"on the street", centre + vec3(0.0f, 2.0f, 0.0f), 8000.0f, -std::atan2(2.0f, rim)},
               {"far plane nearer than the rim", centre + vec3(0.0f, 500.0f, 0.0f), 4000.0f,
                -std::atan2(500.0f, std::sqrt(4000.0f * 4000.0f - 500.0f * 500.0f))},
               {"off the centre", centre + vec3(3000.0f, 100.0f, 0.0f), 8000.0f, -std::atan2(100.0f, rim - 3000.0f)},
               {"at the water", centre, 4000.0f, NONE},
               {"under the water", centre - vec3(0.0f, 5.0f, 0.0f), 4000.0f, NONE},
               {"past the rim", centre + vec3(6000.0f, 10.0f, 0.0f), 4000.0f, NONE},
               {"far plane under the camera", centre + vec3(0.0f, 300.0f, 0.0f), 250.0f, NONE},
               {"not a number", vec3(nan), 4000.0f, NONE}};
  for (const auto& c : cases) EXPECT_NEAR(bay::sky_floor(c.eye, centre, c.far), c.floor, 1e-5f) << c.name;
}

TEST(SeaRules, FerryModelsKeepTheirSizeAndFaceOutward) {
  struct Case {
    bool large;
    float length, beam;  // after the sea's scale
  };
  for (const Case& c : {Case{true, 29.6f, 8.6f}, Case{false, 13.9f, 4.0f}}) {
    const engine::MeshRef model = city::ferry::build(c.large);
    const float scale = bay::FERRY_SCALE[c.large ? 0 : 1];
    const engine::SurfaceArrays& a = model->surfaces[0].arrays;
    // The deck's length and beam.
    vec3 low(1e9f), high(-1e9f);
    for (size_t i = 0; i < a.positions.size(); ++i) {
      if (a.colors[i] != city::furnish::color(city::ferry::DECK)) continue;
      low = glm::min(low, a.positions[i]);
      high = glm::max(high, a.positions[i]);
    }
    EXPECT_NEAR((high.z - low.z) * scale, c.length, 0.1f) << c.large;
    EXPECT_NEAR((high.x - low.x) * scale, c.beam, 0.1f) << c.large;
    int wrong = 0;
    for (size_t t = 0; t < a.indices.size(); t += 3) {
      const uint32_t i = a.indices[t], j = a.indices[t + 1], k = a.indices[t + 2];
      const vec3 face = glm::cross(a.positions[j] - a.positions[i], a.positions[k] - a.positions[i]);
      if (glm::length(face) > 1e-9f && glm::dot(face, a.normals[i] + a.normals[j] + a.normals[k]) <= 0.0f) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << c.large;
  }
}

// ---- the gulls --------------------------------------------------------------------------------

TEST(Gulls, WingsShowTheirPaleFaceOnTopOnBothSides) {
  for (const bool left : {false, true}) {
    const engine::MeshRef wing = gulls::wing_mesh(left);
    const engine::SurfaceArrays& a = wing->surfaces[0].arrays;
    const engine::vec4 pale = city::furnish::color(gulls::WING_TOP), tip = city::furnish::color(gulls::TIP_TOP);
    int tops = 0, wrong = 0;
    for (size_t t = 0; t < a.indices.size(); t += 3) {
      const uint32_t i = a.indices[t], j = a.indices[t + 1], k = a.indices[t + 2];
      const vec3 face = glm::cross(a.positions[j] - a.positions[i], a.positions[k] - a.positions[i]);
      if (glm::dot(face, a.normals[i]) <= 0.0f) ++wrong;  // drawn from the side it is lit from
      const bool top = a.colors[i] == pale || a.colors[i] == tip;
      tops += top ? 1 : 0;
      if (top != (face.y > 0.0f)) ++wrong;
    }
    EXPECT_EQ(tops, 6) << left;
    EXPECT_EQ(wrong, 0) << left;
    for (const vec3& p : a.positions) EXPECT_TRUE(left ? p.x <= 0.0f : p.x >= 0.0f);
  }
}

TEST(Gulls, AFlockShowsWithin275MetresAndCirclesBehindItsFerry) {
  engine::SceneTree tree;
  tree.set_current_scene(std::make_unique<engine::Node>("world"));
  engine::Node* root = tree.current_scene();
  auto* boat = root->add<engine::Node>("ferry");
  boat->transform = {engine::basis_from_euler(vec3(0.05f, 0.7f, -0.04f)) * 1.7f, vec3(100.0f, 0.4f, -50.0f)};
  auto* flock = root->add<gulls>();
  flock->build(6);
  ASSERT_EQ(flock->bodies->instance_count(), 6u);
  auto* eye = root->add<engine::Camera>("camera");
  for (const auto& [distance, shown] : {std::pair{274.0f, true}, std::pair{276.0f, false}, std::pair{10.0f, true}}) {
    eye->transform.origin = vec3(100.0f + distance, 0.4f, -50.0f);
    flock->circle(*boat, 12.5, eye);
    EXPECT_EQ(flock->visible, shown) << distance;
  }
  flock->circle(*boat, 12.5, nullptr);
  EXPECT_FALSE(flock->visible);
  // The flock takes the ferry's place and heading only; each gull keeps to its own circle round a
  // point 14 m behind the ferry.
  eye->transform.origin = vec3(100.0f, 30.0f, -50.0f);
  for (const double time : {0.0, 7.3, 40.0}) {
    flock->circle(*boat, time, eye);
    EXPECT_EQ(flock->transform.origin, vec3(100.0f, 0.4f, -50.0f));
    EXPECT_NEAR(glm::length(flock->transform.basis[0]), 1.0f, 1e-5f);
    EXPECT_NEAR(flock->transform.basis[1].y, 1.0f, 1e-5f);
    EXPECT_NEAR(std::atan2(flock->transform.basis[2].x, flock->transform.basis[2].z), 0.7f, 1e-4f);
    for (size_t i = 0; i < 6; ++i) {
      const engine::Transform3D body = flock->bodies->instance_transform(i);
      const float radius = std::hypot(body.origin.x, body.origin.z + gulls::BEHIND);
      EXPECT_NEAR(radius, 8.6f + 1.6f * static_cast<float>(i), 1e-3f) << i;
      // Heading along its circle; its wings beside it, neither of them mirrored.
      const vec3 along(-body.origin.z - gulls::BEHIND, 0.0f, body.origin.x);
      EXPECT_GT(glm::dot(glm::normalize(along), body.basis[2]), 0.9f) << i;
      for (const engine::MultiMeshInstance* w : flock->wings) {
        const engine::Transform3D wing = w->instance_transform(i);
        EXPECT_EQ(wing.origin, body.origin);
        EXPECT_GT(glm::determinant(wing.basis), 0.0f);
      }
    }
  }
}

// ---- in the running game ----------------------------------------------------------------------

struct Sea : testing::Test {
  city_test::World world;
  city::drive* game = nullptr;
  city::bay* sea = nullptr;
  void start(std::vector<std::string> args = {}, bool web = false) {
    game = &world.start(std::move(args), city_test::district_folder(), web);
    sea = game->bay.get();
  }
  void look_from(const vec3& eye) { game->camera->set_global_transform(engine::Transform3D::translated(eye)); }
};

TEST_F(Sea, ItIsBuiltOnEnteringAndFollowsTheCamera) {
  start();
  ASSERT_TRUE(game->bay.attached());
  ASSERT_TRUE(sea->water && sea->hills && sea->shader && sea->hills_material);
  EXPECT_EQ(sea->shader->program(), "water");
  EXPECT_EQ(sea->hills_material->program(), "hills");
  EXPECT_EQ(sea->water->material_override, sea->shader);
  EXPECT_EQ(sea->water->extra_cull_margin, bay::SEA_MARGIN);
  EXPECT_EQ(sea->hills->extra_cull_margin, bay::HILLS_MARGIN);
  for (const engine::VisualInstance* v : {static_cast<engine::VisualInstance*>(sea->water), static_cast<engine::VisualInstance*>(sea->hills)}) {
    EXPECT_EQ(v->cast_shadow, engine::ShadowCasting::off);
  }
  // The hills: 148 x 148 squares of 50 m.
  const engine::SurfaceArrays& square = sea->hills->mesh->surfaces[0].arrays;
  EXPECT_EQ(square.positions.size(), 149u * 149u);
  EXPECT_NEAR(engine::mesh_aabb(*sea->hills->mesh).size.x, 7400.0f, 1e-2f);
  EXPECT_NEAR(glm::distance(square.positions[0], square.positions[1]), 50.0f, 1e-3f);
  // The squares that stay flat under the sea wherever the camera stands are left out; every point
  // that can rise is drawn.
  std::vector<bool> used(square.positions.size(), false);
  const float flat = bay::HILLS_RISE - bay::HILLS_SNAP * 0.5f * std::sqrt(2.0f);
  for (size_t t = 0; t + 3 <= square.indices.size(); t += 3) {
    float far = 0.0f;
    for (size_t k = 0; k < 3; ++k) {
      const vec3 p = square.positions[square.indices[t + k]];
      used[square.indices[t + k]] = true;
      far = std::max(far, std::hypot(p.x, p.z));
    }
    EXPECT_GT(far, flat);
  }
  for (size_t i = 0; i < square.positions.size(); ++i) {
    if (std::hypot(square.positions[i].x, square.positions[i].z) > flat) {
      EXPECT_TRUE(used[i]) << i;
    }
  }
  EXPECT_LT(square.indices.size(), 148u * 148u * 6u);
  // Both ferries and their flocks of 6 and 4, the ferries on their courses from the first frame.
  ASSERT_TRUE(sea->vessels[0] && sea->vessels[1] && sea->flocks[0] && sea->flocks[1]);
  EXPECT_EQ(sea->flocks[0]->count, 6);
  EXPECT_EQ(sea->flocks[1]->count, 4);
  EXPECT_EQ(sea->vessels[0]->visibility_range_end, bay::FERRY_RANGE);
  const engine::ShaderParam* ship = sea->shader->param("ship1");
  ASSERT_NE(ship, nullptr);
  const bay::Course small = bay::course(1, sea->clock);
  const engine::vec4 expected(static_cast<float>(small.x), static_cast<float>(small.z),
                              static_cast<float>(std::sin(small.heading)), static_cast<float>(std::cos(small.heading)));
  EXPECT_EQ(std::get<engine::vec4>(*ship), expected);
  // The disc under the camera at sea level; the hills on the 100 m grid, at negative places too.
  struct Case {
    vec3 eye, hills;
  };
  const Case cases[] = {{{149.0f, 30.0f, -151.0f}, {100.0f, 0.0f, -200.0f}},
                        {{-149.0f, 3.0f, -51.0f}, {-100.0f, 0.0f, -100.0f}},
                        {{-490.25f, 38.0f, -686.75f}, {-500.0f, 0.0f, -700.0f}}};
  for (const Case& c : cases) {
    look_from(c.eye);
    sea->update(1.0 / 60.0);
    EXPECT_EQ(sea->water->position(), vec3(c.eye.x, 0.12f, c.eye.z));
    EXPECT_EQ(sea->hills->position(), c.hills);
    // The camera's sky floor from the disc under it.
    EXPECT_FLOAT_EQ(game->camera->sky_floor, bay::sky_floor(c.eye, sea->water->global_position(), game->camera->far));
    EXPECT_LT(game->camera->sky_floor, 0.0f);
    // The water program's reach of the streamed ground round the camera, as the game answers it.
    const engine::ShaderParam* reach = sea->shader->param("ground_reach");
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(std::get<float>(*reach), game->ground_reach(engine::vec2(c.eye.x, c.eye.z)));
  }
  // With the disc hidden, or on a layer the camera leaves out, the sky may show anywhere.
  sea->water->visible = false;
  sea->update(1.0 / 60.0);
  EXPECT_EQ(game->camera->sky_floor, engine::Camera::NO_SKY_FLOOR);
  sea->water->visible = true;
  const uint32_t mask = game->camera->cull_mask;
  game->camera->cull_mask = mask & ~sea->water->layers;
  sea->update(1.0 / 60.0);
  EXPECT_EQ(game->camera->sky_floor, engine::Camera::NO_SKY_FLOOR);
  game->camera->cull_mask = mask;
  sea->update(1.0 / 60.0);
  EXPECT_LT(game->camera->sky_floor, 0.0f);
  EXPECT_GT(game->camera->sky_floor, engine::Camera::NO_SKY_FLOOR);
}

TEST_F(Sea, ItStandsStillWhileSuspendedInsideAndOnUndrawnWebFramesButTheClockRunsOn) {
  struct Case {
    const char* what;
    bool web;
    std::function<void(city::drive&, city_test::World&, bool)> hold;
  };
  const Case cases[] = {
      {"suspended", false, [](city::drive& g, city_test::World&, bool on) { g.suspended = on; }},
      {"inside", false, [](city::drive& g, city_test::World&, bool on) { g.room->active = on; }},
      {"undrawn", true, [](city::drive&, city_test::World& w, bool on) { w.loop.settings.render_loop = !on; }},
  };
  for (const Case& c : cases) {
    city_test::World here;
    city::drive& g = here.start({}, city_test::district_folder(), c.web);
    city::bay& b = *g.bay;
    b.update(1.0);
    const engine::Transform3D before = b.vessels[0]->transform;
    const vec3 disc = b.water->position();
    const double clock = b.clock;
    c.hold(g, here, true);
    g.camera->set_global_transform(engine::Transform3D::translated(vec3(300.0f, 10.0f, 300.0f)));
    b.update(5.0);
    EXPECT_DOUBLE_EQ(b.clock, clock + 5.0) << c.what;
    EXPECT_EQ(b.vessels[0]->transform.origin, before.origin) << c.what;
    EXPECT_EQ(b.water->position(), disc) << c.what;
    // The floor follows the camera over the disc where it stands.
    EXPECT_FLOAT_EQ(g.camera->sky_floor, bay::sky_floor(vec3(300.0f, 10.0f, 300.0f), disc, g.camera->far)) << c.what;
    // Released, the ferry jumps to where the clock has got to.
    c.hold(g, here, false);
    b.update(0.0);
    EXPECT_NEAR(b.vessels[0]->transform.origin.x, static_cast<float>(bay::course(0, clock + 5.0).x), 1e-3f) << c.what;
    EXPECT_EQ(b.water->position(), vec3(300.0f, 0.12f, 300.0f)) << c.what;
  }
  // On the desktop a frame left undrawn does not stop the sea.
  start();
  world.loop.settings.render_loop = false;
  const double clock = sea->clock;
  sea->update(2.0);
  EXPECT_NEAR(sea->vessels[0]->transform.origin.x, static_cast<float>(bay::course(0, clock + 2.0).x), 1e-3f);
}

TEST_F(Sea, OnTheSampleTheWaterTakesTheAtlasAndTheSkylineAndTheHillsTheirHeights) {
  const std::string sample = CITY_SOURCE_DIR "/data";
  if (!std::filesystem::exists(sample + "/vlad.bin")) CITY_SKIP_MISSING("no baked sample in " << sample);
  game = &world.start({}, sample);
  sea = game->bay.get();
  ASSERT_TRUE(sea->shader && sea->hills_material);
  for (const char* name : {"detail", "skyline"}) {
    const engine::ShaderParam* p = sea->shader->param(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_NE(std::get<engine::TextureRef>(*p), nullptr) << name;
  }
  EXPECT_EQ(std::get<engine::TextureRef>(*sea->shader->param("detail")), game->town.materials());
  const engine::ShaderParam* heights = sea->hills_material->param("heightmap");
  ASSERT_NE(heights, nullptr);
  EXPECT_EQ(std::get<engine::TextureRef>(*heights), game->town.hills());
  EXPECT_TRUE(game->town.hills()->repeat);
}

TEST_F(Sea, TheMapTabHasNoGullsAndItsOwnWater) {
  start({"--map-tab"});
  ASSERT_TRUE(sea->shader);
  EXPECT_EQ(sea->shader->program(), "flight_water");
  EXPECT_TRUE(sea->vessels[0] && sea->vessels[1]);
  EXPECT_EQ(sea->flocks[0], nullptr);
  EXPECT_EQ(sea->flocks[1], nullptr);
  EXPECT_TRUE(test::all_of_type<gulls>(*sea).empty());
}

}  // namespace
