#include "core/furnish.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine/scene/mesh_tools.h"

namespace city {
namespace {

using engine::quat;
using engine::vec3;
using engine::vec4;

void expect_near(const vec3& a, const vec3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

size_t vertices_of(const furnish::Primitive& primitive) {
  furnish kit;
  return kit.profile(primitive).positions.size();
}

TEST(Furnish, PiecesKeepTheirOwnVertexRanges) {
  furnish kit;
  kit.box(0, 0, 0, 1, 2, 3, "ff0000");
  const size_t after_box = kit.positions.size();
  const size_t box_indices = kit.indices.size();
  kit.round_at(5, 0, 0, 1, 1, "00ff00");
  kit.piece(kit.ball, vec3(0, 3, 0), vec3(1), "0000ff");

  ASSERT_EQ(after_box, 24u);  // one flat quad per face
  EXPECT_EQ(box_indices, 36u);
  uint32_t lowest_second = UINT32_MAX;
  for (size_t i = box_indices; i < kit.indices.size(); ++i)
    lowest_second = std::min(lowest_second, kit.indices[i]);
  EXPECT_EQ(lowest_second, after_box);  // the second piece's indices start at the first's vertex count
  EXPECT_EQ(kit.normals.size(), kit.positions.size());
  EXPECT_EQ(kit.colors.size(), kit.positions.size());
  EXPECT_EQ(kit.colors[after_box], vec4(0, 1, 0, 1));
  EXPECT_EQ(kit.colors.back(), vec4(0, 0, 1, 1));

  engine::SurfaceArrays arrays{kit.positions, kit.normals, kit.colors, {}, {}, kit.indices};
  EXPECT_TRUE(engine::surface_is_valid(arrays));
}

TEST(Furnish, PrimitivesHaveTheKitsResolution) {
  furnish kit;
  const furnish::Profile& drum = kit.profile(kit.drum);
  // 12 segments, no intermediate rings, flat caps: 2 x 13 side vertices plus 2 x (1 + 13) cap vertices.
  EXPECT_EQ(drum.positions.size(), 2u * 13u + 2u * 14u);
  EXPECT_EQ(drum.indices.size() / 3, 12u * 2u + 12u * 2u);
  const furnish::Profile& ball = kit.profile(kit.ball);
  // 8 segments around, 4 latitude lines between the poles: 6 rows of 9 vertices.
  EXPECT_EQ(ball.positions.size(), 6u * 9u);
  for (const vec3& p : ball.positions) EXPECT_NEAR(glm::length(p), 0.5f, 1e-5f);
}

TEST(Furnish, NormalsFollowANonUniformExtent) {
  // On an ellipsoid of semi-axes e / 2 the outward normal at a surface point p (about the centre)
  // is parallel to p / e^2; the kit gets there by dividing the unit normal by the extent.
  const vec3 centre(3, -1, 2), extent(4, 1, 0.5f);
  const quat turn = glm::angleAxis(0.7f, glm::normalize(vec3(1, 2, 0)));
  furnish kit;
  kit.piece(kit.ball, centre, extent, "ffffff", turn);
  const quat back = glm::inverse(turn);
  size_t checked = 0;
  for (size_t i = 0; i < kit.positions.size(); ++i) {
    const vec3 local = back * (kit.positions[i] - centre);
    const vec3 expected = turn * glm::normalize(local / (extent * extent));
    expect_near(kit.normals[i], expected, 1e-4f);
    EXPECT_NEAR(glm::length(kit.normals[i]), 1.0f, 1e-5f);
    ++checked;
  }
  EXPECT_GT(checked, 0u);

  // A flat box face keeps its axis-aligned normal whatever the scale.
  furnish slab;
  slab.box(0, 0, 0, 10, 0.1f, 3, "808080");
  for (size_t i = 0; i < slab.positions.size(); ++i) {
    const vec3 n = slab.normals[i];
    EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-6f);
  }
}

TEST(Furnish, UnitRoundPieceEqualsTheDrum) {
  furnish kit;
  kit.round_at(0, 0, 0, 1, 1, "a05d43");
  const furnish::Profile& drum = kit.profile(kit.drum);
  EXPECT_EQ(kit.positions, drum.positions);
  EXPECT_EQ(kit.normals, drum.normals);
  EXPECT_EQ(kit.indices, drum.indices);
}

TEST(Furnish, ResolutionChangesCountOnlyBeforeFirstUse) {
  furnish kit;
  kit.piece(kit.ball, vec3(0), vec3(1), "ffffff");
  const size_t one = kit.positions.size();
  kit.ball.segments = 20;
  kit.ball.rings = 9;
  kit.piece(kit.ball, vec3(0), vec3(1), "ffffff");
  EXPECT_EQ(kit.positions.size(), 2 * one);  // the cached arrays stay

  // A copy or a move of the kit keeps ignoring the change.
  furnish copy = kit;
  copy.piece(copy.ball, vec3(0), vec3(1), "ffffff");
  EXPECT_EQ(copy.positions.size(), 3 * one);
  furnish moved = std::move(copy);
  moved.piece(moved.ball, vec3(0), vec3(1), "ffffff");
  EXPECT_EQ(moved.positions.size(), 4 * one);

  // Another kit, changed before its first use, gets the new resolution; the first kit is untouched.
  furnish other;
  other.drum.segments = 6;
  other.round_at(0, 0, 0, 1, 1, "ffffff");
  EXPECT_EQ(other.positions.size(), 2u * 7u + 2u * 8u);
  EXPECT_EQ(vertices_of(furnish().drum), 2u * 13u + 2u * 14u);
}

TEST(Furnish, StemRunsBetweenItsEnds) {
  struct Case {
    vec3 a, b;
  } cases[] = {
      {{0, 0, 0}, {0, 2, 0}}, {{1, 1, 1}, {4, 5, 1}}, {{0, 3, 0}, {0, 1, 0}}, {{0, 0, 0}, {-2, 0, 0}}};
  for (const Case& c : cases) {
    furnish kit;
    kit.stem(c.a, c.b, 0.2f, "39444c");
    ASSERT_FALSE(kit.positions.empty());
    const vec3 dir = glm::normalize(c.b - c.a);
    const float length = glm::length(c.b - c.a);
    for (const vec3& p : kit.positions) {
      const vec3 rel = p - c.a;
      const float along = glm::dot(rel, dir);
      EXPECT_GE(along, -1e-4f);
      EXPECT_LE(along, length + 1e-4f);
      EXPECT_LE(glm::length(rel - dir * along), 0.1f + 1e-4f);  // within the radius
    }
    for (const vec3& n : kit.normals) EXPECT_TRUE(engine::finite(n));
  }
  furnish kit;
  kit.stem(vec3(1), vec3(1), 0.2f, "ffffff");
  EXPECT_TRUE(kit.positions.empty());  // coinciding ends add nothing
}

TEST(Furnish, PotHasBodyRimSoilNineLeavesAndFiveFlowers) {
  furnish kit;
  kit.pot(2, 1, 3, 2, "ff3366");
  const size_t drum = vertices_of(kit.drum), ball = vertices_of(kit.ball);
  ASSERT_EQ(kit.positions.size(), 3 * drum + 14 * ball);
  EXPECT_EQ(kit.colors[0], furnish::color("a05d43"));
  EXPECT_EQ(kit.colors[drum], furnish::color("d49573"));
  EXPECT_EQ(kit.colors[2 * drum], furnish::color("42382b"));
  const vec4 flower = furnish::color("ff3366");
  int flowers = 0;
  for (size_t i = 3 * drum; i < kit.positions.size(); i += ball) flowers += kit.colors[i] == flower ? 1 : 0;
  EXPECT_EQ(flowers, 5);
  // Soil top sits at 0.367 s + 0.01 s above the pot's foot.
  float soil_top = -1e9f;
  for (size_t i = 2 * drum; i < 3 * drum; ++i) soil_top = std::max(soil_top, kit.positions[i].y);
  EXPECT_NEAR(soil_top, 1 + 2 * 0.377f, 1e-5f);
}

TEST(Furnish, BakeKeepsTheArraysAndMakesANewMaterial) {
  furnish kit;
  const engine::MeshRef empty = kit.bake();
  ASSERT_EQ(empty->surfaces.size(), 1u);
  EXPECT_TRUE(empty->surfaces[0].arrays.empty());

  kit.box(0, 0, 0, 1, 1, 1, "ffffff");
  const engine::MeshRef first = kit.bake();
  kit.box(2, 0, 0, 1, 1, 1, "000000");
  const engine::MeshRef second = kit.bake();
  ASSERT_EQ(second->surfaces.size(), 1u);
  const engine::SurfaceArrays& a = second->surfaces[0].arrays;
  EXPECT_EQ(a.positions, kit.positions);
  EXPECT_EQ(a.colors, kit.colors);
  EXPECT_EQ(a.indices, kit.indices);
  EXPECT_EQ(first->surfaces[0].arrays.positions.size(), 24u);
  EXPECT_EQ(a.positions.size(), 48u);  // baking does not clear the kit
  EXPECT_NE(first->surfaces[0].material, second->surfaces[0].material);

  // A builder's own additions gone wrong bake to nothing rather than a broken surface.
  kit.indices.push_back(999);
  kit.indices.push_back(0);
  kit.indices.push_back(1);
  EXPECT_TRUE(kit.bake()->surfaces[0].arrays.empty());
}

TEST(Furnish, MaterialFactories) {
  const auto tinted = furnish::tinted_material();
  EXPECT_TRUE(tinted->vertex_color_use_as_albedo);
  EXPECT_TRUE(tinted->vertex_color_is_srgb);
  EXPECT_FLOAT_EQ(tinted->roughness, 0.81f);
  EXPECT_TRUE(tinted->per_vertex_shading);
  EXPECT_FALSE(tinted->double_sided);

  const auto finish = furnish::vehicle_finish();
  EXPECT_TRUE(finish->double_sided);
  EXPECT_TRUE(finish->per_vertex_shading);
  EXPECT_FALSE(finish->vertex_color_use_as_albedo);

  EXPECT_TRUE(furnish::detail_material("compatibility")->per_vertex_shading);
  EXPECT_FALSE(furnish::detail_material("forward_plus")->per_vertex_shading);
  EXPECT_NE(furnish::detail_material(), furnish::detail_material());
}

TEST(Furnish, HexColours) {
  struct Case {
    const char* hex;
    vec4 rgba;
  } cases[] = {{"a05d43", vec4(160, 93, 67, 255) / 255.0f},
               {"#FF0080", vec4(255, 0, 128, 255) / 255.0f},
               {"00000080", vec4(0, 0, 0, 128) / 255.0f},
               {"a05d4", vec4(1)},
               {"zz5d43", vec4(1)},
               {"", vec4(1)}};
  for (const Case& c : cases) EXPECT_EQ(furnish::color(c.hex), c.rgba) << c.hex;
}

}  // namespace
}  // namespace city
