// Street lamps: the outer quarters' posts and bulb registry, the district halos and lamp cells,
// the lamp pool near the camera and its hand-over as the camera moves, and the moving lights
// (two lanterns and the head-light beam) by period, climate and view, with the renderer's
// compatibility switch turned off so that they are built and shown.
#include "tests/core/drive_fixture.h"

#include "core/drive.h"
#include "core/furnish.h"
#include "core/street_light.h"
#include "core/verge.h"
#include "engine/data/image_codec.h"
#include "maps/vista.h"
#include "engine/data/resource.h"
#include "engine/render/renderer.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/camera.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/world_environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/offscreen_window.h"
#include "tests/support/must_run.h"
#include "tests/support/picture_pixels.h"

#include <cmath>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using city::street_light;
using city::verge;
using city_test::World;
using engine::vec2;
using engine::vec3;

constexpr vec3 GAP{0.0f, -1000.0f, 0.0f};

// The camera of every pool case: at EYE, looking along -z, so the pool's focus is 11 m ahead.
constexpr vec3 EYE{-300.0f, 8.0f, -500.0f};
constexpr vec3 FOCUS{-300.0f, 8.0f, -511.0f};

vec3 off_focus(float dx, float dy, float dz) { return FOCUS + vec3(dx, dy, dz); }

// A district with lamps around FOCUS at known distances (one high lamp among them), one lamp far
// off, and two garden sites.
std::string lamp_district() {
  static const std::string folder = [] {
    const std::string dir = testing::TempDir() + "/lamp_district." + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    engine::Resource district;
    district.set("path", std::vector<vec3>{{-600.0f, 0.0f, -700.0f}, {-400.0f, 0.0f, -680.0f}});
    district.set("lights", std::vector<vec3>{
                               off_focus(0.0f, 0.0f, 3.0f),     // 3 m
                               off_focus(40.0f, 0.0f, 0.0f),    // 40 m, the next cell east
                               off_focus(-5.0f, 0.0f, 0.0f),    // 5 m
                               off_focus(0.0f, 52.8f, 0.0f),    // just inside the reach, above 65 m
                               off_focus(0.0f, 0.0f, -53.0f),   // just outside
                               off_focus(20.0f, 0.0f, 20.0f),   // 28.3 m
                               {900.0f, 6.0f, 900.0f},          // far away
                           });
    district.set("gardens", std::vector<vec3>{{-310.0f, 0.0f, -520.0f}, {500.0f, 0.0f, 500.0f}});
    engine::save_resource(district, dir + "/district");
    return dir;
  }();
  return folder;
}

void look_from(city::drive& game, const vec3& eye) { game.camera->set_global_transform({engine::mat3(1.0f), eye}); }

std::vector<vec3> road_lamps(const city::drive& game) {
  if (!game.road_material) return {};
  const auto* lamps = game.road_material->param_as<std::vector<vec3>>("lamps");
  return lamps ? *lamps : std::vector<vec3>{};
}

float gap_free(const std::vector<vec3>& pool) {
  float n = 0;
  for (const vec3& p : pool) n += p == GAP ? 0.0f : 1.0f;
  return n;
}

// ---- verge ------------------------------------------------------------------------------------

TEST(Verge, PoleIsSixSteelBoxesWithTheBulbUnderTheHead) {
  verge v;
  ASSERT_TRUE(v.pole);
  ASSERT_EQ(v.pole->surfaces.size(), 1u);
  EXPECT_EQ(v.pole->surfaces[0].material, v.steel);
  EXPECT_NEAR(v.steel->metallic, 0.48f, 1e-6f);
  EXPECT_NEAR(v.steel->roughness, 0.42f, 1e-6f);
  const size_t box_vertices = engine::box_arrays().positions.size();
  EXPECT_EQ(v.pole->surfaces[0].arrays.positions.size(), 6 * box_vertices);
  const engine::AABB box = engine::mesh_aabb(*v.pole);
  // The shaft reaches 0.62 m below the base; the head's top is 0.157 m above the bulb.
  EXPECT_NEAR(box.position.y, 3.015f - 3.635f, 1e-4f);
  EXPECT_NEAR(box.end().y, verge::TIP.y + 0.096f + 0.061f, 1e-4f);
  // The arm rises toward +x: its far end lies above its near end, and the head reaches past TIP.
  EXPECT_GT(box.end().x, verge::TIP.x + 0.3f);
  ASSERT_TRUE(v.glow);
  const engine::AABB quad = engine::mesh_aabb(*v.glow);
  EXPECT_NEAR(quad.size.x, 1.0f, 1e-6f);
  EXPECT_NEAR(quad.size.y, 1.0f, 1e-6f);
}

TEST(Verge, IncludeDrawsPostsAndHalosAndRegistersBulbsInPostOrder) {
  verge v;
  engine::Node area;
  auto halo = std::make_shared<engine::ShaderMaterial>("halo");
  const float nan = std::nanf("");
  // Two posts, one with a broken record, and a trailing partial record.
  const std::vector<float> posts{10.0f, 2.0f, 20.0f, 0.0f,   -5.0f, 1.0f, 7.0f, 1.2f,
                                 nan,   0.0f, 0.0f,  0.0f,   3.0f,  4.0f};
  v.include(31, posts, &area, halo);
  ASSERT_EQ(v.bulbs.count(31), 1u);
  const std::vector<vec3>& bulbs = v.bulbs.at(31);
  ASSERT_EQ(bulbs.size(), 2u);
  EXPECT_NEAR(glm::distance(bulbs[0], vec3(11.63f, 8.96f, 20.0f)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(bulbs[1], vec3(-5.0f + 1.63f * std::cos(1.2f), 7.96f, 7.0f - 1.63f * std::sin(1.2f))), 0.0f,
              1e-5f);
  ASSERT_EQ(area.children().size(), 2u);
  auto* poles = dynamic_cast<engine::MultiMeshInstance*>(area.children()[0].get());
  auto* halos = dynamic_cast<engine::MultiMeshInstance*>(area.children()[1].get());
  ASSERT_NE(poles, nullptr);
  ASSERT_NE(halos, nullptr);
  EXPECT_EQ(poles->mesh(), v.pole);
  EXPECT_EQ(halos->mesh(), v.glow);
  EXPECT_EQ(halos->material_override, halo);
  EXPECT_EQ(poles->instance_count(), 2u);
  EXPECT_EQ(halos->instance_count(), 2u);
  EXPECT_FLOAT_EQ(poles->visibility_range_end, 347.0f);
  EXPECT_FLOAT_EQ(halos->visibility_range_end, 355.0f);
  EXPECT_EQ(poles->cast_shadow, engine::ShadowCasting::off);
  EXPECT_EQ(halos->cast_shadow, engine::ShadowCasting::off);
  for (size_t i = 0; i < 2; ++i) {
    // The post's pose carries TIP onto the registered bulb; the halo sits on it at size 6.
    EXPECT_NEAR(glm::distance(poles->instance_transform(i) * verge::TIP, bulbs[i]), 0.0f, 1e-5f);
    const engine::Transform3D h = halos->instance_transform(i);
    EXPECT_NEAR(glm::distance(h.origin, bulbs[i]), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(h.basis[0]), 6.0f, 1e-5f);
    EXPECT_NEAR(glm::length(h.basis[1]), 6.0f, 1e-5f);
  }
}

TEST(Verge, EmptyOrUnusableListsAddNothing) {
  verge v;
  engine::Node area;
  auto halo = std::make_shared<engine::ShaderMaterial>("halo");
  for (const std::vector<float>& posts : {std::vector<float>{}, std::vector<float>{1.0f, 2.0f, 3.0f},
                                          std::vector<float>{0.0f, std::nanf(""), 0.0f, 0.0f}}) {
    v.include(40, posts, &area, halo);
    EXPECT_TRUE(area.children().empty());
    EXPECT_TRUE(v.bulbs.empty());
  }
  v.include(40, {0.0f, 0.0f, 0.0f, 0.0f}, nullptr, halo);
  EXPECT_TRUE(v.bulbs.empty());
  EXPECT_EQ(v.batch(nullptr, v.glow, 3, 494.0f), nullptr);
}

TEST(Verge, BatchIsAnEmptyShadowlessBatchUnderTheArea) {
  verge v;
  engine::Node area;
  engine::MultiMeshInstance* b = v.batch(&area, v.glow, 5, 494.0f);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->parent(), &area);
  EXPECT_EQ(b->instance_count(), 5u);
  EXPECT_EQ(b->mesh(), v.glow);
  EXPECT_FLOAT_EQ(b->visibility_range_end, 494.0f);
  EXPECT_EQ(b->cast_shadow, engine::ShadowCasting::off);
}

TEST(Verge, NearbyReadsOnlyCloseQuartersAndBulbsWithinReach) {
  verge v;
  const vec3 focus{1000.0f, 10.0f, 2000.0f};
  v.bulbs[30] = {focus + vec3(52.8f, 0.0f, 0.0f), focus + vec3(0.0f, 0.0f, 53.0f), focus + vec3(3.0f, 4.0f, 0.0f)};
  v.bulbs[31] = {focus + vec3(1.0f, 0.0f, 0.0f)};  // centre 258 m off on z
  v.bulbs[32] = {focus + vec3(2.0f, 0.0f, 0.0f)};  // centre 258 m off on x
  v.bulbs[33] = {focus + vec3(4.0f, 0.0f, 0.0f)};  // centre exactly 257 m off on both
  v.bulbs[34] = {focus + vec3(5.0f, 0.0f, 0.0f)};  // no centre
  const std::map<int, vec2> centres{{30, {focus.x + 100.0f, focus.z - 100.0f}},
                                    {31, {focus.x, focus.z + 258.0f}},
                                    {32, {focus.x - 258.0f, focus.z}},
                                    {33, {focus.x + 257.0f, focus.z - 257.0f}}};
  std::vector<vec3> result{vec3(7.0f)};
  v.nearby(focus, centres, result);
  ASSERT_EQ(result.size(), 4u);
  EXPECT_EQ(result[0], vec3(7.0f));  // appended, never cleared
  EXPECT_EQ(result[1], v.bulbs[30][0]);
  EXPECT_EQ(result[2], v.bulbs[30][2]);
  EXPECT_EQ(result[3], v.bulbs[33][0]);
}

// ---- the district lamps and the pool ----------------------------------------------------------

TEST(StreetLamps, DistrictHalosAndCellsComeFromTheLights) {
  World w;
  city::drive& game = w.start({}, lamp_district());
  const auto lights = game.town.lights();
  engine::MultiMeshInstance* halos = nullptr;
  for (const auto& child : game.children()) {
    auto* b = dynamic_cast<engine::MultiMeshInstance*>(child.get());
    if (b != nullptr && b->material_override == game.halo) halos = b;
  }
  ASSERT_NE(halos, nullptr);
  ASSERT_EQ(halos->instance_count(), lights.size());
  EXPECT_FLOAT_EQ(halos->visibility_range_end, 0.0f);
  EXPECT_EQ(halos->cast_shadow, engine::ShadowCasting::off);
  size_t filed = 0;
  for (size_t i = 0; i < lights.size(); ++i) {
    const engine::Transform3D t = halos->instance_transform(i);
    EXPECT_NEAR(glm::length(t.basis[0]), lights[i].y > 65.0f ? 12.0f : 6.0f, 1e-5f) << i;
    EXPECT_NEAR(glm::distance(t.origin, lights[i] - vec3(0.0f, 0.18f, 0.0f)), 0.0f, 1e-4f) << i;
    const auto cell = game.lamp_cells.find({static_cast<int>(std::floor(lights[i].x / 60.0f)),
                                            static_cast<int>(std::floor(lights[i].z / 60.0f))});
    ASSERT_NE(cell, game.lamp_cells.end()) << i;
    EXPECT_NE(std::find(cell->second.begin(), cell->second.end(), lights[i]), cell->second.end()) << i;
  }
  for (const auto& [key, points] : game.lamp_cells) filed += points.size();
  EXPECT_EQ(filed, lights.size());
  // The halo sprites blend; set_period gives them the lighting level.
  EXPECT_TRUE(game.halo->transparent);
  game.set_period(3);
  const float* strength = game.halo->param_as<float>("strength");
  ASSERT_NE(strength, nullptr);
  EXPECT_FLOAT_EQ(*strength, 1.0f);
}

TEST(StreetLamps, PoolIsTheNearestLampsAheadOfTheCameraThenGaps) {
  World w;
  city::drive& game = w.start({}, lamp_district());
  look_from(game, EYE);
  game.update_lights();
  const std::vector<vec3> pool = road_lamps(game);
  ASSERT_EQ(pool.size(), 8u);
  // Nearest first; the lamp 53 m off and the far one are out; the rest are gaps.
  const std::vector<vec3> expected{off_focus(0.0f, 0.0f, 3.0f), off_focus(-5.0f, 0.0f, 0.0f),
                                   off_focus(20.0f, 0.0f, 20.0f), off_focus(40.0f, 0.0f, 0.0f),
                                   off_focus(0.0f, 52.8f, 0.0f), GAP, GAP, GAP};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(pool[i], expected[i]) << i;
  // The car's glints take the first four.
  ASSERT_TRUE(game.coupe->paint);
  const auto* glints = game.coupe->paint->param_as<std::vector<vec3>>("street_glints");
  ASSERT_NE(glints, nullptr);
  EXPECT_EQ(*glints, std::vector<vec3>(expected.begin(), expected.begin() + 4));
  // The garden nearest the focus goes to the terrain.
  if (auto terrain = game.surfaces.find(0); terrain != game.surfaces.end() && terrain->second) {
    const vec3* garden = terrain->second->param_as<vec3>("garden");
    ASSERT_NE(garden, nullptr);
    EXPECT_EQ(*garden, vec3(-310.0f, 0.0f, -520.0f));
  }
}

TEST(StreetLamps, PoolHandsOverAsTheCameraMovesAndQuartersComeAndGo) {
  World w;
  city::drive& game = w.start({}, lamp_district());
  // Far from every district lamp: only gaps, and the garden stays where the nearest site is.
  look_from(game, {2000.0f, 8.0f, 2000.0f});
  game.update_lights();
  EXPECT_EQ(gap_free(road_lamps(game)), 0.0f);
  // An outer quarter's posts come in near there: their bulbs join the pool, nearest first.
  engine::Node* node = game.add_child(std::make_unique<engine::Node>("quarter_test"));
  const int id = 25 + 40 + 61 * 60;
  game.centres[id] = {2000.0f, 1989.0f};
  game.verge.include(id, {2000.0f, 0.0f, 1975.0f, 0.0f, 2010.0f, 0.0f, 1989.0f, 3.1f}, node, game.halo);
  game.update_lights();
  std::vector<vec3> pool = road_lamps(game);
  ASSERT_EQ(gap_free(pool), 2.0f);
  const auto& bulbs = game.verge.bulbs.at(id);
  const vec3 focus{2000.0f, 8.0f, 1989.0f};
  EXPECT_EQ(pool[0], glm::distance(bulbs[0], focus) < glm::distance(bulbs[1], focus) ? bulbs[0] : bulbs[1]);
  // Dropped by streaming, the quarter takes its bulbs out of the next pool.
  game.unload_quarter(id);
  game.update_lights();
  EXPECT_EQ(gap_free(road_lamps(game)), 0.0f);
  // Moving the camera back to the district lamps hands the pool over to them.
  look_from(game, EYE);
  game.update_lights();
  pool = road_lamps(game);
  EXPECT_EQ(gap_free(pool), 5.0f);
  EXPECT_EQ(pool[0], off_focus(0.0f, 0.0f, 3.0f));
  // Turned to look along +x, the focus moves 11 m east: the lamp 40 m east comes closer than the
  // one 28 m off.
  game.camera->set_global_transform({engine::mat3(glm::angleAxis(-engine::PI / 2.0f, vec3(0.0f, 1.0f, 0.0f))), EYE});
  game.update_lights();
  pool = road_lamps(game);
  const vec3 east = EYE + vec3(11.0f, 0.0f, 0.0f);
  for (size_t i = 1; i < 8 && pool[i] != GAP; ++i) {
    EXPECT_LE(glm::distance(pool[i - 1], east), glm::distance(pool[i], east)) << i;
  }
}

TEST(StreetLamps, PoolKeepsOnlyTheEightNearest) {
  World w;
  city::drive& game = w.start({}, lamp_district());
  const vec3 focus{3000.0f, 6.0f, 2989.0f};
  std::vector<float> posts;
  for (int i = 0; i < 12; ++i) {
    // Bulbs at 1..12 m east of the focus (the post foot 1.63 m west of its bulb at yaw 0).
    posts.insert(posts.end(), {focus.x + float(12 - i) - 1.63f, focus.y - 6.96f, focus.z, 0.0f});
  }
  const int id = 25 + 45 + 61 * 62;
  game.centres[id] = {focus.x, focus.z};
  game.verge.include(id, posts, game.add_child(std::make_unique<engine::Node>("q")), game.halo);
  look_from(game, focus + vec3(0.0f, 0.0f, 11.0f));
  game.update_lights();
  const std::vector<vec3> pool = road_lamps(game);
  ASSERT_EQ(pool.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(pool[i].x - focus.x, float(i + 1), 1e-3f) << i;
}

// ---- the moving lights -----------------------------------------------------------------------

// The game with the moving lights switched on (the compatibility renderer turns them off) and the
// camera EYE, with the pool refreshed for a given period and climate.
struct Lights {
  World w;
  city::drive& game;
  street_light& lights;
  Lights() : game(w.start({}, lamp_district())), lights(game.street_light) {
    lights.road_only = false;
    look_from(game, EYE);
  }
  void set(int period, int climate) {
    game.set_weather(climate);
    game.set_period(period);
  }
  bool any_lantern() const { return lights.lanterns[0]->visible || lights.lanterns[1]->visible; }
};

TEST(MovingLights, MadeHiddenAndCompatibilityShowsNone) {
  World w;
  city::drive& game = w.start({}, lamp_district());
  street_light& lights = game.street_light;
  EXPECT_TRUE(lights.road_only);  // the game reports the compatibility renderer
  ASSERT_EQ(lights.lanterns.size(), 2u);
  ASSERT_NE(lights.beam, nullptr);
  EXPECT_EQ(lights.beam->parent(), game.vehicle);
  for (engine::PointLight* l : lights.lanterns) {
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->parent(), &game);
    EXPECT_EQ(l->cull_mask, 1u);
    EXPECT_FLOAT_EQ(l->range, 15.0f);
  }
  EXPECT_EQ(lights.beam->cull_mask, 1u);
  // The beam shines along the vehicle's +z, tilted down by 0.097 rad.
  const vec3 along = -lights.beam->transform.basis[2];
  EXPECT_NEAR(glm::distance(along, vec3(0.0f, -std::sin(0.097f), std::cos(0.097f))), 0.0f, 1e-5f);
  look_from(game, EYE);
  game.set_period(3);
  EXPECT_FALSE(lights.lanterns[0]->visible || lights.lanterns[1]->visible || lights.beam->visible);
  // The halos, the road's lamps and the glints work all the same.
  EXPECT_GT(gap_free(road_lamps(game)), 0.0f);
}

TEST(MovingLights, ByPeriodAndClimate) {
  struct Case {
    int period, climate;
    bool on;
    float strength;  // when on
  };
  const Case cases[] = {
      {3, 0, true, 1.0f},     {3, 1, true, 1.0f},     {3, 2, true, 1.0f},     {3, 3, true, 1.0f},
      {0, 0, false, 0.0f},    {0, 1, true, 0.3158f},  {0, 2, true, 0.3520f},  {0, 3, true, 0.1534f},
      {1, 0, false, 0.0f},    {1, 1, false, 0.0f},    {1, 2, false, 0.0f},    {1, 3, false, 0.0f},
      {2, 0, false, 0.0f},    {2, 1, true, 0.8522f},  {2, 2, true, 0.8651f},  {2, 3, true, 0.7904f},
  };
  Lights l;
  for (const Case& c : cases) {
    SCOPED_TRACE("period " + std::to_string(c.period) + " climate " + std::to_string(c.climate));
    l.set(c.period, c.climate);
    const float s = street_light::strength(l.game.night_lights);
    EXPECT_EQ(l.lights.beam->visible, c.on);
    EXPECT_EQ(l.any_lantern(), c.on);
    if (!c.on) continue;
    EXPECT_NEAR(s, c.strength, 2e-3f);
    EXPECT_NEAR(l.lights.beam->energy, 2.16f * s, 1e-5f);
    EXPECT_FLOAT_EQ(l.lights.beam->range, c.climate == 1 ? 21.0f : 28.0f);
    EXPECT_EQ(l.lights.beam->transform.origin, street_light::BEAM_CAR);
  }
  // Sunset when dry is off although its strength would be about 0.71.
  l.set(2, 0);
  EXPECT_NEAR(street_light::strength(l.game.night_lights), 0.71f, 0.01f);
}

TEST(MovingLights, LanternsTakeThePoolInOrderWithin31Metres) {
  Lights l;
  l.set(3, 0);
  // Pool order: 3 m, 5 m, 28.3 m, 40 m, 52.8 m from the focus; from the camera the first two lie
  // 8 m and 12.1 m away.
  ASSERT_TRUE(l.lights.lanterns[0]->visible);
  ASSERT_TRUE(l.lights.lanterns[1]->visible);
  const vec3 first = off_focus(0.0f, 0.0f, 3.0f), second = off_focus(-5.0f, 0.0f, 0.0f);
  EXPECT_NEAR(glm::distance(l.lights.lanterns[0]->global_position(), first - vec3(0.0f, 0.49f, 0.0f)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(l.lights.lanterns[1]->global_position(), second - vec3(0.0f, 0.49f, 0.0f)), 0.0f, 1e-4f);
  EXPECT_NEAR(l.lights.lanterns[0]->energy, 3.65f, 1e-5f);  // nearer than 19 m: full energy

  // Pools made by hand: the distance cut and the fade, gaps never lit.
  const vec3 eye = l.game.camera->global_position();
  struct Case {
    std::vector<vec3> pool;
    std::vector<float> energies;  // per lantern; negative = hidden
  };
  const Case cases[] = {
      {{eye + vec3(15.0f, 0.0f, -20.0f), GAP, GAP}, {0.5f * 3.65f, -1.0f}},           // 25 m: half
      {{eye + vec3(0.0f, 0.0f, -31.0f), eye + vec3(0.0f, 0.0f, 31.5f)}, {0.0f, -1.0f}},  // 31 m: shown, zero
      {{eye + vec3(40.0f, 0.0f, 0.0f), eye + vec3(0.0f, 10.0f, 0.0f), eye + vec3(1.0f, 0.0f, 0.0f)},
       {3.65f, 3.65f}},                                                                  // far one skipped
      {{GAP, GAP, GAP, GAP, GAP, GAP, GAP, GAP}, {-1.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    l.lights.refresh(l.game, c.pool);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(l.lights.lanterns[i]->visible, c.energies[i] >= 0.0f);
      if (c.energies[i] >= 0.0f) {
        EXPECT_NEAR(l.lights.lanterns[i]->energy, c.energies[i], 1e-4f);
      }
    }
  }
  // Swapped places in the pool swap the lanterns.
  const vec3 a = eye + vec3(3.0f, 0.0f, 0.0f), b = eye + vec3(-3.0f, 0.0f, 0.0f);
  l.lights.refresh(l.game, {a, b});
  EXPECT_NEAR(l.lights.lanterns[0]->global_position().x, a.x, 1e-4f);
  l.lights.refresh(l.game, {b, a});
  EXPECT_NEAR(l.lights.lanterns[0]->global_position().x, b.x, 1e-4f);
}

TEST(MovingLights, LanternColourByBand) {
  struct Case {
    vec3 lamp;
    std::string_view tint;
  };
  const Case cases[] = {
      {{0.0f, 6.0f, 0.0f}, street_light::AMBER},     // band 0
      {{12.5f, 6.0f, 0.0f}, street_light::WARM},     // band 1
      {{37.5f, 6.0f, 0.0f}, street_light::AMBER},    // band 3
      {{-12.4f, 6.0f, 0.0f}, street_light::WARM},    // band -1
      {{-37.0f, 6.0f, 0.0f}, street_light::AMBER},   // band -3
      {{0.0f, 6.0f, -20.0f}, street_light::WARM},    // band -1 on z
      {{-50.0f, 6.0f, 20.0f}, street_light::AMBER},  // -4 + 1 = -3
  };
  for (const Case& c : cases) EXPECT_EQ(street_light::tint(c.lamp), c.tint) << c.lamp.x << ", " << c.lamp.z;
  Lights l;
  l.set(3, 0);
  const vec3 eye = l.game.camera->global_position();
  const vec3 lamp = eye + vec3(2.0f, 0.0f, 0.0f);
  l.lights.refresh(l.game, {lamp});
  EXPECT_EQ(l.lights.lanterns[0]->color, vec3(city::furnish::color(street_light::tint(lamp))));
}

TEST(MovingLights, DarkConditionsAndTheViewSwitchThem) {
  Lights l;
  l.set(3, 1);
  ASSERT_TRUE(l.lights.beam->visible);
  ASSERT_TRUE(l.any_lantern());
  struct Case {
    const char* what;
    std::function<void(city::drive&, bool)> set;
  };
  const Case cases[] = {
      {"interior", [](city::drive& g, bool on) { g.room->active = on; }},
      {"map screen", [](city::drive& g, bool on) { g.vista->visible = on; }},
      {"low memory", [](city::drive& g, bool on) { g.low_memory_seconds = on ? 45.0 : 0.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(l.game, true);
    l.game.update_lights();
    EXPECT_FALSE(l.lights.beam->visible);
    EXPECT_FALSE(l.any_lantern());
    c.set(l.game, false);
    l.game.update_lights();
    EXPECT_TRUE(l.lights.beam->visible);
    EXPECT_TRUE(l.any_lantern());
  }
  // Walking or riding as a friend's passenger hides the beam only.
  l.game.person->walking = true;
  l.game.update_lights();
  EXPECT_FALSE(l.lights.beam->visible);
  EXPECT_TRUE(l.any_lantern());
  l.game.person->walking = false;
  l.game.party.driver = 7;
  l.game.update_lights();
  EXPECT_FALSE(l.lights.beam->visible);
  l.game.party.driver = 0;
  // On the motorcycle the beam sits lower and is weaker.
  l.game.moto->visible = true;
  l.game.update_lights();
  EXPECT_TRUE(l.lights.beam->visible);
  EXPECT_EQ(l.lights.beam->transform.origin, street_light::BEAM_MOTO);
  EXPECT_NEAR(l.lights.beam->energy, 1.46f, 1e-5f);
  l.game.moto->visible = false;
  // Between refreshes nothing changes; `dark` hides all three.
  l.game.person->walking = true;
  EXPECT_TRUE(l.lights.beam->visible);
  l.lights.dark();
  EXPECT_FALSE(l.lights.beam->visible);
  EXPECT_FALSE(l.any_lantern());
}

TEST(MovingLights, MapScreenDarkensThemAndItsClosingRefreshesThePool) {
  Lights l;
  l.set(3, 0);
  ASSERT_TRUE(l.any_lantern());
  l.game.vista->open(vec2(0.0f));
  EXPECT_FALSE(l.any_lantern());
  EXPECT_FALSE(l.lights.beam->visible);
  l.game.road_material->set_param("lamps", std::vector<vec3>{});
  l.game.vista->close();
  EXPECT_EQ(road_lamps(l.game).size(), 8u);
  EXPECT_TRUE(l.any_lantern());
  EXPECT_TRUE(l.lights.beam->visible);
}

TEST(MovingLights, PoolRefreshedEveryTwelfthPhysicsStep) {
  Lights l;
  l.set(3, 0);
  // The physics step refreshes the pool (here seen on the road's lamps) on the step whose count
  // modulo 12 is 1, and on no other.
  for (int steps = 0; steps < 30; ++steps) {
    l.game.road_material->set_param("lamps", std::vector<vec3>{});
    l.game.physics_step(1.0 / 60.0);
    EXPECT_EQ(road_lamps(l.game).size(), l.game.frames % 12 == 1 ? 8u : 0u) << l.game.frames;
  }
  EXPECT_GE(l.game.frames, 25);
}

// ---- pictures ---------------------------------------------------------------------------------

// Share of the picture's pixels that pass `test`.
template <class Test>
double share(const engine::Image& img, Test test) {
  size_t n = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) n += test(test::pixel(img, vec2(float(x), float(y)))) ? 1 : 0;
  }
  return double(n) / double(std::max(1, img.width * img.height));
}

// One halo sprite drawn on its own: a round warm glow of the instance's size, centred on the
// instance and facing the camera from any side, bright at full strength and faint at a low one.
TEST(StreetLampPictures, HaloIsACameraFacingGlowOfItsScale) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(200, 200, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  engine::SceneTree tree;
  engine::Node* world = tree.set_current_scene(std::make_unique<engine::Node>("world"));
  auto* env = world->add<engine::WorldEnvironment>("env");
  env->environment->background = engine::Environment::Background::color;
  env->environment->background_color = engine::vec4(0.0f, 0.0f, 0.0f, 1.0f);
  auto* camera = world->add<engine::Camera>("camera");
  camera->set_perspective(90.0f, 0.1f, 100.0f);
  camera->make_current();
  verge v;
  auto halo = std::make_shared<engine::ShaderMaterial>("halo");
  halo->transparent = true;
  halo->double_sided = true;
  engine::MultiMeshInstance* batch = v.batch(world, v.glow, 1, 0.0f);
  ASSERT_NE(batch, nullptr);
  batch->material_override = halo;
  // At 10 m with a 90 degree view, a sprite of 10 m spans half the picture's width.
  const vec3 centre{0.0f, 0.0f, -10.0f};
  batch->set_instance_transform(0, {engine::mat3(10.0f), centre});
  for (float yaw : {0.0f, 1.2f}) {  // looking straight at it, then from the side
    SCOPED_TRACE(yaw);
    const engine::mat3 turn = glm::mat3_cast(glm::angleAxis(yaw, vec3(0.0f, 1.0f, 0.0f)));
    camera->transform = {turn, centre - turn * vec3(0.0f, 0.0f, -10.0f)};
    float lit[2] = {0.0f, 0.0f};
    for (int i = 0; i < 2; ++i) {
      halo->set_param("strength", i == 0 ? 1.0f : 0.1f);
      backend->draw(tree);
      const engine::Image img = backend->renderer()->read_pixels();
      backend->present();
      if (i == 0 && yaw == 0.0f) engine::save_png(img, CITY_BINARY_DIR "/lamps_halo.png");
      const test::Rgb middle = test::pixel(img, vec2(100.0f, 100.0f));
      const test::Rgb edge = test::pixel(img, vec2(100.0f + 45.0f, 100.0f));
      const test::Rgb outside = test::pixel(img, vec2(100.0f + 60.0f, 100.0f));
      lit[i] = float(middle.r);
      EXPECT_GE(middle.r, middle.b);  // warm
      EXPECT_LT(edge.r, middle.r);    // fading outward
      EXPECT_LT(outside.r + outside.g + outside.b, 6);
    }
    EXPECT_GT(lit[0], 200.0f);
    EXPECT_LT(lit[1], 0.3f * lit[0]);
  }
}

// Brightness (r + g + b) summed over the rows from `top` (a share of the height) to the bottom.
double brightness(const engine::Image& img, double top) {
  double sum = 0.0;
  for (int y = static_cast<int>(top * img.height); y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const test::Rgb c = test::pixel(img, vec2(float(x), float(y)));
      sum += c.r + c.g + c.b;
    }
  }
  return sum;
}

// The start street on the baked sample by day, at dusk in rain and at night, with the moving
// lights on: saved as lamps_day.png, lamps_dusk.png and lamps_night.png in the build folder, and
// lamps_near.png from the road 20 m before the next lamp at night. The halos of the lamps in view
// glow at dusk and night and not by day; near the lamp, its patch of light brightens the road.
TEST(StreetLampPictures, StartStreetByDayDuskAndNight) {
  const std::string sample = CITY_SOURCE_DIR "/data";
  if (!std::filesystem::exists(sample + "/vlad.bin")) CITY_SKIP_MISSING("no baked sample in " << sample);
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(640, 360, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  {
    city_test::BackendWorld w(*backend, sample);
    city::drive& game = *w.game;
    engine::SceneTree& tree = w.tree;
    engine::MainLoop& loop = w.loop;
    engine::ManualClock& clock = w.clock;
    ASSERT_TRUE(game.started);
    game.street_light.road_only = false;
    const vec2 screen(640.0f, 360.0f);
    const auto draw = [&](const std::string& file) {
      backend->draw(tree);
      engine::Image img = backend->renderer()->read_pixels();
      backend->present();
      if (!file.empty()) engine::save_png(img, std::string(CITY_BINARY_DIR "/") + file);
      return img;
    };
    struct Shot {
      int period, climate;
      const char* file;
      int glowing;  // lamps in view drawn bright and warm at their heads
    };
    Shot shots[] = {{1, 0, "lamps_day.png", 0}, {2, 1, "lamps_dusk.png", 0}, {3, 0, "lamps_night.png", 0}};
    int in_view = 0;
    for (Shot& shot : shots) {
      game.set_weather(shot.climate);
      game.set_period(shot.period);
      // The quarters around the start stream in during the first shot's frames.
      const int frames = &shot == &shots[0] ? 150 : 8;
      for (int i = 0; i < frames && !loop.exit_requested(); ++i) {
        loop.iterate(clock.now_seconds());
        clock.advance_usec(16667);
      }
      const engine::Image img = draw(shot.file);
      ASSERT_EQ(img.width, 640);
      in_view = 0;
      for (const vec3& lamp : game.town.lights()) {
        if (glm::distance(lamp, game.camera->global_position()) > 90.0f || game.camera->is_position_behind(lamp)) continue;
        const vec2 px = game.camera->unproject_position(lamp - vec3(0.0f, 0.18f, 0.0f), screen);
        if (px.x < 0.0f || px.y < 0.0f || px.x >= screen.x || px.y >= screen.y) continue;
        ++in_view;
        const test::Rgb c = test::pixel(img, px);
        if (c.r > 235 && c.g > 200 && c.b > 150 && c.r >= c.b) ++shot.glowing;
      }
      EXPECT_EQ(game.street_light.lanterns[0]->visible, shot.period != 1) << shot.file;
    }
    ASSERT_GE(in_view, 2);
    EXPECT_GE(shots[1].glowing, in_view / 2 + 1);
    EXPECT_GE(shots[2].glowing, in_view / 2 + 1);
    EXPECT_LT(shots[0].glowing, shots[2].glowing);

    // At night, from 20 m before the lamp ahead, looking at the road under it; then the same
    // frame with the road's lamps all gaps.
    const std::vector<vec3> pool = road_lamps(game);
    ASSERT_EQ(pool.size(), 8u);
    const vec3 forward = glm::normalize(vec3(std::sin(1.30415f), 0.0f, std::cos(1.30415f)));
    vec3 ahead = GAP;
    for (const vec3& lamp : pool) {
      if (lamp != GAP && glm::dot(lamp - game.camera->global_position(), forward) > 0.0f) {
        ahead = lamp;
        break;
      }
    }
    ASSERT_NE(ahead, GAP);
    game.camera->set_global_transform({engine::mat3(1.0f), ahead - forward * 20.0f - vec3(0.0f, 3.0f, 0.0f)});
    game.camera->look_at(ahead - vec3(0.0f, 6.0f, 0.0f));
    game.update_lights();
    const engine::Image lit = draw("lamps_near.png");
    game.road_material->set_param("lamps", std::vector<vec3>(8, GAP));
    const engine::Image unlit = draw("");
    EXPECT_GT(brightness(lit, 0.5), 1.03 * brightness(unlit, 0.5));
  }
}

}  // namespace
