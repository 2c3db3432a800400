// Terrain features and stairs: the five models, the poses and bodies one quarter's terrace records
// give (railings by kind, ramps that climb each flight's rise, wall boxes), the 96 m stair cells
// and the records that add nothing.
#include "scenery/neighbourhood.h"
#include "scenery/terrace.h"

#include "core/drive.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/scene_tree.h"
#include "tests/core/drive_fixture.h"
#include "tests/support/must_run.h"
#include "tests/support/scene_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

namespace {

using city::neighbourhood;
using city::terrace;
using engine::Transform3D;
using engine::vec3;

// Every triangle of a model faces the way its corners' normal says (nothing is inside out).
void expect_faces_agree(const engine::MeshRef& model, const char* what) {
  ASSERT_TRUE(model && !model->surfaces.empty()) << what;
  const engine::SurfaceArrays& a = model->surfaces[0].arrays;
  ASSERT_FALSE(a.indices.empty()) << what;
  int wrong = 0;
  for (size_t t = 0; t + 2 < a.indices.size(); t += 3) {
    const vec3 p = a.positions[a.indices[t]], q = a.positions[a.indices[t + 1]], r = a.positions[a.indices[t + 2]];
    const vec3 n = a.normals[a.indices[t]] + a.normals[a.indices[t + 1]] + a.normals[a.indices[t + 2]];
    const vec3 face = glm::cross(q - p, r - p);
    if (glm::length(face) > 1e-9f && glm::dot(face, n) <= 0.0f) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(TerraceModels, FacesFanOutFromTheFirstCornerTowardTheirNormal) {
  terrace kit;
  // A quad whose normal (c - a) x (b - a) points up, then a pentagon facing +z.
  kit.face({0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, "ffffff");
  kit.face({0, 0, 0}, {0, 1, 0}, {0.5f, 1.5f, 0}, {1, 1, 0}, "ffffff", vec3(1, 0, 0));
  ASSERT_EQ(kit.indices.size(), 3u * (2 + 3));
  EXPECT_EQ(kit.normals[0], vec3(0, 1, 0));
  EXPECT_EQ(kit.normals[4], vec3(0, 0, 1));
  expect_faces_agree(kit.bake(), "faces");
  // A face without area adds nothing.
  kit.face({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, "ffffff");
  EXPECT_EQ(kit.indices.size(), 15u);
}

TEST(TerraceModels, SizesTreadsAndFreshKits) {
  struct Case {
    const char* what;
    engine::MeshRef model;
    vec3 low, high;  // the bounds the models' sizes fix, to 3 cm (NaN: free)
  };
  const Case cases[] = {
      // The wall 6 m long, its coping's top 1.0515 m up and its back 0.4055 m behind the origin.
      {"wall", terrace::build(terrace::WALL), {-3.0f, NAN, -0.4055f}, {3.0f, 1.0515f, NAN}},
      {"plant unit", terrace::build(terrace::PLANT), {-2.725f, 0.0f, -1.77f}, {2.725f, 1.84f, 1.77f}},
      {"vent unit", terrace::build(terrace::VENT), {-2.725f, 0.0f, -1.77f}, {2.725f, 1.6f, 1.77f}},
      {"steps", terrace::steps(), {-2.0f, terrace::tread(0) - 0.34f, -1.26f}, {2.0f, terrace::tread(8), 1.26f}},
  };
  for (const Case& c : cases) {
    expect_faces_agree(c.model, c.what);
    const engine::AABB box = engine::mesh_aabb(*c.model);
    const vec3 low = box.position, high = box.position + box.size;
    for (int k = 0; k < 3; ++k) {
      if (!std::isnan(c.low[k])) {
        EXPECT_NEAR(low[k], c.low[k], 0.03f) << c.what << " low " << k;
      }
      if (!std::isnan(c.high[k])) {
        EXPECT_NEAR(high[k], c.high[k], 0.03f) << c.what << " high " << k;
      }
    }
  }
  // Nine treads from -0.389 to 0.5 (0.889 between the first and the last), each a flat top.
  std::set<int> tops;
  const engine::MeshRef flight = terrace::steps();
  const engine::SurfaceArrays& steps = flight->surfaces[0].arrays;
  for (size_t i = 0; i < steps.positions.size(); ++i) {
    if (steps.normals[i].y > 0.999f) tops.insert(static_cast<int>(std::lround(steps.positions[i].y * 1000.0f)));
  }
  std::set<int> treads;
  for (int j = 0; j < terrace::STEPS; ++j) treads.insert(static_cast<int>(std::lround(terrace::tread(j) * 1000.0f)));
  EXPECT_EQ(tops, treads);
  EXPECT_NEAR(terrace::tread(8) - terrace::tread(0), 0.889f, 0.001f);
  // Railing posts 1.14 m tall round a centre 0.396 m up; the kit starts afresh for each model.
  expect_faces_agree(terrace::railing(), "railing");
  EXPECT_EQ(terrace::railing()->surfaces[0].arrays.positions.size(),
            terrace::railing()->surfaces[0].arrays.positions.size());
  EXPECT_NEAR(engine::mesh_aabb(*terrace::railing()).position.y, terrace::POST_CENTRE - terrace::POST_HEIGHT / 2, 0.095f);
}

// ---- one quarter ------------------------------------------------------------------------------

struct Quarter : testing::Test {
  engine::SceneTree tree;
  engine::PhysicsWorld physics;
  neighbourhood homes;
  engine::Node* area = nullptr;

  void SetUp() override {
    tree.set_current_scene(std::make_unique<engine::Node>("world"));
    area = tree.current_scene()->add<engine::Node>("quarter");
  }
  void dress(const std::vector<float>& rows) { homes.terrain_features(physics, area, rows); }

  std::vector<engine::MultiMeshInstance*> batches_of(int slot) {
    std::vector<engine::MultiMeshInstance*> out;
    for (auto* b : test::all_of_type<engine::MultiMeshInstance>(*area)) {
      if (b->mesh() == homes.features[static_cast<size_t>(slot)]) out.push_back(b);
    }
    return out;
  }
  size_t instances_of(int slot) {
    size_t n = 0;
    for (auto* b : batches_of(slot)) n += b->instance_count();
    return n;
  }
  std::map<uint32_t, int> bodies() {
    std::map<uint32_t, int> layers;
    for (auto* b : test::all_of_type<engine::StaticBody>(*area)) ++layers[b->collision_layer()];
    return layers;
  }
  // The walkable height under (x, z), or NaN.
  float ground(float x, float z) {
    engine::RayQuery ray;
    ray.from = vec3(x, 50.0f, z);
    ray.to = vec3(x, -50.0f, z);
    ray.mask = neighbourhood::GROUND_LAYER;
    const engine::RayHit hit = physics.intersect_ray(ray);
    return hit ? hit.point.y : NAN;
  }
  bool solid(const vec3& from, const vec3& to) {
    engine::RayQuery ray;
    ray.from = from;
    ray.to = to;
    ray.mask = neighbourhood::SOLID_LAYER;
    return static_cast<bool>(physics.intersect_ray(ray));
  }
};

TEST_F(Quarter, FlightKindsChooseTheirRailingsAndAllGetRamps) {
  struct Case {
    int kind;
    std::vector<float> sides;  // the railings' offsets along the flight's local z
  };
  const Case cases[] = {{3, {-1.168f, 1.168f}}, {4, {1.168f}}, {5, {-1.168f}}, {6, {}}};
  const float yaw = 0.6f;
  const vec3 across(std::sin(yaw), 0.0f, std::cos(yaw));  // the flight's local +z
  for (const Case& c : cases) {
    const std::vector<float> row{10.0f, 2.0f, 20.0f, yaw, 1.0f, 1.0f, static_cast<float>(c.kind)};
    std::vector<float> found;
    for (const Transform3D& r : neighbourhood::railing_poses(row, c.kind)) {
      found.push_back(glm::dot(r.origin - vec3(10.0f, 2.0f, 20.0f), across));
    }
    ASSERT_EQ(found.size(), c.sides.size()) << c.kind;
    for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], c.sides[i], 1e-4f) << c.kind;
  }
  // All four in one quarter: the four flights, their four railings, a ramp under each in one body,
  // and no wall body.
  std::vector<float> rows;
  for (int k = 3; k <= 6; ++k) rows.insert(rows.end(), {10.0f + 5.0f * static_cast<float>(k), 2.0f, 20.0f, 0.0f, 1.0f, 1.0f, static_cast<float>(k)});
  dress(rows);
  EXPECT_EQ(instances_of(neighbourhood::STEP_MODEL), 4u);
  EXPECT_EQ(instances_of(neighbourhood::RAILING_MODEL), 4u);
  EXPECT_EQ(bodies(), (std::map<uint32_t, int>{{neighbourhood::GROUND_LAYER, 1}}));
  for (int k = 3; k <= 6; ++k) EXPECT_FALSE(std::isnan(ground(10.0f + 5.0f * static_cast<float>(k), 20.0f))) << k;
  for (auto* b : test::all_of_type<engine::MultiMeshInstance>(*area)) {
    EXPECT_EQ(b->cast_shadow, engine::ShadowCasting::off);
    EXPECT_EQ(b->visibility_range_end, neighbourhood::FLIGHT_RANGE);
    EXPECT_EQ(b->material_override, nullptr);
  }
}

TEST_F(Quarter, RampsClimbEachFlightsRiseWhileRailingPostsStayUpright) {
  // Height factor 1 and 2; a yaw of -pi / 2 turns the flights' local x (their climb) toward +z.
  dress({0.0f, 5.0f, 0.0f, -engine::PI / 2, 1.0f, 1.0f, 3.0f, 0.0f, 5.0f, 40.0f, -engine::PI / 2, 1.0f, 2.0f, 3.0f});
  EXPECT_NEAR(ground(0.0f, 2.0f) - ground(0.0f, -2.0f), 1.0f, 1e-3f);
  EXPECT_NEAR(ground(0.0f, 42.0f) - ground(0.0f, 38.0f), 2.0f, 1e-3f);
  // 0.0044 m above the middle of each tread at factor 1.
  for (int j = 0; j < terrace::STEPS; ++j) {
    const float x = -2.0f + 4.0f * (static_cast<float>(j) + 0.5f) / terrace::STEPS;
    EXPECT_NEAR(ground(0.0f, x) - (5.0f + terrace::tread(j)), 0.0044f, 1e-3f) << j;
  }
  // The railings rise by the height factor over their 4 m and keep 1.14 m upright posts.
  const std::vector<Transform3D> rails = neighbourhood::railing_poses(std::vector<float>{0, 5, 40, -engine::PI / 2, 1, 2, 3}, 3);
  ASSERT_EQ(rails.size(), 2u);
  for (const Transform3D& r : rails) {
    EXPECT_NEAR((r * vec3(2, 0, 0)).y - (r * vec3(-2, 0, 0)).y, 2.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(r * vec3(0, terrace::POST_HEIGHT, 0), r * vec3(0)), terrace::POST_HEIGHT, 1e-5f);
    EXPECT_NEAR(glm::length(glm::cross(r.basis[1], vec3(0, 1, 0))), 0.0f, 1e-6f);
  }
}

TEST_F(Quarter, WallsAreSolidBoxesAndUnitsCanBeWalkedThrough) {
  // A wall of length factor 0.5 along x at the origin, a plant unit and a vent unit further on.
  dress({0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 30.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 60.0f, 0.0f, 0.0f, 0.0f,
         1.0f, 1.0f, 2.0f});
  const neighbourhood::WallBox box = neighbourhood::wall_box(std::vector<float>{0, 0, 0, 0, 0.5f, 1, 0});
  EXPECT_NEAR(box.size.x, 3.0f, 1e-6f);
  EXPECT_EQ(bodies(), (std::map<uint32_t, int>{{neighbourhood::SOLID_LAYER, 1}}));
  // Across the wall within 1.5 m of its middle: blocked; beyond: open, as through the units.
  EXPECT_TRUE(solid({1.4f, 0.5f, 3.0f}, {1.4f, 0.5f, -3.0f}));
  EXPECT_FALSE(solid({1.6f, 0.5f, 3.0f}, {1.6f, 0.5f, -3.0f}));
  for (const float x : {30.0f, 60.0f}) EXPECT_FALSE(solid({x, 0.5f, 3.0f}, {x, 0.5f, -3.0f})) << x;
  const std::pair<int, float> kinds[] = {{0, neighbourhood::WALL_RANGE}, {1, neighbourhood::UNIT_RANGE}, {2, neighbourhood::UNIT_RANGE}};
  for (const auto& [slot, range] : kinds) {
    ASSERT_EQ(batches_of(slot).size(), 1u) << slot;
    EXPECT_EQ(batches_of(slot)[0]->visibility_range_end, range);
  }
  // The wall keeps the concrete material; the other models their kit's own.
  EXPECT_EQ(homes.features[0]->surfaces[0].material, homes.concrete);
}

TEST_F(Quarter, FlightsAndRailingsGroupBy96MetreCells) {
  // x = -1 and 1 lie in cells -1 and 0; x = 2 shares cell 0. Further east z = 94 and 98 part
  // again, and so do their railings (1.168 m toward +z, at 95.168 and 99.168).
  dress({-1.0f, 0, 10.0f, 0, 1, 1, 6.0f, 1.0f, 0, 10.0f, 0, 1, 1, 6.0f, 2.0f, 0, 10.0f, 0, 1, 1, 6.0f,
         200.0f, 0, 94.0f, 0, 1, 1, 4.0f, 200.0f, 0, 98.0f, 0, 1, 1, 4.0f});
  std::multiset<size_t> steps;
  for (auto* b : batches_of(neighbourhood::STEP_MODEL)) steps.insert(b->instance_count());
  EXPECT_EQ(steps, (std::multiset<size_t>{1, 2, 1, 1}));
  EXPECT_EQ(batches_of(neighbourhood::RAILING_MODEL).size(), 2u);
}

TEST_F(Quarter, BrokenRecordsAddNothingAndOddFactorsDoNotCrash) {
  struct Case {
    const char* what;
    std::vector<float> rows;
    size_t walls;
  };
  const Case cases[] = {
      {"kind 6.4 is a flight", {0, 0, 0, 0, 1, 1, 6.4f}, 0},
      {"kind 6.6 rounds to 7", {0, 0, 0, 0, 1, 1, 6.6f}, 0},
      {"kind -0.6 rounds to -1", {0, 0, 0, 0, 1, 1, -0.6f}, 0},
      {"kind -0.4 rounds to a wall", {0, 0, 0, 0, 1, 1, -0.4f}, 1},
      {"a NaN height", {0, NAN, 0, 0, 1, 1, 0}, 0},
      {"an infinite factor", {0, 0, 0, 0, INFINITY, 1, 0}, 0},
      {"a cut record", {0, 0, 0, 0, 1, 1}, 0},
      {"a whole one and a cut one", {0, 0, 0, 0, 1, 1, 0, 5, 5, 5}, 1},
  };
  for (const Case& c : cases) {
    engine::Node* one = tree.current_scene()->add<engine::Node>("quarter");
    homes.terrain_features(physics, one, c.rows);
    size_t walls = 0, flights = 0;
    for (auto* b : test::all_of_type<engine::MultiMeshInstance>(*one)) {
      if (b->mesh() == homes.features[0]) walls += b->instance_count();
      if (b->mesh() == homes.features[neighbourhood::STEP_MODEL]) flights += b->instance_count();
    }
    EXPECT_EQ(walls, c.walls) << c.what;
    EXPECT_EQ(flights, std::string(c.what) == "kind 6.4 is a flight" ? 1u : 0u) << c.what;
  }
  // Zero and negative factors of walls and flights build without a crash.
  dress({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, -1, 5});
  EXPECT_EQ(instances_of(0), 2u);
  EXPECT_EQ(instances_of(neighbourhood::STEP_MODEL), 2u);
}

// ---- the baked sample -------------------------------------------------------------------------

namespace sample {

const std::string SAMPLE = CITY_SOURCE_DIR "/data";

// The instances of `model` in a node's batches.
std::vector<Transform3D> poses_of(engine::Node& node, const engine::MeshRef& model) {
  std::vector<Transform3D> out;
  for (auto* b : test::all_of_type<engine::MultiMeshInstance>(node)) {
    if (b->mesh() != model) continue;
    for (size_t i = 0; i < b->instance_count(); ++i) out.push_back(b->instance_transform(i));
  }
  return out;
}

const Transform3D& nearest(const std::vector<Transform3D>& poses, const vec3& to) {
  return *std::min_element(poses.begin(), poses.end(), [&](const Transform3D& a, const Transform3D& b) {
    return glm::distance(a.origin, to) < glm::distance(b.origin, to);
  });
}

TEST(TerraceSample, TheStartTerraceCarriesWalkersUpAndStopsTheCar) {
  if (!std::filesystem::exists(SAMPLE + "/quarter_12")) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  city_test::World world;
  city::drive& game = world.start({}, SAMPLE);
  ASSERT_TRUE(game.started);
  ASSERT_TRUE(city_test::stream_until_done(game, city::drive::START));
  ASSERT_EQ(game.quarters.count(12), 1u);
  engine::Node& quarter = *game.quarters.at(12);
  const std::vector<Transform3D> flights = poses_of(quarter, game.districts.features[neighbourhood::STEP_MODEL]);
  const std::vector<Transform3D> walls = poses_of(quarter, game.districts.features[0]);
  ASSERT_FALSE(flights.empty());
  ASSERT_GE(walls.size(), 4u * flights.size());
  // The ground probe climbs the flight along its ramp and carries on onto the platform.
  const Transform3D& flight = nearest(flights, city::drive::START);
  for (const float x : {-1.9f, -1.0f, 0.0f, 1.0f, 1.9f}) {
    const vec3 on = flight * vec3(x, -0.44f + (x + 2.0f) / 4.0f, 0.0f);
    EXPECT_NEAR(game.height_at(on + vec3(0.0f, 0.3f, 0.0f)), on.y, 0.01f) << x;
  }
  const vec3 top = flight * vec3(2.0f, 0.56f, 0.0f);
  const vec3 landing = top + glm::normalize(flight.basis[0] * vec3(1.0f, 0.0f, 1.0f)) * 3.0f;
  EXPECT_NEAR(game.height_at(landing + vec3(0.0f, 0.3f, 0.0f)), top.y, 0.01f);
  // The car driven at a wall stops at its face.
  const Transform3D& wall = nearest(walls, flight.origin);
  const vec3 out = glm::normalize(wall.basis[2]);
  const vec3 start = wall * vec3(0.0f, 0.0f, 1.0f) + out * 6.0f;
  game.park_vehicle(vec3(start.x, game.height_at(start), start.z), std::atan2(-out.x, -out.z));
  engine::CharacterBody* car = game.vehicle;
  bool stopped = false;
  for (int i = 0; i < 120 && !stopped; ++i) {
    car->velocity = -out * 5.0f;
    stopped = car->move_and_slide(1.0 / 60.0) && !car->slide_collisions().empty();
  }
  EXPECT_TRUE(stopped);
  const float gap = glm::dot(car->global_position() - wall.origin, out);
  EXPECT_GT(gap, 0.4f + 2.26f - 0.05f) << "the car's nose stops at the wall's face";
  EXPECT_LT(gap, 0.46f + 2.26f + 0.3f);
}

}  // namespace sample

}  // namespace
