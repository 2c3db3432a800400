// The shore dresser: the rock model and its poses, one quarter's surf, rocks and plants by cell and
// species, the records that add nothing, and the shader warm-up.
#include "scenery/ridge.h"

#include "core/furnish.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/scene_tree.h"
#include "tests/support/scene_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using city::ridge;
using engine::Transform3D;
using engine::vec3;

constexpr float HALF_PI = 1.5707963f;

TEST(ShoreRules, RocksRollAndDeepenWithTheirPlace) {
  struct Case {
    float x, z, roll, depth;  // depth: the rock's depth over its width
  };
  // t = 0.29 sin(0.62 x + z); depth 0.63 + 0.55 t; negative coordinates included.
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0.63f},         {0.0f, 3.14159265f, 0.0f, 0.63f},
      {0.0f, HALF_PI, 0.29f, 0.7895f},   {0.0f, -HALF_PI, -0.29f, 0.4705f},
      {-10.0f, 6.2f + HALF_PI, 0.29f, 0.7895f},
  };
  for (const Case& c : cases) {
    const Transform3D pose = ridge::rock_pose(std::vector<float>{c.x, 1.0f, c.z, 0.0f, 2.0f, 0.8f});
    EXPECT_NEAR(std::atan2(pose.basis[0].y, pose.basis[0].x), c.roll, 1e-4f) << c.x << " " << c.z;
    EXPECT_NEAR(glm::length(pose.basis[0]), 2.0f, 1e-5f);
    EXPECT_NEAR(glm::length(pose.basis[1]), 0.8f, 1e-5f);
    EXPECT_NEAR(glm::length(pose.basis[2]), 2.0f * c.depth, 1e-4f) << c.x << " " << c.z;
    EXPECT_EQ(pose.origin, vec3(c.x, 1.0f, c.z));
  }
}

TEST(ShoreRules, TheRockIsFourSlabsOfOutwardFlatFaces) {
  const engine::MeshRef rock = ridge::rock();
  ASSERT_TRUE(rock && rock->surfaces.size() == 1u);
  const engine::SurfaceArrays& a = rock->surfaces[0].arrays;
  // Per slab: two bands of 14 triangles and a cap of 7, no bottom.
  ASSERT_EQ(a.indices.size(), 3u * 4u * (2u * 14u + 7u));
  EXPECT_LT(a.positions.size(), a.indices.size()) << "corners shared within a face are merged";
  int wrong = 0, rounded = 0;
  for (size_t t = 0; t < a.indices.size(); t += 3) {
    const uint32_t i = a.indices[t], j = a.indices[t + 1], k = a.indices[t + 2];
    const vec3 face = glm::normalize(glm::cross(a.positions[j] - a.positions[i], a.positions[k] - a.positions[i]));
    // Corners of neighbouring faces that lie in one plane to within the weld's tolerance share a
    // vertex: their normals agree to that tolerance.
    for (const uint32_t c : {i, j, k}) {
      if (glm::dot(face, a.normals[c]) < 0.9999f) ++rounded;
    }
    // Outward: away from its slab's leaning axis (the slabs' triangles come in slab order).
    const ridge::Slab& slab = ridge::SLABS[t / 3 / 35];
    const vec3 mid = (a.positions[i] + a.positions[j] + a.positions[k]) / 3.0f;
    const float h = (mid.y - slab.centre.y) / slab.size.y;
    const vec3 axis = slab.centre + slab.size * vec3(0.143f * h, h, 0.0f);
    if (glm::dot(face, mid - axis) <= 0.0f) ++wrong;
  }
  EXPECT_EQ(rounded, 0) << "every triangle carries its own face normal";
  EXPECT_EQ(wrong, 0) << "faces turned inward";
}

// ---- one quarter ------------------------------------------------------------------------------

engine::MeshRef plant(float size) {
  city::furnish kit;
  kit.box(0.0f, 0.5f, 0.0f, size, 1.0f, size, "808080");
  return kit.bake();
}

struct Shore : testing::Test {
  engine::SceneTree tree;
  ridge shore;
  engine::Node* area = nullptr;
  void SetUp() override {
    tree.set_current_scene(std::make_unique<engine::Node>("world"));
    area = tree.current_scene()->add<engine::Node>("quarter");
    shore.setup(nullptr, {plant(1.0f), plant(2.0f), plant(3.0f)});
  }
  void dress(const char* field, std::vector<float> rows) {
    engine::Resource packet;
    packet.set(field, std::move(rows));
    shore.stream(area, packet);
  }
  std::vector<engine::MultiMeshInstance*> batches() { return test::all_of_type<engine::MultiMeshInstance>(*area); }
};

TEST_F(Shore, SurfStripsAreTheirRecordsLengthPlusAndLieAtSeaLevel) {
  // A rim of length 10, whatever the ground's height, and a second one to share the batch.
  dress("rim", {5.0f, -7.0f, 10.0f, 0.3f, 40.0f, -7.0f, 2.0f, 0.0f});
  ASSERT_EQ(batches().size(), 1u);
  engine::MultiMeshInstance* surf = batches()[0];
  EXPECT_EQ(surf->mesh(), shore.strip);
  EXPECT_EQ(surf->material_override, shore.wash);
  EXPECT_EQ(surf->visibility_range_end, ridge::SURF_RANGE);
  EXPECT_EQ(surf->cast_shadow, engine::ShadowCasting::off);
  ASSERT_EQ(surf->instance_count(), 2u);
  const Transform3D t = surf->instance_transform(0);
  const engine::AABB strip = engine::mesh_aabb(*shore.strip);
  EXPECT_NEAR(glm::length(t.basis[0] * strip.size.x), 10.38f, 1e-4f);
  EXPECT_NEAR(glm::length(t.basis[2] * strip.size.z), 4.4f, 1e-4f);
  EXPECT_NEAR(strip.size.y, 0.0f, 1e-6f);
  EXPECT_EQ(t.origin, vec3(5.0f, 0.12f, -7.0f));
  EXPECT_NEAR(std::atan2(t.basis[2].x, t.basis[2].z), 0.3f, 1e-5f);
  // The strip mesh: four cuts across its length, two across its width.
  EXPECT_EQ(shore.strip->surfaces[0].arrays.positions.size(), 6u * 4u);
}

TEST_F(Shore, PlantsShareABatchOnlyWithinTheirCellAndSpecies) {
  // Grass at x -79 and -1 (cell -1), grass at 1 (cell 0), a pine and driftwood beside the first.
  dress("scrub", {-79.0f, 1, 5, 0, 1, 1, -1.0f, 1, 5, 0, 1, 1, 1.0f, 1, 5, 0, 1, 1, -1.0f, 1, 5, 0.5f, 2, 2,
                  -2.0f, 1, 5, 0, 1, 0});
  std::multiset<std::pair<size_t, float>> seen;
  for (engine::MultiMeshInstance* b : batches()) {
    seen.insert({b->instance_count(), b->visibility_range_end});
    for (int k = 0; k < ridge::SPECIES; ++k) {
      if (b->mesh() == shore.species[static_cast<size_t>(k)]) {
        EXPECT_EQ(b->material_override, shore.plant_materials[static_cast<size_t>(k)]) << k;
      }
    }
  }
  const std::multiset<std::pair<size_t, float>> want{
      {2, ridge::PLANT_RANGE}, {1, ridge::PLANT_RANGE}, {1, ridge::PINE_RANGE}, {1, ridge::PLANT_RANGE}};
  EXPECT_EQ(seen, want);
  // The pine is turned, scaled evenly and placed as its record says.
  for (engine::MultiMeshInstance* b : batches()) {
    if (b->mesh() != shore.species[ridge::PINE]) continue;
    const Transform3D t = b->instance_transform(0);
    EXPECT_NEAR(glm::length(t.basis[1]), 2.0f, 1e-5f);
    EXPECT_NEAR(std::atan2(t.basis[2].x, t.basis[2].z), 0.5f, 1e-5f);
  }
  // The pines keep their needles' own material, which the season never reaches.
  EXPECT_TRUE(shore.needles->param("conifer") != nullptr);
  EXPECT_NE(shore.needles, shore.grass);
}

TEST_F(Shore, BrokenRecordsAndMissingModelsAddNothing) {
  // Species 3 and 2.6 (rounds to 3), a NaN, a cut record: only the first plant stands.
  dress("scrub", {0, 1, 0, 0, 1, 1, 10, 1, 0, 0, 1, 3, 20, 1, 0, 0, 1, 2.6f, 30, NAN, 0, 0, 1, 1, 40, 1, 0});
  ASSERT_EQ(batches().size(), 1u);
  EXPECT_EQ(batches()[0]->instance_count(), 1u);
  // A rim and a rock with an infinite value, and a rock cut short.
  dress("rim", {0, 0, INFINITY, 0, 5, 5, 3, 0});
  dress("stones", {0, 0, 0, 0, 1, NAN, 5, 0, 5, 0, 1, 1, 9, 9});
  size_t surf = 0, rocks = 0;
  for (engine::MultiMeshInstance* b : batches()) {
    if (b->mesh() == shore.strip) surf += b->instance_count();
    if (b->mesh() == shore.model) rocks += b->instance_count();
  }
  EXPECT_EQ(surf, 1u);
  EXPECT_EQ(rocks, 1u);
  // Without all three shore models no plants stand, but surf and rocks still do.
  ridge bare;
  bare.setup(nullptr, {plant(1.0f), plant(2.0f)});
  engine::Node* other = tree.current_scene()->add<engine::Node>("quarter");
  engine::Resource packet;
  packet.set("scrub", std::vector<float>{0, 1, 0, 0, 1, 0});
  packet.set("stones", std::vector<float>{0, 1, 0, 0, 1, 1});
  bare.stream(other, packet);
  const auto left = test::all_of_type<engine::MultiMeshInstance>(*other);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->mesh(), bare.model);
  EXPECT_EQ(left[0]->material_override, bare.stone);
  EXPECT_EQ(left[0]->visibility_range_end, ridge::ROCK_RANGE);
}

TEST(ShorePrime, OnlyTheCompatibilityRendererWarmsTheShoreUp) {
  engine::SceneTree tree;
  tree.set_current_scene(std::make_unique<engine::Node>("world"));
  auto* camera = tree.current_scene()->add<engine::Camera>("camera");
  camera->cull_mask = 0x5;
  ridge shore;
  shore.setup(nullptr, {engine::MeshRef(), engine::MeshRef(), engine::MeshRef()});
  EXPECT_EQ(shore.prime(*camera, false), nullptr);
  EXPECT_EQ(camera->child_count(), 0u);
  struct Case {
    bool android;
    size_t batches;
  };
  // Off Android only the surf; on Android also a rock and dune grass (which has no model here).
  for (const Case& c : {Case{false, 1}, Case{true, 2}}) {
    engine::Node* holder = shore.prime(*camera, true, c.android);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->transform.origin, vec3(0.0f, 0.0f, -12.0f));
    EXPECT_NEAR(holder->transform.basis[0].x, 0.0003f, 1e-9f);
    const auto batches = test::all_of_type<engine::MultiMeshInstance>(*holder);
    ASSERT_EQ(batches.size(), c.batches) << c.android;
    size_t surf = 0;
    for (auto* b : batches) {
      surf += b->mesh() == shore.strip ? 1 : 0;
      EXPECT_EQ(b->layers, 0x5u);
      EXPECT_EQ(b->instance_count(), 1u);
    }
    EXPECT_EQ(surf, 1u);
    // Freed once the next frame has been drawn.
    tree.run_after_frame_callbacks();
    tree.flush_deletions();
    EXPECT_EQ(camera->child_count(), 0u) << c.android;
  }
}

}  // namespace
