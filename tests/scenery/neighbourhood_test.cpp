// The homes dresser: its rules as tables, one quarter dressed by hand on a small district, and the
// baked sample streamed out and in again.
#include "scenery/neighbourhood.h"

#include "characters/driver.h"
#include "core/drive.h"
#include "core/furnish.h"
#include "engine/physics/static_body.h"
#include "engine/scene/batch_set.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/mesh_instance.h"
#include "scenery/courtyard.h"
#include "tests/core/drive_fixture.h"
#include "tests/support/must_run.h"
#include "tests/support/scene_walk.h"
#include "vehicles/actor_keys.h"
#include "vehicles/road_incidents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace {

using city::neighbourhood;
using engine::Transform3D;
using engine::vec3;

// ---- rules ------------------------------------------------------------------------------------

TEST(HomesRules, AccessPathTakesTheFirstDoorStraightBehindTheYard) {
  const Transform3D yard = neighbourhood::pose(vec3(100.0f, 5.0f, -40.0f), 0.7f);
  const auto door = [&](float x, float z) {
    const vec3 w = yard * vec3(x, 0.0f, z);
    return std::vector<float>{w.x, w.y, w.z, 0.0f, 3.0f};
  };
  struct Case {
    float x, z;
    int tiles;  // 0: no path
    float stride;
  };
  const Case cases[] = {
      {0.0f, -12.0f, 7, 0.7914f},   {0.0f, -22.1f, 20, 0.782f},  {0.09f, -12.0f, 7, 0.7914f},
      {-0.09f, -22.1f, 20, 0.782f}, {0.1f, -15.0f, 0, 0.0f},     {0.0f, -11.9f, 0, 0.0f},
      {0.0f, -22.2f, 0, 0.0f},      {0.0f, 15.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const std::optional<neighbourhood::Path> path = neighbourhood::access_path(yard, door(c.x, c.z));
    if (c.tiles == 0) {
      EXPECT_FALSE(path) << c.x << " " << c.z;
      continue;
    }
    ASSERT_TRUE(path) << c.x << " " << c.z;
    EXPECT_EQ(path->tiles, c.tiles) << c.z;
    EXPECT_NEAR(path->stride, c.stride, 2e-4f) << c.z;
  }
  // The first qualifying row wins even when a later one is nearer; a broken row is passed over.
  std::vector<float> rows = door(0.0f, -20.0f);
  const std::vector<float> nearer = door(0.0f, -13.0f);
  rows.insert(rows.begin(), {NAN, 0.0f, 0.0f, 0.0f, 1.0f});
  rows.insert(rows.end(), nearer.begin(), nearer.end());
  const std::optional<neighbourhood::Path> first = neighbourhood::access_path(yard, rows);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->tiles, static_cast<int>(std::ceil((20.0f - 6.46f) / 0.81f)));
}

TEST(HomesRules, VariantsFollowTheirHashesWithNonNegativeModulo) {
  struct Case {
    float x, z;
    int storey, garden, porch, detail;
  };
  // round(3x + 7z) + 3j mod 7; round(0.31x + 0.89z) mod 3; round(1.43x + 2.53z) mod 3.
  const Case cases[] = {
      {0.0f, 0.0f, 0, 0, 0, 0},
      {1.0f, 0.0f, 0, 3, 0, 1},        // 3 | round(0.31) = 0 | round(1.43) = 1
      {0.0f, 1.0f, 2, 6, 1, 0},        // 7 + 6 = 13 -> 6 | round(0.89) = 1 | round(2.53) = 3 -> 0
      {-1.0f, 0.0f, 0, 4, 0, 2},       // -3 -> 4 | round(-0.31) = 0 | round(-1.43) = -1 -> 2
      {-490.25f, -686.75f, 1, 0, 0, 0},  // filled in below from the formulas
  };
  for (const Case& c : cases) {
    if (c.x == -490.25f) {
      const long g = std::lround(3.0 * c.x + 7.0 * c.z) + 3 * c.storey;
      EXPECT_EQ(neighbourhood::garden_variant(c.x, c.z, c.storey), ((g % 7) + 7) % 7);
      const long p = std::lround(0.31 * c.x + 0.89 * c.z);
      EXPECT_EQ(neighbourhood::porch_colour(c.x, c.z), ((p % 3) + 3) % 3);
      continue;
    }
    EXPECT_EQ(neighbourhood::garden_variant(c.x, c.z, c.storey), c.garden) << c.x << " " << c.z;
    EXPECT_EQ(neighbourhood::porch_colour(c.x, c.z), c.porch) << c.x << " " << c.z;
    EXPECT_EQ(neighbourhood::detail_variant(c.x, c.z), c.detail) << c.x << " " << c.z;
  }
  // The two cars of a yard differ; numbers stay in 0..11 at negative coordinates.
  for (const float x : {-1000.5f, -3.0f, 0.0f, 77.25f}) {
    const int a = neighbourhood::car_number(x, -600.0f, -1), b = neighbourhood::car_number(x, -600.0f, 1);
    EXPECT_NE(a, b);
    for (const int n : {a, b}) {
      EXPECT_GE(n, 0);
      EXPECT_LT(n, 12);
    }
  }
}

TEST(CourtyardModels, VariantsShareTheirCommonPartsAndEachBuildIsFresh) {
  const engine::MeshRef first = city::courtyard::layout(0);
  const engine::MeshRef again = city::courtyard::layout(0);
  ASSERT_TRUE(first && again);
  ASSERT_FALSE(first->surfaces.empty());
  // A fresh kit each time: the same model, not one carrying the other's triangles.
  EXPECT_EQ(first->surfaces[0].arrays.positions.size(), again->surfaces[0].arrays.positions.size());
  EXPECT_EQ(city::courtyard::layout(3)->surfaces[0].arrays.positions.size(),
            first->surfaces[0].arrays.positions.size());
  for (const int v : {1, 2}) {
    const engine::MeshRef other = city::courtyard::layout(v);
    ASSERT_TRUE(other && !other->surfaces.empty());
    EXPECT_NE(other->surfaces[0].arrays.positions.size(), first->surfaces[0].arrays.positions.size()) << v;
  }
  // The balcony gardens differ only in the awning cloth.
  const engine::MeshRef red = neighbourhood::balcony_garden(0), teal = neighbourhood::balcony_garden(1);
  ASSERT_TRUE(red && teal && !red->surfaces.empty() && !teal->surfaces.empty());
  const auto& a = red->surfaces[0].arrays;
  const auto& b = teal->surfaces[0].arrays;
  ASSERT_EQ(a.positions, b.positions);
  ASSERT_EQ(a.colors.size(), b.colors.size());
  size_t changed = 0;
  for (size_t i = 0; i < a.colors.size(); ++i) {
    if (a.colors[i] != b.colors[i]) {
      ++changed;
      EXPECT_EQ(a.colors[i], city::furnish::color("ba5642"));
      EXPECT_EQ(b.colors[i], city::furnish::color("397e80"));
    }
  }
  EXPECT_GT(changed, 0u);
}

// ---- one quarter by hand ----------------------------------------------------------------------

engine::MeshRef plain_mesh() {
  city::furnish kit;
  kit.box(0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, "808080");
  return kit.bake();
}

// The fixture's district with the street-front and street models in place (simple boxes).
std::string homes_district() {
  static const std::string folder = [] {
    const std::string dir = testing::TempDir() + "/homes_district." + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    engine::Resource district;
    district.set("path", std::vector<vec3>{{-600.0f, 0.0f, -700.0f}, {-400.0f, 0.0f, -680.0f}});
    engine::ResourceList fronts, models;
    for (int i = 0; i < 3; ++i) fronts.push_back(engine::ResourceValue(plain_mesh()));
    for (int i = 0; i < 9; ++i) models.push_back(engine::ResourceValue(plain_mesh()));
    district.set("streetscape", fronts);
    district.set("street_models", models);
    engine::save_resource(district, dir + "/district");
    return dir;
  }();
  return folder;
}

template <class T>
std::vector<T*> all_of(engine::Node& root) {
  std::vector<T*> found;
  std::function<void(engine::Node&)> walk = [&](engine::Node& n) {
    if (auto* t = dynamic_cast<T*>(&n)) found.push_back(t);
    for (const auto& c : n.children()) walk(*c);
  };
  walk(root);
  return found;
}

size_t node_count(engine::Node& root) { return all_of<engine::Node>(root).size(); }

size_t free_seats(const std::vector<float>& benches) {
  size_t n = 0;
  for (size_t k = 0; k + 4 <= benches.size(); k += 4) n += std::isfinite(benches[k]) ? 0 : 1;
  return n;
}

class Homes : public testing::Test {
 protected:
  city_test::World world;
  city::drive* game = nullptr;
  void SetUp() override { game = &world.start({}, homes_district()); }
  engine::Node* quarter() { return game->add_child(std::make_unique<engine::Node>("quarter_test")); }
};

TEST_F(Homes, BalconiesAndGardensFollowTheStoreys) {
  ASSERT_NE(game, nullptr);
  engine::Resource packet;
  // Storeys 0, 1, 2 and 5 at spots spread apart.
  const std::vector<int> storeys{0, 1, 2, 5};
  std::vector<float> entries;
  int expected_gardens = 0;
  for (size_t i = 0; i < storeys.size(); ++i) {
    const float x = -480.0f + 37.3f * static_cast<float>(i), z = -690.0f + 11.7f * static_cast<float>(i);
    entries.insert(entries.end(), {x, 2.0f, z, 0.3f, static_cast<float>(storeys[i])});
    for (int j = 0; j + 1 < storeys[i]; ++j) expected_gardens += neighbourhood::garden_variant(x, z, j) < 2 ? 1 : 0;
  }
  packet.set("entries", entries);
  engine::Node* area = quarter();
  game->districts.include(*game, packet, area);
  size_t fronts = 0, balconies = 0, gardens = 0, near = 0, middle = 0;
  std::vector<float> heights;
  for (engine::MultiMeshInstance* b : all_of<engine::MultiMeshInstance>(*area)) {
    EXPECT_EQ(b->cast_shadow, engine::ShadowCasting::off);
    // Each pose is drawn as its model near, its joined form from where the near one ends, and,
    // when its range reaches that far, its coarser joined form from JOINED_FAR_FROM.
    if (b->visibility_range_end == neighbourhood::JOINED_FROM) {
      near += b->instance_count();
      EXPECT_EQ(b->visibility_range_begin, 0.0f);
    } else if (b->visibility_range_end == neighbourhood::JOINED_FAR_FROM) {
      middle += b->instance_count();
      EXPECT_EQ(b->visibility_range_begin, neighbourhood::JOINED_FROM);
    } else {
      const float begin = b->visibility_range_begin;
      EXPECT_EQ(begin, b->visibility_range_end > neighbourhood::JOINED_FAR_FROM ? neighbourhood::JOINED_FAR_FROM
                                                                                 : neighbourhood::JOINED_FROM);
    }
    if (b->visibility_range_end == neighbourhood::FRONT_RANGE) fronts += b->instance_count();
    if (b->visibility_range_end == neighbourhood::BALCONY_RANGE) {
      balconies += b->instance_count();
      for (size_t i = 0; i < b->instance_count(); ++i) heights.push_back(b->instance_transform(i).origin.y - 2.0f);
    }
    if (b->visibility_range_end == neighbourhood::WINDOW_BOX_RANGE) gardens += b->instance_count();
  }
  EXPECT_EQ(fronts, 4u);
  EXPECT_EQ(balconies, 0u + 1u + 2u + 5u);
  EXPECT_EQ(gardens, static_cast<size_t>(expected_gardens));
  EXPECT_EQ(near, fronts + balconies + gardens);
  EXPECT_EQ(middle, fronts + balconies);  // the window boxes end before JOINED_FAR_FROM
  std::sort(heights.begin(), heights.end());
  ASSERT_FALSE(heights.empty());
  EXPECT_NEAR(heights.front(), 3.52f, 1e-3f);
  EXPECT_NEAR(heights.back(), 3.52f + 4 * 3.15f, 1e-3f);
  // The entrance poses are kept while the quarter is there.
  ASSERT_EQ(game->districts.homes.count(area), 1u);
  EXPECT_EQ(game->districts.homes.at(area).size(), 4u);
  game->remove_child(area);
  EXPECT_EQ(game->districts.homes.count(area), 0u);
}

TEST_F(Homes, YardsStandWithCarsStopsAndPermanentSeats) {
  ASSERT_NE(game, nullptr);
  const vec3 at(-470.0f, 0.0f, -660.0f);
  const float yaw = 0.4f;
  engine::Resource packet;
  packet.set("yards", std::vector<float>{at.x, at.y, at.z, yaw});
  const Transform3D pose = neighbourhood::pose(at, yaw);
  const vec3 door = pose * vec3(0.0f, 0.0f, -15.0f);
  packet.set("entries", std::vector<float>{door.x, door.y, door.z, yaw + engine::PI, 2.0f});
  std::vector<float>& benches = game->person->benches;
  const size_t before = benches.size();

  std::vector<size_t> nodes, bodies;
  for (int round = 0; round < 2; ++round) {
    engine::Node* area = quarter();
    game->districts.include(*game, packet, area);
    nodes.push_back(node_count(*area));
    bodies.push_back(all_of<engine::StaticBody>(*area).size());
    // Two seats per yard, however often the yard streams in.
    EXPECT_EQ(benches.size(), before + 8u) << round;
    // Layers: ground 2, stops 16 meeting nothing, obstacles 1 with the two cars tagged.
    std::map<uint32_t, int> layers;
    int tagged = 0;
    for (engine::StaticBody* b : all_of<engine::StaticBody>(*area)) {
      ++layers[b->collision_layer()];
      for (size_t s = 0; s < b->shape_count(); ++s) {
        if (const engine::Variant* meta = b->shape_meta(static_cast<int>(s))) {
          if (city::road_incidents::parked_car(*meta) != nullptr) ++tagged;
        }
      }
    }
    EXPECT_EQ(layers[2], 1);
    EXPECT_EQ(layers[16], 1);
    EXPECT_EQ(layers[1], 1);
    EXPECT_EQ(tagged, 2);
    // The path: one batch of 11 tiles (15 - 6.46 m at most 0.81 m each).
    size_t tiles = 0;
    for (engine::MultiMeshInstance* b : all_of<engine::MultiMeshInstance>(*area)) {
      if (b->visibility_range_end == neighbourhood::PATH_RANGE) tiles += b->instance_count();
    }
    EXPECT_EQ(tiles, 11u);
    if (round == 0) game->remove_child(area);
  }
  EXPECT_EQ(nodes[0], nodes[1]);
  EXPECT_EQ(bodies[0], bodies[1]);

  // The player's car backing into a stall stops at its wheel stop.
  engine::CharacterBody* car = game->vehicle;
  ASSERT_NE(car, nullptr);
  // The free middle stall (the parked cars stand in the outer two).
  game->park_vehicle(pose * vec3(-3.0f, 0.0f, -0.11f), yaw + engine::PI / 2.0f);
  car->velocity = pose.basis * vec3(-3.0f, 0.0f, 0.0f);
  bool stopped = false;
  for (int i = 0; i < 60 && !stopped; ++i) {
    const bool hit = car->move_and_slide(1.0 / 60.0) && !car->slide_collisions().empty();
    stopped = hit;
    car->velocity = pose.basis * vec3(-3.0f, 0.0f, 0.0f);
  }
  EXPECT_TRUE(stopped);
  const vec3 local = pose.inverse() * car->global_position();
  // The car's tail (2.26 m behind its centre) rests at the stop's inner face.
  EXPECT_NEAR(local.x, -6.43f + 0.135f + 2.26f, 0.05f);

  // The walker sits on a yard seat through its bench search.
  city::driver& body = *game->person;
  const size_t slot = before;
  const vec3 seat(benches[slot], benches[slot + 1], benches[slot + 2]);
  const vec3 facing(std::sin(benches[slot + 3]), 0.0f, std::cos(benches[slot + 3]));
  game->park_vehicle(vec3(-300.0f, 0.0f, -500.0f), 0.0f);  // the car far away
  body.walking = true;
  body.set_position(seat + facing * 0.5f);
  body.find_bench();
  EXPECT_EQ(body.nearest, static_cast<int>(slot));
  body.rest(0.016f, true);
  for (int i = 0; i < 120; ++i) body.rest(0.016f, false);
  EXPECT_TRUE(body.resting);
  EXPECT_NEAR(glm::length(body.global_position() - seat), 0.045f, 0.01f);
}

TEST_F(Homes, PocketSeatsAreFreedWithTheirQuarterAndReusedLastFirst) {
  ASSERT_NE(game, nullptr);
  std::vector<float>& benches = game->person->benches;
  const size_t before = benches.size();
  const std::vector<float> three{-470.0f, 0.0f, -660.0f, 0.0f, 0.0f,  -450.0f, 0.0f, -660.0f, 1.0f, 1.0f,
                                 -430.0f, 0.0f, -660.0f, 2.0f, 2.0f,  -410.0f, 0.0f, -660.0f, 0.0f, 3.0f};
  engine::Node* first = quarter();
  game->districts.small_gardens(*game, three, first);
  // Kind 3 is no garden: three plots (one batch a kind, each plot culled on its own), three seats.
  // Each plot draws its model near, its coarser form beyond POCKET_NEAR and that form joined
  // beyond POCKET_FAR.
  size_t plots = 0, near = 0, middle = 0;
  std::set<const engine::Mesh*> near_meshes, middle_meshes, far_meshes;
  for (engine::MultiMeshInstance* b : all_of<engine::MultiMeshInstance>(*first)) {
    const float end = b->visibility_range_end;
    const bool is_near = end == neighbourhood::POCKET_NEAR, is_middle = end == neighbourhood::POCKET_FAR;
    if (end != neighbourhood::POCKET_RANGE && !is_near && !is_middle) continue;
    EXPECT_TRUE(b->cull_instances);
    EXPECT_EQ(b->material_override, game->districts.street_paint);
    EXPECT_EQ(b->visibility_range_begin, is_near     ? 0.0f
                                         : is_middle ? neighbourhood::POCKET_NEAR
                                                     : neighbourhood::POCKET_FAR);
    (is_near ? near : is_middle ? middle : plots) += b->instance_count();
    (is_near ? near_meshes : is_middle ? middle_meshes : far_meshes).insert(b->mesh().get());
  }
  EXPECT_EQ(plots, 3u);
  EXPECT_EQ(near, 3u);
  EXPECT_EQ(middle, 3u);
  EXPECT_EQ(near_meshes.size(), 3u);
  for (const engine::Mesh* m : middle_meshes) EXPECT_EQ(near_meshes.count(m), 0u);
  for (const engine::Mesh* m : far_meshes) EXPECT_EQ(near_meshes.count(m) + middle_meshes.count(m), 0u);
  ASSERT_EQ(benches.size(), before + 12u);
  EXPECT_EQ(free_seats(benches), 0u);
  game->remove_child(first);
  EXPECT_EQ(free_seats(benches), 3u);
  EXPECT_EQ(game->districts.vacant, (std::vector<size_t>{before, before + 4, before + 8}));
  // One new garden takes the slot released last; the list does not grow.
  engine::Node* second = quarter();
  game->districts.small_gardens(*game, std::vector<float>{-300.0f, 1.0f, -500.0f, 0.5f, 2.0f}, second);
  EXPECT_EQ(benches.size(), before + 12u);
  EXPECT_FLOAT_EQ(benches[before + 8], (neighbourhood::pose(vec3(-300.0f, 1.0f, -500.0f), 0.5f) *
                                        neighbourhood::POCKET_SEAT).x);
  EXPECT_EQ(free_seats(benches), 2u);
  // Freed after the body is gone: nothing happens.
  game->districts.release_seats(nullptr, {before});
  EXPECT_EQ(free_seats(benches), 2u);
}

TEST_F(Homes, PorchesTakeTheirFormAndColourAndCell) {
  ASSERT_NE(game, nullptr);
  const std::vector<engine::MeshRef> models = game->town.street_models();
  ASSERT_EQ(models.size(), 9u);
  struct Case {
    bool outer;
    std::vector<float> rows;
    size_t batches;
  };
  // Two porches in one 72 m cell with one colour batch together; a third one a cell away.
  const float x0 = 10.0f, z0 = 10.0f;
  const int c0 = neighbourhood::porch_colour(x0, z0);
  const Case cases[] = {
      {false, {x0, 0, z0, 0}, 1},
      {true, {x0, 0, z0, 0, 4, x0, 0, z0, 1, 2}, 1},
      {false, {x0, 0, z0, 0, x0 + 100.0f, 0, z0, 0}, 2},
  };
  for (const Case& c : cases) {
    engine::Node* area = quarter();
    game->districts.porches(*game, area, c.rows, c.outer);
    const std::vector<engine::MultiMeshInstance*> batches = all_of<engine::MultiMeshInstance>(*area);
    ASSERT_EQ(batches.size(), c.batches) << c.outer;
    EXPECT_EQ(batches[0]->mesh(), models[static_cast<size_t>((c.outer ? 6 : 3) + c0)]);
    EXPECT_EQ(batches[0]->material_override, game->districts.street_paint);
    EXPECT_EQ(batches[0]->visibility_range_end, neighbourhood::PORCH_RANGE);
    game->remove_child(area);
  }
}

// A district without the street-front and street models: the entrances still count as homes, but
// nothing that needs a missing model is drawn, and no seat is registered for an unbuilt garden.
TEST(HomesModels, MissingModelsSkipTheirDressing) {
  city_test::World world;
  city::drive& game = world.start({}, city_test::district_folder());
  ASSERT_TRUE(game.town.streetscape().empty());
  engine::Resource packet;
  packet.set("entries", std::vector<float>{-480.0f, 0.0f, -690.0f, 0.0f, 3.0f});
  engine::Node* area = game.add_child(std::make_unique<engine::Node>("quarter_test"));
  const size_t benches = game.person->benches.size();
  game.districts.include(game, packet, area);
  game.districts.small_gardens(game, {-470.0f, 0.0f, -660.0f, 0.0f, 1.0f}, area);
  game.districts.porches(game, area, {-480.0f, 0.0f, -690.0f, 0.0f}, false);
  EXPECT_EQ(game.districts.homes.count(area), 1u);
  for (engine::MultiMeshInstance* b : all_of<engine::MultiMeshInstance>(*area)) {
    EXPECT_EQ(b->visibility_range_end, neighbourhood::WINDOW_BOX_RANGE) << "only the built balcony gardens";
  }
  EXPECT_EQ(game.person->benches.size(), benches);
}

// ---- the baked sample -------------------------------------------------------------------------

const std::string SAMPLE = CITY_SOURCE_DIR "/data";

// The warm-up shows the pocket garden, the inner porch and the retaining wall once, tiny in front of
// the camera on its layers, and only on the compatibility renderer.
TEST(HomesPrime, OnlyTheCompatibilityRendererWarmsTheHomesUp) {
  engine::SceneTree tree;
  tree.set_current_scene(std::make_unique<engine::Node>("world"));
  auto* camera = tree.current_scene()->add<engine::Camera>("camera");
  camera->cull_mask = 0x5;
  neighbourhood homes;
  std::vector<engine::MeshRef> models(9);
  for (size_t i = 0; i < models.size(); ++i) models[i] = engine::make_mesh(engine::box_arrays(), nullptr);
  EXPECT_EQ(homes.prime(*camera, models, false), nullptr);
  EXPECT_EQ(camera->child_count(), 0u);
  engine::Node* holder = homes.prime(*camera, models, true);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->transform.origin, vec3(0.0f, 0.0f, -12.0f));
  EXPECT_NEAR(holder->transform.basis[0].x, 0.0003f, 1e-9f);
  const auto gardens = test::all_of_type<engine::MeshInstance>(*holder);
  const auto batches = test::all_of_type<engine::MultiMeshInstance>(*holder);
  ASSERT_EQ(gardens.size(), 1u);
  EXPECT_EQ(gardens[0]->mesh, models[0]);
  EXPECT_EQ(gardens[0]->material_override, homes.street_paint);
  ASSERT_EQ(batches.size(), 2u);
  const bool porch_first = batches[0]->mesh() == models[3];
  const engine::MultiMeshInstance* porch = batches[porch_first ? 0 : 1];
  const engine::MultiMeshInstance* wall = batches[porch_first ? 1 : 0];
  EXPECT_EQ(porch->mesh(), models[3]);
  EXPECT_EQ(porch->material_override, homes.street_paint);
  EXPECT_EQ(wall->material_override, homes.concrete);
  EXPECT_EQ(wall->instance_count(), 1u);
  for (const engine::VisualInstance* v : {static_cast<engine::VisualInstance*>(gardens[0]),
                                          static_cast<engine::VisualInstance*>(batches[0]),
                                          static_cast<engine::VisualInstance*>(batches[1])}) {
    EXPECT_EQ(v->layers, 0x5u);
  }
  // Freed once the next frame has been drawn.
  tree.run_after_frame_callbacks();
  tree.flush_deletions();
  EXPECT_EQ(camera->child_count(), 0u);
}

TEST(HomesSample, CoreQuartersHoldEveryKindAndStreamBackTheSame) {
  if (!std::filesystem::exists(SAMPLE + "/quarter_12")) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  city_test::World world;
  city::drive& game = world.start({}, SAMPLE);
  ASSERT_TRUE(game.started);
  ASSERT_TRUE(city_test::stream_until_done(game, city::drive::START));
  // Every kind in the resident core quarters: entrances, yards with a path, every pocket kind, porches.
  int yards = 0, paths = 0, porches = 0, seats_before = 0;
  std::set<int> kinds;
  ASSERT_EQ(game.quarters.count(12), 1u);
  for (const auto& [id, node] : game.quarters) {
    if (id >= 25) continue;
    size_t tiles = 0;
    for (engine::MultiMeshInstance* b : all_of<engine::MultiMeshInstance>(*node)) {
      if (b->visibility_range_end == neighbourhood::PATH_RANGE) tiles += b->instance_count();
      if (b->visibility_range_end == neighbourhood::PORCH_RANGE) porches += static_cast<int>(b->instance_count());
    }
    paths += tiles > 0 ? 1 : 0;
    for (engine::Node* n : all_of<engine::Node>(*node)) {
      if (n->name() == "yard") ++yards;
    }
  }
  for (int q = 0; q < 25; ++q) {
    const auto packet = engine::load_resource(SAMPLE + "/" + city::town::quarter_file(q));
    if (!packet.resource) continue;
    const std::vector<float>& pockets = packet.resource->floats("pockets");
    for (size_t k = 4; k < pockets.size(); k += 5) kinds.insert(static_cast<int>(std::lround(pockets[k])));
  }
  EXPECT_GT(yards, 0);
  EXPECT_GT(paths, 0);
  EXPECT_GT(porches, 0);
  EXPECT_EQ(kinds, (std::set<int>{0, 1, 2}));
  EXPECT_GT(game.districts.homes.size(), 0u);
  (void)seats_before;

  // Quarter 12 out and back in: the same dressing, nodes, bodies and seats.
  const auto census = [&](engine::Node& n) {
    return std::array<size_t, 3>{node_count(n), all_of<engine::StaticBody>(n).size(),
                                 all_of<engine::MultiMeshInstance>(n).size()};
  };
  const std::array<size_t, 3> first = census(*game.quarters.at(12));
  const vec3 away = city::drive::START + vec3(2400.0f, 0.0f, 2400.0f);
  const auto round_trip = [&] {
    // Freed quarters leave at the end of the frame, as in the game.
    for (int pass = 0; pass < 2000 && game.stream_city(away, vec3(0.0f)); ++pass) world.tree.flush_deletions();
    world.tree.flush_deletions();
    EXPECT_EQ(game.quarters.count(12), 0u);
    for (int pass = 0; pass < 2000 && game.stream_city(city::drive::START, vec3(0.0f)); ++pass) {
      world.tree.flush_deletions();
    }
    world.tree.flush_deletions();
  };
  // The first trip registers the far yards' seats too; from then on nothing grows.
  round_trip();
  ASSERT_EQ(game.quarters.count(12), 1u);
  EXPECT_EQ(census(*game.quarters.at(12)), first);
  const size_t benches = game.person->benches.size();
  const size_t free_after = free_seats(game.person->benches);
  round_trip();
  ASSERT_EQ(game.quarters.count(12), 1u);
  EXPECT_EQ(census(*game.quarters.at(12)), first);
  EXPECT_EQ(game.person->benches.size(), benches);
  EXPECT_EQ(free_seats(game.person->benches), free_after);
}

// The yards' pieces draw from their quarter's batches, the parked cars among them as hidden actors;
// a hit car is drawn on its own from then on (so that it shows its dent) and leaves the batches.
TEST(HomesSample, AParkedYardCarStandsInTheBatchesUntilAHitShowsItAlone) {
  if (!std::filesystem::exists(SAMPLE + "/quarter_12")) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  city_test::World world;
  city::drive& game = world.start({}, SAMPLE);
  ASSERT_TRUE(game.started);
  ASSERT_TRUE(city_test::stream_until_done(game, city::drive::START));
  ASSERT_EQ(game.quarters.count(12), 1u);
  engine::Node& area = *game.quarters.at(12);
  std::vector<engine::Node*> cars;
  for (engine::StaticBody* b : all_of<engine::StaticBody>(area)) {
    for (size_t i = 0; i < b->shape_count(); ++i) {
      if (const engine::Variant* meta = b->shape_meta(static_cast<int>(i))) {
        if (engine::Node* car = city::road_incidents::parked_car(*meta)) cars.push_back(car);
      }
    }
  }
  ASSERT_GE(cars.size(), 2u);
  const auto meshed_parts = [](engine::Node& car) {
    size_t n = 0;
    for (engine::MeshInstance* m : all_of<engine::MeshInstance>(car)) n += m->visible && m->mesh ? 1 : 0;
    return n;
  };
  // Paving and detail set of each yard, path tiles and every car's drawn parts.
  size_t emptied = 0, instances = 0, car_parts = 0;
  for (engine::Node* car : cars) {
    EXPECT_FALSE(car->visible);
    EXPECT_TRUE(car->has_meta(engine::BatchSet::STAND_IN));
    car_parts += meshed_parts(*car);
  }
  const auto count = [&] {
    emptied = instances = 0;
    for (engine::MultiMeshInstance* b : all_of<engine::MultiMeshInstance>(area)) {
      if (b->name() != "yard_batch") continue;
      EXPECT_TRUE(b->cull_instances);
      for (size_t i = 0; i < b->instance_count(); ++i) {
        ++instances;
        emptied += b->instance_transform(i).basis == engine::mat3(0.0f) ? 1 : 0;
      }
    }
  };
  count();
  EXPECT_EQ(emptied, 0u);
  EXPECT_GT(instances, car_parts + cars.size());  // the paving and detail sets besides the cars
  engine::Node& hit = *cars.back();
  const size_t parts = meshed_parts(hit);
  ASSERT_GT(parts, 0u);
  // A part stands in once for its model and once for each joined form its range reaches.
  size_t forms = 0;
  for (engine::MeshInstance* m : all_of<engine::MeshInstance>(hit)) {
    if (!m->visible || !m->mesh) continue;
    const auto reaches = [m](float from) {
      return m->visibility_range_end <= 0.0f || m->visibility_range_end > from ? size_t{1} : size_t{0};
    };
    forms += 1 + reaches(neighbourhood::JOINED_FROM);
  }
  EXPECT_GT(forms, parts);
  city::road_incidents::halt(hit, hit.global_position() + vec3(0.0f, 0.7f, 0.0f), vec3(1.0f, 0.0f, 0.0f), 9.0f, true);
  EXPECT_TRUE(hit.visible);
  EXPECT_FALSE(hit.has_meta(engine::BatchSet::STAND_IN));
  EXPECT_FALSE(cars.front()->visible);
  count();
  EXPECT_EQ(emptied, forms);
  EXPECT_TRUE(hit.has_meta(city::actor_keys::INCIDENT));  // knocked: it takes its dent alone
}

}  // namespace
