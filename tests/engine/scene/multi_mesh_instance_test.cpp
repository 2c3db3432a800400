/*
 * Exercises MultiMeshInstance through raw buffer fills, single-instance setters, bounds and group
 * properties. Instance data is one flat run of floats, stride() floats per instance: twelve for
 * the transform, then four for colour and four for custom data where setup() enabled them. Each
 * test therefore calls setup() before it touches instances, and the bounds tests also give the
 * node a mesh.
 */
#include "engine/scene/multi_mesh_instance.h"

#include "engine/scene/mesh_tools.h"
#include "engine/scene/primitives.h"
#include "engine/scene/scene_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

// One 16-float record: a translation, then a colour.
void push_record(std::vector<float>& out, const vec3& at, const vec4& color) {
  Transform3D t = Transform3D::translated(at);
  // The doubled basis differs from identity, so a read-back that fell back to the default
  // transform would fail.
  t.basis = mat3(2.0f);
  float rec[12];
  write_transform_record(t, rec);
  out.insert(out.end(), rec, rec + 12);
  out.insert(out.end(), {color.r, color.g, color.b, color.a});
}

TEST(MultiMeshInstance, RawBufferFillKeepsRecordsAndReadsBack) {
  MultiMeshInstance mm;
  mm.setup(4, true, false);
  ASSERT_EQ(mm.stride(), 16u);
  std::vector<float> raw;
  push_record(raw, vec3(1, 2, 3), vec4(1, 0, 0, 1));
  push_record(raw, vec3(-5, 0, 7), vec4(0, 0, 1, 0.5f));
  const uint64_t before = mm.buffer_version();
  // Two records are 32 floats, half of the 64 that four instances hold; a shorter fill passes if
  // it is made of whole records.
  ASSERT_TRUE(mm.set_buffer(raw));
  EXPECT_NE(mm.buffer_version(), before);
  // Stored as given, no unpacking.
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), mm.buffer().begin()));
  EXPECT_EQ(mm.instance_transform(1).origin, vec3(-5, 0, 7));
  EXPECT_EQ(mm.instance_transform(1).basis, mat3(2.0f));
  EXPECT_EQ(mm.instance_color(1), vec4(0, 0, 1, 0.5f));
  // Instances past the filled part keep their identity defaults.
  EXPECT_EQ(mm.instance_transform(3), Transform3D{});
  EXPECT_EQ(mm.instance_color(3), vec4(1.0f));
}

TEST(MultiMeshInstance, RejectsBuffersThatDoNotFit) {
  MultiMeshInstance mm;
  mm.setup(2, true, true);
  ASSERT_EQ(mm.stride(), 20u);
  const std::vector<float> ok(40, 0.0f);
  EXPECT_TRUE(mm.set_buffer(ok));
  // With 20 floats per instance, 30 is one and a half records and 60 is three records for two
  // slots.
  const std::vector<float> ragged(30, 0.0f), too_long(60, 0.0f);
  // One whole record, so its length is fine; only the NaN inside the transform part gets it
  // refused.
  std::vector<float> nan_transform(20, 0.0f);
  nan_transform[3] = std::nanf("");
  // Written after the accepted fill, so a rejected zero-filled buffer that was partly copied would
  // show up as a lost 9.
  mm.set_instance_custom_data(0, vec4(9));
  const std::vector<float>* bads[] = {&ragged, &too_long, &nan_transform};
  for (const std::vector<float>* bad : bads) {
    EXPECT_FALSE(mm.set_buffer(*bad));
  }
  EXPECT_EQ(mm.instance_custom_data(0), vec4(9)) << "rejected buffers leave the data alone";
  EXPECT_FALSE(mm.set_buffer(nullptr, 20));
  // Out-of-range access is ignored.
  mm.set_instance_color(7, vec4(0));
  EXPECT_EQ(mm.instance_color(7), vec4(1.0f));
}

TEST(MultiMeshInstance, VisibleCountAndBoundsFollowDrawnInstances) {
  MultiMeshInstance mm;
  mm.set_mesh(make_mesh(box_arrays()));  // unit box
  mm.setup(3, false, false);
  mm.set_instance_transform(0, Transform3D::translated(vec3(0, 0, 0)));
  mm.set_instance_transform(1, Transform3D::translated(vec3(10, 0, 0)));
  mm.set_instance_transform(2, Transform3D::translated(vec3(0, 0, 50)));
  EXPECT_EQ(mm.drawn_instance_count(), 3u);
  // Boxes reach half a unit past their origins: z runs from -0.5 to 50.5.
  EXPECT_NEAR(mm.local_aabb().size.z, 51.0f, 1e-5f);
  mm.set_visible_instance_count(2);
  EXPECT_EQ(mm.drawn_instance_count(), 2u);
  const AABB two = mm.local_aabb();
  // Only the first two instances count now: x runs from -0.5 to 10.5, and the one at z = 50 no
  // longer stretches the box.
  EXPECT_NEAR(two.size.x, 11.0f, 1e-5f);
  EXPECT_NEAR(two.size.z, 1.0f, 1e-5f);
  mm.set_visible_instance_count(100);
  EXPECT_EQ(mm.drawn_instance_count(), 3u);
  mm.set_visible_instance_count(0);
  EXPECT_EQ(mm.drawn_instance_count(), 0u);
  // Custom box and margin win over the instances.
  mm.custom_aabb = AABB{vec3(-1), vec3(2)};
  mm.extra_cull_margin = 0.5f;
  // The margin grows every side by 0.5, so the corner moves from -1 to -1.5 and the size from 2 to
  // 3.
  EXPECT_EQ(mm.cull_aabb(), (AABB{vec3(-1.5f), vec3(3.0f)}));
}

TEST(MultiMeshInstance, GroupPropertiesReachBatches) {
  SceneTree tree;
  auto* mm = tree.root()->add<MultiMeshInstance>("canopy");
  mm->add_to_group("city_canopy");
  tree.set_group("city_canopy", "visibility_range_end", Variant(120.0));
  // The integer 0 arrives in an enum field, as the double above arrives in a float one.
  tree.set_group("city_canopy", "cast_shadow", Variant(int64_t{0}));
  EXPECT_FLOAT_EQ(mm->visibility_range_end, 120.0f);
  EXPECT_EQ(mm->cast_shadow, ShadowCasting::off);
}

}  // namespace
}  // namespace engine
