// Dressing gathered into one batch a look, nodes copied in as instances, and a stand-in that leaves
// the batches to be drawn on its own.
#include "engine/scene/batch_set.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "engine/scene/standard_material.h"

namespace engine {
namespace {

TEST(BatchSet, OneBatchALookEachCullingItsInstancesWithTheLooksRangeAndShadow) {
  const MeshRef box = make_mesh(box_arrays());
  const MeshRef ball = make_mesh(box_arrays({vec3(0.5f), 0, 0, 0}));
  const MaterialRef red = std::make_shared<StandardMaterial>();
  BatchSet set;
  BatchSet::Look plain;
  plain.mesh = box;
  plain.range_end = 72.0f;
  BatchSet::Look painted = plain;
  painted.material = red;
  painted.shadow = ShadowCasting::on;
  painted.colors = true;
  BatchSet::Look other = plain;
  other.mesh = ball;
  other.range_begin = 10.0f;
  EXPECT_EQ(set.add(plain, Transform3D::translated(vec3(1, 0, 0))).index, 0u);
  EXPECT_EQ(set.add(painted, Transform3D::translated(vec3(2, 0, 0)), vec4(0.5f)).look, 1u);
  EXPECT_EQ(set.add(plain, Transform3D::translated(vec3(3, 0, 0))).index, 1u);
  set.add(other, Transform3D{});
  EXPECT_EQ(set.add(BatchSet::Look{}, Transform3D{}).look, BatchSet::NONE) << "no mesh, nowhere";
  EXPECT_EQ(set.look_count(), 3u);
  EXPECT_EQ(set.instance_count(), 4u);

  Node parent;
  const std::vector<MultiMeshInstance*> made = set.make(&parent, "dressing");
  EXPECT_TRUE(set.empty());
  ASSERT_EQ(made.size(), 3u);
  ASSERT_EQ(parent.child_count(), 3u);
  for (const MultiMeshInstance* b : made) {
    EXPECT_TRUE(b->cull_instances);
    EXPECT_EQ(b->name(), "dressing");
  }
  EXPECT_EQ(made[0]->instance_count(), 2u);
  EXPECT_EQ(made[0]->instance_transform(1).origin, vec3(3, 0, 0));
  EXPECT_EQ(made[0]->visibility_range_end, 72.0f);
  EXPECT_EQ(made[0]->cast_shadow, ShadowCasting::off);
  EXPECT_EQ(made[1]->material_override, red);
  EXPECT_EQ(made[1]->cast_shadow, ShadowCasting::on);
  EXPECT_EQ(made[1]->instance_color(0), vec4(0.5f));
  EXPECT_EQ(made[2]->mesh(), ball);
  EXPECT_EQ(made[2]->visibility_range_begin, 10.0f);
}

TEST(BatchSet, ASubtreeJoinsWholeAsItsStandInUntilItStandsAlone) {
  const MeshRef box = make_mesh(box_arrays());
  const MaterialRef paint = std::make_shared<StandardMaterial>();
  const MaterialRef lamp = std::make_shared<StandardMaterial>();
  const MaterialRef shared_lamp = std::make_shared<StandardMaterial>();
  // A car: a hidden pan, a body and a lamp under a turned node.
  Node car;
  auto* pan = car.add<MeshInstance>(box, "pan");
  pan->visible = false;
  auto* body = car.add<MeshInstance>(box, "body");
  body->material_override = paint;
  body->visibility_range_end = 470.0f;
  body->transform = Transform3D::translated(vec3(0, 1, 0));
  auto* lamps = car.add<MeshInstance>(box, "lamps");
  lamps->material_override = lamp;
  lamps->cast_shadow = ShadowCasting::off;

  BatchSet set;
  std::vector<BatchSet::Slot> slots;
  const Transform3D placed = Transform3D::translated(vec3(10, 0, 5));
  const auto finish = [&](const MaterialRef& m) { return m == lamp ? shared_lamp : m; };
  ASSERT_TRUE(set.add_subtree(car, placed, slots, finish));
  ASSERT_EQ(slots.size(), 2u) << "the hidden pan stays out";
  Node quarter;
  const std::vector<MultiMeshInstance*> made = set.make(&quarter, "cars");
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[slots[0].look]->instance_transform(slots[0].index).origin, vec3(10, 1, 5));
  EXPECT_EQ(made[slots[0].look]->visibility_range_end, 470.0f);
  EXPECT_EQ(made[slots[1].look]->material_override, shared_lamp);

  BatchSet::stand_in(car, slots, made);
  EXPECT_FALSE(car.visible);
  EXPECT_TRUE(BatchSet::stand_alone(car));
  EXPECT_TRUE(car.visible);
  for (const BatchSet::Slot& s : slots)
    EXPECT_EQ(made[s.look]->instance_transform(s.index).basis, mat3(0.0f));
  EXPECT_FALSE(BatchSet::stand_alone(car)) << "once alone, always alone";

  // A node with per-surface materials cannot join: nothing of its subtree is added.
  body->surface_materials = {paint};
  BatchSet again;
  EXPECT_FALSE(again.add_subtree(car, placed, slots));
  EXPECT_TRUE(again.empty());
  EXPECT_TRUE(slots.empty());
}

// Gives `car` a body of `mesh` drawn from `begin` to `end` metres and joins it at `at`, with the far
// forms `far`, into a set whose batches are made under `quarter`; the body's slots go to `slots`.
std::vector<MultiMeshInstance*> join_body(Node& car, const MeshRef& mesh, float begin, float end,
                                          const std::vector<BatchSet::FarForm>& far, const Transform3D& at,
                                          std::vector<BatchSet::Slot>& slots, Node& quarter) {
  auto* body = car.add<MeshInstance>(mesh, "body");
  body->visibility_range_begin = begin;
  body->visibility_range_end = end;
  BatchSet set;
  EXPECT_TRUE(set.add_subtree(car, at, slots, nullptr, far));
  return set.make(&quarter, "cars");
}

// With a far form from 55 m, each mesh node whose range reaches past 55 m joins as its mesh out to
// 55 m and its far form from there to its own end; one that ends before stays whole, one the form
// declines (null) stays whole; standing alone empties every instance.
TEST(BatchSet, FarFormsSplitEachRangeAtTheirStart) {
  const MeshRef box = make_mesh(box_arrays());
  const MeshRef ball = make_mesh(sphere_arrays());
  const MeshRef coarse = make_mesh(box_arrays(BoxShape{vec3(0.5f), 0, 0, 0}));
  struct Case {
    const char* name;
    MeshRef mesh;
    float begin, end;
    std::vector<std::array<float, 2>> ranges;  // of the looks it joins, near first
  };
  const Case cases[] = {{"to 470 m", box, 0.0f, 470.0f, {{0.0f, 55.0f}, {55.0f, 470.0f}}},
                        {"no end", box, 0.0f, 0.0f, {{0.0f, 55.0f}, {55.0f, 0.0f}}},
                        {"from 20 m", box, 20.0f, 100.0f, {{20.0f, 55.0f}, {55.0f, 100.0f}}},
                        {"ends at 40 m", box, 0.0f, 40.0f, {{0.0f, 40.0f}}},
                        {"begins at 60 m", box, 60.0f, 200.0f, {{60.0f, 200.0f}}},
                        {"no far form", ball, 0.0f, 470.0f, {{0.0f, 470.0f}}}};
  const BatchSet::FarForm far{55.0f, [&](const MeshRef& m) { return m == box ? coarse : nullptr; }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node car, quarter;
    std::vector<BatchSet::Slot> slots;
    const std::vector<MultiMeshInstance*> made =
        join_body(car, c.mesh, c.begin, c.end, {far}, Transform3D::translated(vec3(3, 0, 0)), slots, quarter);
    ASSERT_EQ(slots.size(), c.ranges.size());
    for (size_t k = 0; k < slots.size(); ++k) {
      const MultiMeshInstance* batch = made[slots[k].look];
      EXPECT_EQ(batch->visibility_range_begin, c.ranges[k][0]) << k;
      EXPECT_EQ(batch->visibility_range_end, c.ranges[k][1]) << k;
      EXPECT_EQ(batch->mesh(), k == 0 ? c.mesh : coarse) << k;
      EXPECT_EQ(batch->instance_transform(slots[k].index).origin, vec3(3, 0, 0));
    }
    BatchSet::stand_in(car, slots, made);
    EXPECT_TRUE(BatchSet::stand_alone(car));
    for (const BatchSet::Slot& s : slots) {
      EXPECT_EQ(made[s.look]->instance_transform(s.index).basis, mat3(0.0f));
    }
  }
}

// Far forms from 55 m and 165 m, nearest first: a range is split at each start it reaches past,
// every form drawing from its start to the next one's; a form that declines leaves the one before
// to draw on.
TEST(BatchSet, SeveralFarFormsSplitTheRangeInTurn) {
  const MeshRef box = make_mesh(box_arrays());
  const MeshRef ball = make_mesh(sphere_arrays());
  const MeshRef coarse = make_mesh(box_arrays(BoxShape{vec3(0.5f), 0, 0, 0}));
  const MeshRef coarser = make_mesh(box_arrays(BoxShape{vec3(0.4f), 0, 0, 0}));
  struct Case {
    const char* name;
    MeshRef mesh;
    float begin, end;
    std::vector<std::tuple<float, float, MeshRef>> looks;  // near first
  };
  const Case cases[] = {
      {"to 470 m", box, 0.0f, 470.0f, {{0.0f, 55.0f, box}, {55.0f, 165.0f, coarse}, {165.0f, 470.0f, coarser}}},
      {"no end", box, 0.0f, 0.0f, {{0.0f, 55.0f, box}, {55.0f, 165.0f, coarse}, {165.0f, 0.0f, coarser}}},
      {"ends at 100 m", box, 0.0f, 100.0f, {{0.0f, 55.0f, box}, {55.0f, 100.0f, coarse}}},
      {"begins at 60 m", box, 60.0f, 470.0f, {{60.0f, 165.0f, box}, {165.0f, 470.0f, coarser}}},
      {"only the farther form", ball, 0.0f, 470.0f, {{0.0f, 165.0f, ball}, {165.0f, 470.0f, coarser}}}};
  const std::vector<BatchSet::FarForm> far{{55.0f, [&](const MeshRef& m) { return m == box ? coarse : nullptr; }},
                                           {165.0f, [&](const MeshRef&) { return coarser; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node car, quarter;
    std::vector<BatchSet::Slot> slots;
    const std::vector<MultiMeshInstance*> made = join_body(car, c.mesh, c.begin, c.end, far, Transform3D{}, slots, quarter);
    ASSERT_EQ(slots.size(), c.looks.size());
    for (size_t k = 0; k < slots.size(); ++k) {
      const MultiMeshInstance* batch = made[slots[k].look];
      EXPECT_EQ(batch->visibility_range_begin, std::get<0>(c.looks[k])) << k;
      EXPECT_EQ(batch->visibility_range_end, std::get<1>(c.looks[k])) << k;
      EXPECT_EQ(batch->mesh(), std::get<2>(c.looks[k])) << k;
    }
  }
}

}  // namespace
}  // namespace engine
