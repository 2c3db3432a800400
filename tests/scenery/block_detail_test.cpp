// Block details: the placement rules (verandas, parked-car stalls, kinds), the detail and car
// models (part counts near and far, the eaves' stretch, the car's size), a page dressed under a
// node (batches, colliders, halos, mirrored rows), a parked car hit by the player's car, detail
// pages of the baked sample streamed out and back in, and the aerial view's pages (far models on
// the relief, their re-plans and keeps).
#include "scenery/block_detail.h"
#include "scenery/block_models.h"
#include "scenery/coachwork.h"

#include "core/drive.h"
#include "engine/physics/static_body.h"
#include "maps/skyline.h"
#include "tests/fixtures/aerial_tiles.h"
#include "support/must_run.h"
#include "support/scene_walk.h"
#include "tests/core/drive_fixture.h"
#include "tests/core/vehicle_road.h"
#include "vehicles/road_incidents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using city::block_detail;
using city::block_models;
using city::coachwork;
using engine::vec3;

using test::all_of_type;

size_t count_nodes(engine::Node& root) {
  size_t n = 1;
  for (const auto& c : root.children()) n += count_nodes(*c);
  return n;
}

// The smallest and largest corner of a point set.
std::pair<vec3, vec3> bounds_of(const std::vector<vec3>& points) {
  vec3 lo(1e9f), hi(-1e9f);
  for (const vec3& p : points) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo, hi};
}

// Vertices of one colour in a kit, in whole pieces of `per_piece` vertices.
size_t pieces_of(const city::furnish& kit, std::string_view colour, size_t per_piece) {
  const engine::vec4 want = city::furnish::color(colour);
  size_t n = 0;
  for (const engine::vec4& c : kit.colors) n += c == want ? 1 : 0;
  return per_piece == 0 ? 0 : n / per_piece;
}

// ---- rules ------------------------------------------------------------------------------------

TEST(BlockDetailRules, LoggiasBecomeVerandasBelowThreeSevenTenths) {
  // fract(0.219 x + 0.373 z) with z = 0: x = f / 0.219.
  struct Case {
    double fraction;
    bool veranda;
  };
  for (const Case c : {Case{0.01, true}, {0.2, true}, {0.369, true}, {0.371, false}, {0.5, false}, {0.99, false}}) {
    const float x = static_cast<float>((c.fraction + 3.0) / 0.219);
    EXPECT_EQ(block_detail::shown_as_veranda(x, 0.0f), c.veranda) << c.fraction;
    // The same rule on the far side of the origin, where the world mostly lies.
    const float west = static_cast<float>((c.fraction - 40.0) / 0.219);
    EXPECT_EQ(block_detail::shown_as_veranda(west, 0.0f), c.veranda) << c.fraction << " west";
  }
}

TEST(BlockDetailRules, OnlyQModThreeChoosesTheEmptyStallAndTheTurnedCar) {
  // q = round(7 x + 13 z) mod 6 (non-negative); with z = 0 and x = k / 7, q = k mod 6.
  struct Case {
    int k;
    int empty;
    std::array<bool, 3> turned;
  };
  const Case cases[] = {{0, 0, {false, false, false}}, {3, 0, {false, false, false}}, {1, 1, {false, false, true}},
                        {4, 1, {false, false, true}},  {2, 2, {false, true, false}},  {5, 2, {false, true, false}},
                        {-1, 2, {false, true, false}}, {-6, 0, {false, false, false}}};
  for (const Case& c : cases) {
    const block_detail::Stalls s = block_detail::stalls(static_cast<float>(c.k) / 7.0f, 0.0f);
    EXPECT_EQ(s.empty, c.empty) << c.k;
    EXPECT_EQ(s.turned, c.turned) << c.k;
  }
}

TEST(BlockDetailRules, KindsAreRoundedAndOnlyRowKindsCount) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float stored;
    int kind;
  };
  for (const Case c : {Case{0.0f, 0}, {-0.4f, 0}, {2.4f, 2}, {8.6f, 9}, {9.4f, 9}, {6.0f, -1}, {9.6f, -1},
                       {-0.6f, -1}, {nan, -1}, {1e30f, -1}}) {
    EXPECT_EQ(block_detail::row_kind(c.stored), c.kind) << c.stored;
  }
  EXPECT_EQ(block_detail::split(block_detail::COURT), 271.0f);
  EXPECT_EQ(block_detail::split(block_detail::PARKING), 271.0f);
  EXPECT_EQ(block_detail::split(block_detail::TREES), 184.0f);
  EXPECT_EQ(block_detail::split(block_detail::ISLAND), 143.0f);
  const float s = block_detail::seed(vec3(-100.0f, 0.0f, -30.0f));
  EXPECT_GE(s, 0.0f);
  EXPECT_LT(s, 1.0f);
  EXPECT_NEAR(s, std::fmod(0.231 * -100.0 + 0.459 * -30.0 + 100.0, 1.0), 1e-4);
}

// ---- models -----------------------------------------------------------------------------------

TEST(BlockModels, NearAndFarPartCounts) {
  using Build = void (block_models::*)();
  struct Case {
    const char* what;
    Build build;
    std::vector<std::string_view> colours;  // the counted parts
    bool round;                             // spheres (else boxes)
    size_t far, near;
  };
  const Case cases[] = {
      {"hedge shrubs", &block_models::border, {"537334", "708f42", "405f3b"}, true, 3, 6},
      {"tree crowns", &block_models::trees, {"4e723e", "345e43", "637947", "315737", "476c3b"}, true, 4, 10},
      {"court slats", &block_models::patio, {block_models::WOOD}, false, 8 + 2, 15 + 2 + 2},
      {"island bushes", &block_models::island, {"345937", "738647", "486338"}, true, 6, 11},
      {"pad wheel stops", &block_models::parking, {"d39a45"}, false, 3, 3},
  };
  for (const Case& c : cases) {
    for (const bool simple : {true, false}) {
      block_models kit(simple);
      (kit.*c.build)();
      const size_t per = kit.profile(c.round ? kit.ball : kit.cube).positions.size();
      size_t n = 0;
      for (std::string_view colour : c.colours) n += pieces_of(kit, colour, per);
      EXPECT_EQ(n, simple ? c.far : c.near) << c.what << (simple ? " far" : " near");
    }
  }
  // The near veranda holds its seventeen balusters; the far one none.
  block_models near(false), far(true);
  near.veranda();
  far.veranda();
  size_t balusters = 0;
  for (size_t i = 0; i < near.positions.size(); ++i) {
    balusters += near.colors[i] == city::furnish::color(block_models::METAL) && std::fabs(near.positions[i].z - 1.134f) < 0.02f;
  }
  EXPECT_EQ(balusters, 17u * near.profile(near.cube).positions.size());
  for (size_t i = 0; i < far.positions.size(); ++i) {
    EXPECT_FALSE(far.colors[i] == city::furnish::color(block_models::METAL) && std::fabs(far.positions[i].z - 1.134f) < 0.02f &&
                 far.positions[i].y > 0.3f && far.positions[i].y < 1.1f);
  }
  // Every kind builds one surface near and far; the car is not among them.
  for (const int kind : {0, 1, 2, 3, 4, 5, 7, 8, 9}) {
    for (const bool simple : {true, false}) {
      const engine::MeshRef m = block_models::build(kind, simple);
      ASSERT_NE(m, nullptr) << kind;
      ASSERT_EQ(m->surfaces.size(), 1u) << kind;
      EXPECT_FALSE(m->surfaces[0].arrays.indices.empty()) << kind;
    }
  }
  EXPECT_EQ(block_models::build(6, false), nullptr);
  EXPECT_EQ(block_models::build(10, true), nullptr);
}

TEST(BlockModels, CourtsShareTheirFrameAndEavesStretchAlongX) {
  // Far and near courts: the same planters, benches, posts and beams.
  block_models far(true), near(false);
  far.patio();
  near.patio();
  auto points_of = [](const block_models& kit, std::string_view colour) {
    std::vector<vec3> out;
    for (size_t i = 0; i < kit.positions.size(); ++i) {
      if (kit.colors[i] == city::furnish::color(colour)) out.push_back(kit.positions[i]);
    }
    return out;
  };
  EXPECT_EQ(points_of(far, "827363"), points_of(near, "827363"));  // planters
  EXPECT_EQ(points_of(far, block_models::METAL).size() + 0u, (4u + 4u + 2u) * 24u);  // legs, posts, beams
  std::vector<vec3> near_metal = points_of(near, block_models::METAL);
  near_metal.resize(points_of(far, block_models::METAL).size());
  EXPECT_EQ(points_of(far, block_models::METAL), near_metal);

  // An eaves row stretched 6 times: 6 m long, its height and depth unchanged.
  const engine::MeshRef eaves = block_models::build(block_detail::EAVES, false);
  ASSERT_NE(eaves, nullptr);
  engine::Transform3D pose{glm::mat3_cast(glm::angleAxis(0.7f, vec3(0.0f, 1.0f, 0.0f))), vec3(5.0f)};
  pose.basis[0] *= 6.0f;
  vec3 lo(1e9f), hi(-1e9f);
  for (const vec3& p : eaves->surfaces[0].arrays.positions) {
    // Measured in the row's unstretched frame.
    const vec3 local = glm::transpose(glm::mat3_cast(glm::angleAxis(0.7f, vec3(0.0f, 1.0f, 0.0f)))) * (pose * p - pose.origin);
    lo = glm::min(lo, local);
    hi = glm::max(hi, local);
  }
  EXPECT_NEAR(hi.x - lo.x, 6.0f, 1e-3f);
  block_models cornice(true);
  cornice.cornice();
  const auto [flo, fhi] = bounds_of(cornice.positions);
  EXPECT_NEAR(fhi.y - flo.y, 0.284f, 1e-4f);
  EXPECT_NEAR(fhi.z - flo.z, 0.218f, 1e-4f);
  EXPECT_NEAR(fhi.x - flo.x, 1.0f, 1e-4f);
}

TEST(Coachwork, TheBodyIsAboutFourSevenByTwoByOneSixFiveInBothVersions) {
  coachwork close(true), distant(false);
  // The loft alone.
  for (size_t k = 0; k + 1 < coachwork::SECTIONS.size(); ++k) {
    close.band(coachwork::SECTIONS[k], coachwork::SECTIONS[k + 1], coachwork::BANDS[k]);
  }
  const auto [lo, hi] = bounds_of(close.positions);
  EXPECT_NEAR(hi.z - lo.z, 4.706f, 1e-3f);
  EXPECT_NEAR(hi.x - lo.x, 2.0f, 1e-3f);
  EXPECT_NEAR(coachwork::APEX.y, 1.647f, 1e-6f);
  EXPECT_LT(lo.z, 0.0f);  // the nose toward -z
  EXPECT_NEAR(lo.z, -2.352f, 1e-4f);
  // Every band faces outward: its normal points away from the car's vertical axis.
  for (size_t i = 0; i < close.positions.size(); ++i) {
    const vec3 out(close.positions[i].x, 0.0f, close.positions[i].z - 0.0f);
    EXPECT_GT(glm::dot(close.normals[i], out), -1e-4f) << i;
  }

  // Same silhouette: the nine sections give identical loft vertices; the rims differ in colour.
  const engine::MeshRef a = coachwork::build(true), b = coachwork::build(false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const auto& pa = a->surfaces[0].arrays.positions;
  const auto& pb = b->surfaces[0].arrays.positions;
  const size_t loft = 8 * 8 * 4 + 8 * 3;
  ASSERT_GE(pa.size(), loft);
  ASSERT_GE(pb.size(), loft);
  EXPECT_TRUE(std::equal(pa.begin(), pa.begin() + static_cast<long>(loft), pb.begin()));
  EXPECT_GT(pa.size(), pb.size());  // the close version's extra parts
  auto has = [](const engine::MeshRef& m, std::string_view colour) {
    for (const engine::vec4& c : m->surfaces[0].arrays.colors) {
      if (c == city::furnish::color(colour)) return true;
    }
    return false;
  };
  EXPECT_TRUE(has(a, "51535c"));
  EXPECT_FALSE(has(a, "b9c1c5"));
  EXPECT_TRUE(has(b, "b9c1c5"));
  EXPECT_FALSE(has(b, "d5d9d8"));  // no wheel covers far away
  // Its wheels: 3.054 m apart along, 1.908 m across, standing on y = 0.
  float bottom = 1e9f;
  for (const vec3& p : pb) bottom = std::min(bottom, p.y);
  EXPECT_NEAR(bottom, 0.0f, 0.01f);
}

// ---- a page under a node ----------------------------------------------------------------------

std::vector<float> row(float x, float y, float z, float yaw, float kind, float stretch = 1.0f) {
  return {x, y, z, yaw, kind, stretch};
}

struct Page {
  city_test::World world;
  city::drive& game;
  engine::Node* area;
  Page() : game(world.start()), area(game.add_child(std::make_unique<engine::Node>("quarter_test"))) {}
  void dress(const std::vector<std::vector<float>>& rows) {
    std::vector<float> flat;
    for (const auto& r : rows) flat.insert(flat.end(), r.begin(), r.end());
    game.scenery.dress(game, area, flat);
  }
  std::map<std::string, engine::MultiMeshInstance*> batches() {
    std::map<std::string, engine::MultiMeshInstance*> out;
    for (auto* b : all_of_type<engine::MultiMeshInstance>(*area)) out[b->name() + "@" + std::to_string(out.size())] = b;
    return out;
  }
};

TEST(BlockDetailPage, APadACourtAndAnIslandWithTheirCollidersCarsAndHalos) {
  Page page;
  // x = 0 / 7 gives q = 0: the stall at -2.56 stays empty, neither car turns.
  page.dress({row(0.0f, 10.0f, 0.0f, 0.0f, block_detail::PARKING), row(30.0f, 10.0f, 0.0f, 0.0f, block_detail::COURT),
              row(60.0f, 10.0f, 0.0f, 0.0f, block_detail::ISLAND), row(90.0f, 10.0f, 0.0f, 0.0f, 6.0f),
              row(100.0f, 10.0f, 0.0f, 0.0f, 42.0f)});
  std::map<std::string, std::vector<engine::MultiMeshInstance*>> by_name;
  for (auto* b : all_of_type<engine::MultiMeshInstance>(*page.area)) by_name[b->name()].push_back(b);
  // Near and far of pad, court and island; the parked cars near only; one halo batch.
  for (const char* name : {"detail_2_far", "detail_2_near", "detail_5_far", "detail_5_near", "detail_8_far", "detail_8_near",
                           "detail_6_near", "detail_halos"}) {
    ASSERT_EQ(by_name[name].size(), 1u) << name;
  }
  EXPECT_EQ(by_name.size(), 8u);  // nothing of the stored parked car or the unknown kind
  engine::MultiMeshInstance* cars = by_name["detail_6_near"][0];
  ASSERT_EQ(cars->instance_count(), 2u);
  EXPECT_EQ(cars->material_override, page.game.scenery.parking_paint);
  EXPECT_EQ(cars->visibility_range_end, block_detail::NEAR_ONLY_END);
  for (size_t i = 0; i < 2; ++i) {
    const engine::Transform3D t = cars->instance_transform(i);
    EXPECT_NEAR(t.origin.x, static_cast<float>(i) * block_detail::STALL, 1e-4f);
    EXPECT_NEAR(t.origin.y, 10.023f, 1e-4f);
    EXPECT_NEAR(t.origin.z, 0.179f, 1e-4f);
    EXPECT_NEAR(t.basis[2].z, 1.0f, 1e-5f);  // not turned
    EXPECT_FLOAT_EQ(cars->instance_custom_data(i).x, block_detail::seed(t.origin));
  }
  EXPECT_EQ(by_name["detail_2_far"][0]->visibility_range_begin, 271.0f);
  EXPECT_EQ(by_name["detail_2_near"][0]->visibility_range_end, 271.0f);
  EXPECT_EQ(by_name["detail_8_near"][0]->visibility_range_end, 143.0f);
  EXPECT_EQ(by_name["detail_8_far"][0]->cast_shadow, engine::ShadowCasting::off);
  EXPECT_EQ(by_name["detail_8_near"][0]->cast_shadow, engine::ShadowCasting::on);

  engine::MultiMeshInstance* halos = by_name["detail_halos"][0];
  ASSERT_EQ(halos->instance_count(), 3u);
  EXPECT_EQ(halos->visibility_range_end, block_detail::HALO_RANGE);
  EXPECT_EQ(halos->material_override, page.game.halo);
  const engine::Transform3D lamp = halos->instance_transform(2);
  EXPECT_NEAR(lamp.basis[0].x, 6.4f, 1e-5f);
  EXPECT_NEAR(glm::distance(lamp.origin, vec3(60.0f, 13.732f, 0.0f)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::distance(halos->instance_transform(0).origin, vec3(27.263f, 12.585f, 2.319f)), 0.0f, 1e-4f);

  // Bodies: pad ground and cars, court ground and planters with posts, the island's post.
  std::map<std::string, std::vector<engine::StaticBody*>> bodies;
  for (auto* b : all_of_type<engine::StaticBody>(*page.area)) bodies[b->name()].push_back(b);
  ASSERT_EQ(bodies["detail_ground"].size(), 2u);
  ASSERT_EQ(bodies["detail_solid"].size(), 2u);
  ASSERT_EQ(bodies["detail_lamp_post"].size(), 1u);
  EXPECT_EQ(bodies["detail_ground"][0]->collision_layer(), 2u);
  EXPECT_EQ(bodies["detail_solid"][0]->collision_layer(), 1u);
  // Two occupied stalls on the pad; two planters and four posts on the court.
  std::multiset<size_t> shapes;
  for (auto* b : bodies["detail_solid"]) shapes.insert(b->shape_count());
  EXPECT_EQ(shapes, (std::multiset<size_t>{2u, 6u}));
  // The cars' boxes stand at the occupied stalls only: a ray down the empty stall meets the slab.
  engine::PhysicsWorld& physics = page.world.physics;
  auto top_at = [&](float x, float z) {
    engine::RayQuery ray;
    ray.from = vec3(x, 30.0f, z);
    ray.to = vec3(x, -5.0f, z);
    ray.mask = 3u;
    const engine::RayHit hit = physics.intersect_ray(ray);
    return hit ? hit.point.y : -100.0f;
  };
  EXPECT_NEAR(top_at(-2.56f, 0.179f), 10.0f, 0.01f);
  EXPECT_NEAR(top_at(0.0f, 0.179f), 10.0f + 0.724f + 0.72f, 0.01f);
  EXPECT_NEAR(top_at(2.56f, 0.179f), 10.0f + 0.724f + 0.72f, 0.01f);
}

TEST(BlockDetailPage, EavesAloneMakeOneNearBatchAndMirroredRowsAMirroredMesh) {
  Page page;
  page.dress({row(5.0f, 12.0f, 5.0f, 0.3f, block_detail::EAVES, 6.0f), row(500.0f, 12.0f, 5.0f, 0.0f, block_detail::EAVES)});
  auto batches = all_of_type<engine::MultiMeshInstance>(*page.area);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0]->instance_count(), 2u);
  EXPECT_EQ(batches[0]->cast_shadow, engine::ShadowCasting::off);
  EXPECT_NEAR(glm::length(batches[0]->instance_transform(0).basis[0]), 6.0f, 1e-4f);

  // A pad mirrored along its x axis: a mesh wound the other way, rigid bodies with the stretch in
  // their boxes, and the parked cars mirrored with it.
  Page mirrored;
  mirrored.dress({row(0.0f, 0.0f, 0.0f, 0.0f, block_detail::PARKING, -1.0f)});
  const engine::MeshRef plain = mirrored.game.scenery.model(block_detail::PARKING, false);
  const engine::MeshRef flipped = mirrored.game.scenery.model(block_detail::PARKING, false, true);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(flipped, nullptr);
  ASSERT_NE(plain, flipped);
  const auto& a = plain->surfaces[0].arrays;
  const auto& b = flipped->surfaces[0].arrays;
  EXPECT_EQ(b.positions[0].x, -a.positions[0].x);
  EXPECT_EQ(b.indices[1], a.indices[2]);
  bool uses_flipped = false;
  for (auto* batch : all_of_type<engine::MultiMeshInstance>(*mirrored.area)) uses_flipped |= batch->mesh() == flipped;
  EXPECT_TRUE(uses_flipped);
  for (auto* body : all_of_type<engine::StaticBody>(*mirrored.area)) {
    EXPECT_NEAR(glm::determinant(body->transform.basis), 1.0f, 1e-5f) << body->name();
  }
  // q = 0 mirrored: the empty stall is the one at +2.56 in the world.
  auto top_at = [&](float x) {
    engine::RayQuery ray;
    ray.from = vec3(x, 30.0f, 0.179f);
    ray.to = vec3(x, -5.0f, 0.179f);
    ray.mask = 3u;
    const engine::RayHit hit = mirrored.world.physics.intersect_ray(ray);
    return hit ? hit.point.y : -100.0f;
  };
  EXPECT_NEAR(top_at(2.56f), 0.0f, 0.01f);
  EXPECT_GT(top_at(-2.56f), 1.0f);
  // Bad rows place nothing.
  Page bad;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  bad.dress({row(nan, 0.0f, 0.0f, 0.0f, 2.0f), row(0.0f, 0.0f, 0.0f, nan, 5.0f), row(0.0f, 0.0f, 0.0f, 0.0f, 8.0f, 0.0f)});
  EXPECT_EQ(bad.area->child_count(), 0u);
}

// The player's car driven into a parked car of a pad: the car's box is a solid obstacle, so the hit
// is the player's crash (a dent in the player's car, one hit); the parked car carries no yard-car
// tag, so nothing knocks it and its instance stays where it stands.
TEST(BlockDetailPage, APlayerCarHittingAParkedCarIsStruckAndTheParkedCarStays) {
  city_test::Road road;
  city::drive& game = road.game;
  const vec3 at = game.vehicle->global_position();
  const vec3 f(std::sin(game.heading), 0.0f, std::cos(game.heading));
  // A pad 9 m ahead, turned so that its occupied stalls face the car's path; pick q = 0 so the
  // middle stall (x offset 0) holds a car, right in front of the player.
  vec3 centre = at + f * 9.0f;
  float x = std::round(centre.x * 7.0f) / 7.0f;
  const float z = std::round(centre.z);
  // round(7x + 13z) mod 6 = 0 exactly.
  const int q = static_cast<int>(engine::mod_pos(static_cast<int64_t>(std::lround(7.0 * x + 13.0 * z)), 6));
  x -= static_cast<float>(q) / 7.0f;
  centre = vec3(x, at.y - 0.02f, z);
  engine::Node* area = game.add_child(std::make_unique<engine::Node>("quarter_test"));
  game.scenery.dress(game, area, row(centre.x, centre.y, centre.z, game.heading + engine::PI * 0.5f, block_detail::PARKING));
  engine::MultiMeshInstance* cars = nullptr;
  for (auto* b : all_of_type<engine::MultiMeshInstance>(*area)) {
    if (b->name() == "detail_6_near") cars = b;
  }
  ASSERT_NE(cars, nullptr);
  const std::vector<float> before = cars->buffer();
  for (auto* body : all_of_type<engine::StaticBody>(*area)) {
    for (size_t s = 0; s < body->shape_count(); ++s) {
      const engine::Variant* meta = body->shape_meta(static_cast<int>(s));
      EXPECT_TRUE(meta == nullptr || city::road_incidents::parked_car(*meta) == nullptr);
    }
  }
  game.speed = 12.0f;
  city::drive::Controls gas = city_test::Road::gas();
  for (int i = 0; i < 120; ++i) game.integrate(city_test::Road::STEP, gas);
  EXPECT_EQ(game.hits, 1);
  int dents = 0;
  for (const engine::vec4& d : game.coupe->damage) dents += d.w > 0.0f ? 1 : 0;
  EXPECT_EQ(dents, 1);
  // The player's car stopped short of the parked car's middle.
  EXPECT_LT(glm::dot(game.vehicle->global_position() - at, f), 9.0f - 1.0f);
  EXPECT_EQ(cars->buffer(), before);
}

// ---- the baked sample ---------------------------------------------------------------------------

const std::string SAMPLE = CITY_SOURCE_DIR "/data";
bool have_sample() { return std::filesystem::exists(SAMPLE + "/vlad.bin") && std::filesystem::exists(SAMPLE + "/quarter_12"); }

struct Dressing {
  size_t nodes = 0, bodies = 0, instances = 0;
  std::map<std::string, size_t> by_batch;
  bool operator==(const Dressing&) const = default;
};

Dressing dressing_of(engine::Node& quarter) {
  Dressing d;
  d.nodes = count_nodes(quarter);
  d.bodies = all_of_type<engine::StaticBody>(quarter).size();
  for (auto* b : all_of_type<engine::MultiMeshInstance>(quarter)) {
    if (b->name().rfind("detail_", 0) != 0) continue;
    d.instances += b->instance_count();
    d.by_batch[b->name()] += b->instance_count();
  }
  return d;
}

TEST(BlockDetailSample, EveryKindInTheCoreAndAQuarterComesBackDressedTheSame) {
  if (!have_sample()) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  city_test::World world;
  city::drive& game = world.start({}, SAMPLE);
  ASSERT_TRUE(game.atlas);
  // Every stored kind appears in the core quarters' pages.
  std::map<int, int> kinds;
  for (int cy = 46; cy <= 50; ++cy) {
    for (int cx = 22; cx <= 26; ++cx) {
      const std::vector<float> rows = game.atlas->details(cx + 61 * cy);
      for (size_t r = 0; r + 6 <= rows.size(); r += 6) ++kinds[block_detail::row_kind(rows[r + 4])];
    }
  }
  for (const int kind : {0, 1, 2, 3, 4, 5, 7, 8, 9}) EXPECT_GT(kinds[kind], 0) << "kind " << kind;

  ASSERT_TRUE(city_test::stream_until_done(game, city::drive::START));
  ASSERT_EQ(game.quarters.count(12), 1u);
  const Dressing first = dressing_of(*game.quarters.at(12));
  EXPECT_GT(first.by_batch.count("detail_6_near"), 0u) << "parked cars in the start quarter";
  const size_t bodies_before = world.physics.body_count();
  const size_t children_before = game.child_count();

  // Far away: the start quarter goes with everything under it; back: the same dressing again.
  const vec3 away = city::drive::START + vec3(2400.0f, 0.0f, 2400.0f);
  game.stream_city(away, vec3(0.0f));
  ASSERT_EQ(game.quarters.count(12), 0u);
  world.tree.flush_deletions();
  ASSERT_TRUE(city_test::stream_until_done(game, city::drive::START));
  world.tree.flush_deletions();
  ASSERT_EQ(game.quarters.count(12), 1u);
  EXPECT_EQ(dressing_of(*game.quarters.at(12)), first);
  EXPECT_EQ(world.physics.body_count(), bodies_before);
  EXPECT_EQ(game.child_count(), children_before);
  // The meshes stayed shared: still one near and one far model per kind.
  EXPECT_LE(game.scenery.near_models.size(), 10u);
  EXPECT_LE(game.scenery.far_models.size(), 9u);
}

}  // namespace

namespace {

engine::Node* prime_holder(engine::Camera& camera) {
  for (const auto& c : camera.children()) {
    if (c->name() == "detail_prime") return c.get();
  }
  return nullptr;
}

// The warm-up at a street start: a tiny far pad and far parked car 12 m ahead of the camera on all
// of its layers, gone after the next drawn frame; on another renderer nothing is hung.
TEST(BlockDetailPrime, ATinyPadAndCarHangBeforeTheCameraForOneFrame) {
  city_test::World world;
  city::drive& game = world.start();
  ASSERT_NE(game.camera.get(), nullptr);
  engine::Node* holder = prime_holder(*game.camera);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->transform.origin, vec3(0.0f, 0.0f, -12.0f));
  EXPECT_NEAR(holder->transform.basis[0].x, 0.0003f, 1e-9f);
  const auto batches = all_of_type<engine::MultiMeshInstance>(*holder);
  ASSERT_EQ(batches.size(), 2u);
  for (auto* b : batches) {
    EXPECT_EQ(b->layers, game.camera->cull_mask);
    EXPECT_EQ(b->visibility_range_end, 0.0f);
    EXPECT_EQ(b->instance_count(), 1u);
  }
  const std::set<engine::MeshRef> meshes{batches[0]->mesh(), batches[1]->mesh()};
  EXPECT_EQ(meshes, (std::set<engine::MeshRef>{game.scenery.model(block_detail::PARKING, true),
                                                game.scenery.model(block_detail::PARKED, true)}));
  world.tree.run_after_frame_callbacks();
  world.tree.flush_deletions();
  EXPECT_EQ(prime_holder(*game.camera), nullptr);

  game.scenery.prime(*game.camera, false);
  EXPECT_EQ(prime_holder(*game.camera), nullptr);
}

}  // namespace

namespace {

// ---- the aerial view ----------------------------------------------------------------------------

// An aerial model over a relief 12 m high, with detail pages for the given cells.
struct Survey {
  std::unique_ptr<city::vlad> atlas;
  city::skyline sky;
  block_detail details;
  explicit Survey(const std::map<int, std::vector<float>>& pages = {}) {
    city::fixture::ArchiveBuilder b;
    b.put(city::vlad::RELIEF_ENTRY, city::fixture::relief(10));
    for (const auto& [id, rows] : pages) b.put_detail(id, city::fixture::float_bytes(rows));
    b.detail_triples(4943);
    const std::string dir = city::fixture::test_folder();
    city::fixture::write_file(dir + "/vlad.bin", b.finish());
    atlas = std::make_unique<city::vlad>(dir);
    atlas->load_relief();
    sky.atlas = atlas.get();
  }
};

TEST(BlockDetailAerial, FarModelsOnTheReliefOnTheAerialLayer) {
  Survey s;
  // x for a loggia drawn as a veranda (fraction 0.1) and one that stays a loggia (0.5), z = 0.
  const float veranda_x = static_cast<float>(3.1 / 0.219), loggia_x = static_cast<float>(3.5 / 0.219);
  ASSERT_TRUE(block_detail::shown_as_veranda(veranda_x, 0.0f));
  ASSERT_FALSE(block_detail::shown_as_veranda(loggia_x, 0.0f));
  std::vector<float> rows;
  const auto add = [&](float x, int kind) {
    const std::vector<float> r = row(x, 50.0f, 0.0f, 0.4f, static_cast<float>(kind));
    rows.insert(rows.end(), r.begin(), r.end());
  };
  add(0.0f, block_detail::HEDGE);
  add(30.0f, block_detail::TREES);
  add(60.0f, block_detail::PARKING);
  add(loggia_x, block_detail::LOGGIA);
  add(veranda_x, block_detail::LOGGIA);
  add(90.0f, block_detail::VERANDA);
  add(120.0f, block_detail::EAVES);
  add(150.0f, block_detail::COURT);
  add(180.0f, block_detail::AWNING);
  add(210.0f, block_detail::ISLAND);
  engine::Node area("page");
  s.details.survey(s.sky, &area, rows);

  struct Expect {
    size_t instances;
    float end;
    std::vector<float> heights;
  };
  const float ground = 12.0f + 0.22f;
  const std::map<int, Expect> want = {
      {block_detail::HEDGE, {1, 1580.0f, {ground}}},
      {block_detail::TREES, {1, 0.0f, {ground}}},
      {block_detail::PARKING, {1, 0.0f, {ground}}},
      {block_detail::PARKED, {2, 0.0f, {ground + 0.023f, ground + 0.023f}}},
      {block_detail::LOGGIA, {1, 1580.0f, {50.0f}}},
      // A stored veranda stands on the relief; a loggia drawn as one keeps its facade height.
      {block_detail::VERANDA, {2, 1580.0f, {ground, 50.0f}}},
      {block_detail::EAVES, {1, 1580.0f, {50.0f}}},
      {block_detail::COURT, {1, 0.0f, {ground}}},
      {block_detail::AWNING, {1, 1580.0f, {50.0f}}},
      {block_detail::ISLAND, {1, 1580.0f, {ground}}},
  };
  std::map<int, size_t> seen;
  for (auto* b : all_of_type<engine::MultiMeshInstance>(area)) {
    const int kind = std::stoi(b->name().substr(std::string("aerial_detail_").size()));
    ASSERT_EQ(want.count(kind), 1u) << b->name();
    const Expect& e = want.at(kind);
    ++seen[kind];
    EXPECT_EQ(b->mesh(), s.details.model(kind, true)) << kind << ": the far model only";
    EXPECT_EQ(b->layers, city::skyline::LAYER);
    EXPECT_EQ(b->cast_shadow, engine::ShadowCasting::off);
    EXPECT_EQ(b->visibility_range_begin, 0.0f);
    EXPECT_EQ(b->visibility_range_end, e.end) << kind;
    EXPECT_EQ(b->material_override, s.sky.detail_paints[kind == block_detail::PARKED ? 3 : 0]) << kind;
    ASSERT_EQ(b->instance_count(), e.instances) << kind;
    std::vector<float> heights;
    for (size_t i = 0; i < b->instance_count(); ++i) heights.push_back(b->instance_transform(i).origin.y);
    std::sort(heights.begin(), heights.end());
    for (size_t i = 0; i < heights.size(); ++i) EXPECT_NEAR(heights[i], e.heights[i], 1e-3f) << kind;
  }
  EXPECT_EQ(seen.size(), want.size());
  for (const auto& [kind, n] : seen) EXPECT_EQ(n, 1u) << kind << ": one batch a kind";
  EXPECT_TRUE(all_of_type<engine::StaticBody>(area).empty()) << "no colliders in the air";

  // A page of eaves only: one far batch.
  engine::Node eaves("eaves");
  std::vector<float> cornices;
  for (int k = 0; k < 5; ++k) {
    const std::vector<float> r = row(10.0f * static_cast<float>(k), 40.0f, 500.0f * static_cast<float>(k), 0.0f, block_detail::EAVES);
    cornices.insert(cornices.end(), r.begin(), r.end());
  }
  s.details.survey(s.sky, &eaves, cornices);
  const auto batches = all_of_type<engine::MultiMeshInstance>(eaves);
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0]->instance_count(), 5u);
}

// Cell (column, row) of the archive grid and the world point at which it is the grid point g.
int page_id(int column, int row) { return column + city::vlad::COLUMNS * row; }
engine::vec2 centre_of(float column, float row) {
  return city::vlad::ORIGIN + city::vlad::CELL * (engine::vec2(column, row) + engine::vec2(0.5f));
}

TEST(BlockDetailAerial, PagesAreReplannedAfter120MetresAndKeptTo332Cells) {
  std::map<int, std::vector<float>> pages;
  for (int r = 37; r <= 43; ++r) {
    for (int c = 27; c <= 34; ++c) {
      const engine::vec2 m = centre_of(static_cast<float>(c), static_cast<float>(r));
      pages[page_id(c, r)] = row(m.x, 0.0f, m.y, 0.0f, block_detail::HEDGE);
    }
  }
  Survey s(pages);
  block_detail& d = s.details;
  const engine::vec2 at = centre_of(30.0f, 40.0f);
  d.stream(s.sky);
  EXPECT_EQ(s.sky.child_count(), 0u) << "nothing pending, nothing placed";

  d.locate(s.sky, at);
  EXPECT_EQ(d.pending.size(), 21u) << "the cells within 2.65 of the grid point";
  EXPECT_EQ(d.pending.back(), page_id(30, 40)) << "the nearest first";
  while (!d.pending.empty()) d.stream(s.sky);
  EXPECT_EQ(d.pages.size(), 21u);
  EXPECT_EQ(s.sky.child_count(), 21u);
  const size_t children = s.sky.child_count();
  d.stream(s.sky);
  EXPECT_EQ(s.sky.child_count(), children);

  // 119 m on: no re-plan.
  d.locate(s.sky, at + engine::vec2(119.0f, 0.0f));
  EXPECT_EQ(d.planned, at);
  // Two cells east: the pages 3.0 cells away stay and are not queued again; those beyond 3.32 go.
  d.locate(s.sky, centre_of(32.0f, 40.0f));
  EXPECT_EQ(d.pages.count(page_id(29, 40)), 1u);
  EXPECT_EQ(d.pages.count(page_id(29, 39)), 1u);  // 3.16 cells
  EXPECT_EQ(d.pages.count(page_id(28, 40)), 0u);  // 4 cells
  EXPECT_EQ(d.pages.count(page_id(29, 42)), 0u);  // 3.6 cells
  EXPECT_EQ(std::count(d.pending.begin(), d.pending.end(), page_id(29, 40)), 0);
  EXPECT_EQ(std::count(d.pending.begin(), d.pending.end(), page_id(34, 40)), 1);
  EXPECT_EQ(s.sky.child_count(), d.pages.size()) << "the freed pages' nodes are gone";

  // Forgotten: the next arrival re-plans at once, even at the same centre.
  d.clear_survey();
  EXPECT_TRUE(d.pages.empty());
  EXPECT_TRUE(d.pending.empty());
  d.locate(s.sky, centre_of(32.0f, 40.0f));
  EXPECT_EQ(d.pending.size(), 21u);
}

}  // namespace
