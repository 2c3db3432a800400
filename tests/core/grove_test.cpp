// Trees and meadow tufts: the poses of one tree by species, the cells and batches of a planting,
// the shared bough and tuft meshes, and their place in the running game.
#include "core/grove.h"

#include "tests/core/drive_fixture.h"
#include "tests/support/must_run.h"

#include "core/drive.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/shader_material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

using city::grove;
using engine::Transform3D;
using engine::vec2;
using engine::vec3;
using engine::vec4;

constexpr float EPS = 1e-3f;

vec3 scale_of(const Transform3D& t) {
  return {glm::length(t.basis[0]), glm::length(t.basis[1]), glm::length(t.basis[2])};
}

void expect_near(const vec3& got, const vec3& want, float eps = EPS) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}

// Shared meshes and stand-in materials, as start-up makes them.
grove::stock kit() {
  grove::stock k;
  k.timber = grove::bough();
  k.foliage = std::make_shared<engine::Mesh>();
  k.clusters = std::make_shared<engine::Mesh>();
  k.tuft = grove::meadow_mesh();
  k.canopy = std::make_shared<engine::ShaderMaterial>("leaf");
  k.twigs = std::make_shared<engine::ShaderMaterial>("twigs");
  k.meadow = std::make_shared<engine::ShaderMaterial>("grass");
  return k;
}

std::vector<engine::MultiMeshInstance*> batches(engine::Node& parent) {
  std::vector<engine::MultiMeshInstance*> out;
  for (const auto& child : parent.children()) {
    if (auto* b = dynamic_cast<engine::MultiMeshInstance*>(child.get())) out.push_back(b);
  }
  return out;
}

TEST(TreePoses, TheTreeAtTheOriginPlaneIsAFirWithItsTrunkAndLowestDisc) {
  const grove::tree t = grove::grow_tree(vec3(0.0f, 5.0f, 0.0f));
  EXPECT_EQ(t.species, grove::fir);
  EXPECT_NEAR(t.size, 1.19f, 1e-5f);
  // The trunk stands 1.45 m below the point, unturned.
  expect_near(scale_of(t.copies[0].wood), vec3(0.29f, 3.05f, 0.29f));
  expect_near(t.copies[0].wood.origin, vec3(0.0f, 3.55f, 0.0f));
  // The lowest crown is a flat disc a little below the point.
  expect_near(scale_of(t.copies[0].crown), vec3(4.94f, 1.78f, 4.94f) * 1.19f);
  expect_near(t.copies[0].crown.origin, vec3(0.0f, 5.0f - 0.95f * 1.19f, 0.299f * 1.19f));
  expect_near(t.copies[0].crown.origin, vec3(0.0f, 3.87f, 0.356f), 2e-3f);
}

TEST(TreePoses, SpeciesFollowTheFloorOfTheHashModuloFour) {
  // s0 = 0.81 x + 2.93 z; here z = 0 and x = s0 / 0.81.
  const struct {
    double s0;
    int species;
  } cases[] = {{0.0, grove::fir},       {0.5, grove::fir},     {1.5, grove::birch},  {2.5, grove::columnar},
               {3.5, grove::broadleaf}, {4.2, grove::fir},     {-0.5, grove::broadleaf}, {-0.001, grove::broadleaf},
               {-1.5, grove::columnar}, {-4.5, grove::broadleaf}};
  for (const auto& c : cases) {
    const auto x = static_cast<float>(c.s0 / 0.81);
    EXPECT_EQ(grove::species_at(x, 0.0f), c.species) << c.s0;
    EXPECT_EQ(grove::grow_tree(vec3(x, 0.0f, 0.0f)).species, c.species) << c.s0;
  }
}

TEST(TreePoses, EachSpeciesHasItsShape) {
  // One tree of each species near the origin.
  std::map<int, grove::tree> trees;
  for (double s0 = 0.25; trees.size() < 4; s0 += 1.0) {
    const vec3 p(static_cast<float>(s0 / 0.81), 4.0f, 0.0f);
    trees.emplace(grove::species_at(p.x, p.z), grove::grow_tree(p));
  }
  const grove::tree& fir = trees.at(grove::fir);
  // A fir's discs stack upward by 0.92 size and narrow by 0.56 size per step (before their
  // own small wobble of at most 12 %).
  for (size_t j = 1; j < grove::COPIES; ++j) {
    EXPECT_NEAR(fir.copies[j].crown.origin.y - fir.copies[j - 1].crown.origin.y, 0.92f * fir.size, 1e-3f) << j;
    const float across = scale_of(fir.copies[j].crown).x;
    EXPECT_NEAR(across, (4.94f - 0.56f * static_cast<float>(j)) * fir.size, 0.121f * 4.94f * fir.size) << j;
  }
  // A birch's trunk is thinner; a columnar tree's crowns are taller than wide.
  EXPECT_NEAR(scale_of(trees.at(grove::birch).copies[0].wood).x, 0.23f, EPS);
  EXPECT_NEAR(scale_of(trees.at(grove::broadleaf).copies[0].wood).x, 0.29f, EPS);
  for (const grove::copy& c : trees.at(grove::columnar).copies) {
    const vec3 s = scale_of(c.crown);
    EXPECT_GT(s.y, s.x);
  }
  // Every branch runs from below the point up to its crown (a fir's from its fork outward).
  for (const auto& [species, t] : trees) {
    for (size_t j = 1; j < grove::COPIES; ++j) {
      const vec3 up = t.copies[j].wood.basis[1];
      EXPECT_GT(glm::length(up), 0.0f) << species << " " << j;
      EXPECT_TRUE(engine::finite(t.copies[j].wood.origin)) << species << " " << j;
      if (species != grove::fir) {
        EXPECT_GT(up.y, 0.0f) << species << " " << j;
      }
    }
  }
}

TEST(TreePlanting, CellsEitherSideOfEightyMetresAndFourBatchesPerCell) {
  engine::Node parent;
  const std::vector<vec3> points{{79.95f, 4.0f, 10.0f}, {80.05f, 4.0f, 10.0f}, {79.0f, 4.0f, 12.0f}};
  const auto cells = grove::plant_cells(points);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].size(), 2u);
  EXPECT_EQ(cells[1].size(), 1u);
  grove::plant(kit(), points, &parent);
  const auto made = batches(parent);
  ASSERT_EQ(made.size(), 8u);  // trunks, crowns, twigs and tufts for each cell
  // The first cell: 7 instances per tree, instance 7 i + j of tree i.
  EXPECT_EQ(made[0]->instance_count(), 14u);
  EXPECT_EQ(made[3]->instance_count(), 2u);
  EXPECT_EQ(made[4]->instance_count(), 7u);
  expect_near(made[0]->instance_transform(7).origin, points[2] - vec3(0.0f, 1.45f, 0.0f));
  // Without tufts: three batches per cell.
  engine::Node bare;
  grove::plant(kit(), points, &bare, false);
  EXPECT_EQ(batches(bare).size(), 6u);
}

TEST(TreePlanting, NothingToPlantAddsNoBatch) {
  engine::Node parent;
  const std::vector<vec3> none;
  const std::vector<vec3> broken{{engine::INF, 4.0f, 0.0f}, {std::nanf(""), 1.0f, 2.0f}};
  for (const std::vector<vec3>* list : {&none, &broken}) {
    grove::plant(kit(), *list, &parent);
    grove::plant_cell(kit(), *list, &parent);
    grove::understory(kit(), *list, &parent, true, 1.0f);
    grove::vegetation(kit(), *list, &parent, true);
  }
  EXPECT_EQ(parent.child_count(), 0u);
  EXPECT_TRUE(grove::plant_cells(broken).empty());
}

TEST(TreePlanting, BatchesCarryTheirRangesLayersShadowsAndColours) {
  engine::Node parent;
  grove::stock k = kit();
  // A fir, a birch, a columnar and a broadleaf tree in one cell.
  const std::vector<vec3> points{{0.3f / 0.81f, 4.0f, 0.0f}, {1.3f / 0.81f, 4.0f, 0.0f}, {2.3f / 0.81f, 4.0f, 0.0f},
                                 {3.3f / 0.81f, 4.0f, 0.0f}};
  grove::vegetation(k, points, &parent, true);
  const auto made = batches(parent);
  ASSERT_EQ(made.size(), 4u);
  engine::MultiMeshInstance &trunks = *made[0], &crowns = *made[1], &twigs = *made[2], &tufts = *made[3];
  EXPECT_EQ(trunks.mesh(), k.timber);
  EXPECT_EQ(trunks.material_override, nullptr);
  EXPECT_EQ(trunks.visibility_range_end, 210.0f);
  EXPECT_EQ(crowns.material_override, k.canopy);
  EXPECT_TRUE(crowns.is_in_group("city_canopy"));
  EXPECT_EQ(crowns.visibility_range_end, 210.0f);
  EXPECT_EQ(twigs.material_override, k.twigs);
  EXPECT_EQ(twigs.layers, 4u);
  EXPECT_EQ(twigs.cast_shadow, engine::ShadowCasting::off);
  EXPECT_EQ(twigs.visibility_range_end, 160.0f);
  EXPECT_FALSE(twigs.is_in_group("city_canopy"));
  EXPECT_EQ(tufts.material_override, k.meadow);
  EXPECT_EQ(tufts.cast_shadow, engine::ShadowCasting::off);
  EXPECT_EQ(tufts.visibility_range_end, 127.0f);
  EXPECT_FALSE(tufts.use_colors());
  // Per species: bark, crown and twig colours on every copy of the tree.
  const struct {
    vec4 bark, crown, twig;
  } colours[] = {
      {vec4(0x49, 0x30, 0x29, 255) / 255.0f, vec4(0x09, 0x58, 0x49, 255) / 255.0f, vec4(0, 0, 0, 1)},
      {vec4(1.0f), vec4(1.0f), vec4(0, 1, 0, 1)},
      {vec4(0x49, 0x30, 0x29, 255) / 255.0f, vec4(0x60, 0x90, 0x51, 255) / 255.0f, vec4(1.0f)},
      {vec4(0x49, 0x30, 0x29, 255) / 255.0f, vec4(0x60, 0x90, 0x51, 255) / 255.0f, vec4(1.0f)},
  };
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(grove::species_at(points[i].x, points[i].z), static_cast<int>(i));
    for (size_t j = 0; j < 7; ++j) {
      EXPECT_EQ(trunks.instance_color(7 * i + j), colours[i].bark) << i;
      EXPECT_EQ(crowns.instance_color(7 * i + j), colours[i].crown) << i;
      EXPECT_EQ(twigs.instance_color(7 * i + j), colours[i].twig) << i;
      EXPECT_EQ(twigs.instance_transform(7 * i + j), crowns.instance_transform(7 * i + j));
    }
  }
  // While the map screen is shown, new crowns have no distance limit.
  k.map_shown = true;
  engine::Node open;
  grove::plant_cell(k, points, &open);
  const auto shown = batches(open);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1]->visibility_range_end, 0.0f);
  EXPECT_EQ(shown[0]->visibility_range_end, 210.0f);
}

TEST(Tufts, OrdinaryAndPlantedTuftsStandJustBelowTheTreePoint) {
  engine::Node parent;
  const std::vector<vec3> points{{10.0f, 6.0f, 20.0f}, {-3.0f, 4.5f, 7.0f}};
  grove::understory(kit(), points, &parent);
  grove::understory(kit(), points, &parent, true, 0.0f);
  const auto made = batches(parent);
  ASSERT_EQ(made.size(), 2u);
  for (size_t i = 0; i < points.size(); ++i) {
    const vec3 base = points[i] - vec3(0.0f, 4.03f, 0.0f);
    const Transform3D ordinary = made[0]->instance_transform(i), planted = made[1]->instance_transform(i);
    expect_near(ordinary.origin, base);
    expect_near(planted.origin, base);
    const float s = 0.93f + 0.18f * std::cos(base.z);
    expect_near(scale_of(ordinary), vec3(s, 1.0f, s));
    // The planted strip: 0.27 deep along z and 1.41 times as tall, not turned.
    expect_near(planted.basis[0], vec3(1.0f, 0.0f, 0.0f));
    expect_near(planted.basis[1], vec3(0.0f, 1.41f, 0.0f));
    expect_near(planted.basis[2], vec3(0.0f, 0.0f, 0.27f));
    expect_near(ordinary.basis[0] / s, vec3(std::cos(1.88f * base.x), 0.0f, -std::sin(1.88f * base.x)));
  }
}

TEST(TreeMeshes, TheBoughHasFourTaperedLimbsWithNormalsAcrossTheirSides) {
  const engine::MeshRef bough = grove::bough();
  ASSERT_NE(bough, nullptr);
  EXPECT_EQ(bough, grove::bough());  // built once, shared
  const engine::SurfaceArrays* s = bough->first_arrays();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->positions.size(), 32u);  // 5 + 5 + 3 + 3 sides of two vertices
  EXPECT_EQ(s->triangle_count(), 32u);
  EXPECT_TRUE(s->uv.empty());
  EXPECT_TRUE(s->colors.empty());
  ASSERT_EQ(s->normals.size(), s->positions.size());
  // The first limb's first side: angle 0, from (0, -1, 0) with radius 0.621.
  expect_near(s->positions[0], vec3(0.621f, -1.0f, 0.0f));
  expect_near(s->positions[1], vec3(0.21f + 0.41f, -0.105f, -0.18f));
  for (size_t i = 0; i < s->positions.size(); i += 2) {
    // Both vertices of a side share a normal that is unit, at right angles to the side's line
    // and leaning outward.
    const vec3 n = s->normals[i];
    EXPECT_EQ(n, s->normals[i + 1]) << i;
    EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f) << i;
    const vec3 side = glm::normalize(s->positions[i + 1] - s->positions[i]);
    EXPECT_NEAR(glm::dot(n, side), 0.0f, 1e-4f) << i;
  }
  // Side m joins side m + 1: the first limb's first triangles.
  const std::vector<uint32_t> first(s->indices.begin(), s->indices.begin() + 6);
  EXPECT_EQ(first, (std::vector<uint32_t>{0, 2, 1, 2, 3, 1}));
  // The last side of the first limb wraps to its first.
  const std::vector<uint32_t> wrap(s->indices.begin() + 24, s->indices.begin() + 30);
  EXPECT_EQ(wrap, (std::vector<uint32_t>{8, 0, 9, 0, 1, 9}));
}

TEST(TreeMeshes, TheMeadowTuftHasItsPartsTaggedAndStandsOnTheGround) {
  const engine::MeshRef tuft = grove::meadow_mesh();
  ASSERT_NE(tuft, nullptr);
  const engine::SurfaceArrays* s = tuft->first_arrays();
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(s->indices.empty());  // welded into an indexed mesh
  ASSERT_EQ(s->uv.size(), s->positions.size());
  EXPECT_LT(s->positions.size(), s->indices.size());
  // Triangles per part, told by the first UV's x.
  std::map<float, size_t> per_tag;
  std::map<float, std::set<float>> ys;
  for (size_t t = 0; t < s->indices.size(); t += 3) {
    const vec2 uv = s->uv[s->indices[t]];
    for (size_t c = 1; c < 3; ++c) EXPECT_EQ(s->uv[s->indices[t + c]].x, uv.x) << t;
    ++per_tag[uv.x];
    for (size_t c = 0; c < 3; ++c) ys[uv.x].insert(s->uv[s->indices[t + c]].y);
  }
  const std::map<float, size_t> want{{0.0f, 117},  {1.0f, 20 * 4},  {0.5f, 24 * 12},
                                     {-3.0f, 4 * 54}, {-2.0f, 4 * 35}, {-1.0f, 4 * 35}};
  EXPECT_EQ(per_tag, want);
  EXPECT_EQ(ys[0.0f], (std::set<float>{0.0f}));
  EXPECT_EQ(ys[1.0f], (std::set<float>{0.0f, 0.2f, 0.4f, 0.6f, 0.8f}));
  EXPECT_EQ(ys[0.5f], (std::set<float>{0.2f}));
  EXPECT_EQ(ys[-3.0f], (std::set<float>{0.15f, 0.68f, 1.0f}));
  for (const float tag : {-2.0f, -1.0f}) {
    EXPECT_GE(*ys[tag].begin(), 0.5f + 0.5f * (-0.87f - 0.126f) - 1e-4f);
    EXPECT_NEAR(*ys[tag].rbegin(), 1.0f, 1e-5f);  // the top point of the mound
  }
  // Blades grow from the ground (y 0) within the tuft's 2.26 m radius; nothing hangs far below.
  float lowest_blade = 1.0f, lowest = 1.0f, highest = -1.0f;
  for (size_t i = 0; i < s->positions.size(); ++i) {
    const vec3& p = s->positions[i];
    lowest = std::min(lowest, p.y);
    highest = std::max(highest, p.y);
    if (s->uv[i].x == 0.0f) {
      lowest_blade = std::min(lowest_blade, p.y);
      EXPECT_LE(glm::length(vec2(p.x, p.z)), 2.26f + 0.2f);
    }
    EXPECT_NEAR(glm::length(s->normals[i]), 1.0f, 1e-4f);
  }
  EXPECT_NEAR(lowest_blade, 0.0f, 1e-6f);
  EXPECT_GT(lowest, -0.3f);  // the small mounds sink a little into the ground
  EXPECT_LT(highest, 1.5f);
}

// ---- in the running game ----------------------------------------------------------------------

const std::string SAMPLE = std::string(CITY_SOURCE_DIR) + "/data";
bool have_sample() { return std::filesystem::exists(SAMPLE + "/vlad.bin") && std::filesystem::exists(SAMPLE + "/quarter_12"); }

size_t crown_batches(const engine::Node& node, const engine::MaterialRef& canopy) {
  size_t n = 0;
  std::function<void(const engine::Node&)> walk = [&](const engine::Node& at) {
    for (const auto& child : at.children()) {
      if (const auto* b = dynamic_cast<const engine::MultiMeshInstance*>(child.get())) {
        if (b->material_override == canopy) ++n;
      }
      walk(*child);
    }
  };
  walk(node);
  return n;
}

TEST(TreesInTheGame, TheAvenueAtStartUpAndEachQuartersTreesGoWithIt) {
  if (!have_sample()) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  city_test::World world;
  city::drive& game = world.start({}, SAMPLE);
  ASSERT_TRUE(game.started);
  ASSERT_FALSE(game.town.avenue().empty());
  // The avenue's crowns hang straight under the main object, one batch per tree cell.
  size_t avenue = 0;
  for (const auto& child : game.children()) {
    if (const auto* b = dynamic_cast<const engine::MultiMeshInstance*>(child.get())) {
      if (b->material_override == game.canopy) ++avenue;
    }
  }
  EXPECT_EQ(avenue, city::grove::plant_cells(game.town.avenue()).size());
  EXPECT_NE(game.tuft, nullptr);
  EXPECT_FALSE(game.tuft->empty());
  ASSERT_NE(game.timber, nullptr);
  EXPECT_EQ(game.timber->surfaces.at(0).material, game.bark);

  // Crowns planted while the map screen is shown have no distance limit.
  const bool shown = game.vista->visible;
  for (const bool map : {true, false}) {
    game.vista->visible = map;
    engine::Node yard;
    game.plant_cell(std::vector<vec3>{{0.0f, 4.0f, 0.0f}}, &yard);
    const auto made = batches(yard);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[1]->visibility_range_end, map ? 0.0f : 210.0f) << map;
  }
  game.vista->visible = shown;

  ASSERT_TRUE(city_test::stream_until_done(game, city::drive::START));
  ASSERT_EQ(game.quarters.count(12), 1u);
  engine::Node* start_node = game.quarters.at(12);
  EXPECT_GT(crown_batches(*start_node, game.canopy), 0u);
  const size_t before = crown_batches(game, game.canopy);
  size_t in_quarters = 0;
  for (const auto& [id, node] : game.quarters) in_quarters += crown_batches(*node, game.canopy);
  EXPECT_EQ(before, avenue + in_quarters);

  // Far away every quarter goes, and with it every tree but the avenue's.
  game.stream_city(city::drive::START + vec3(2400.0f, 0.0f, 2400.0f), vec3(0.0f));
  EXPECT_EQ(game.quarters.count(12), 0u);
  world.tree.flush_deletions();
  size_t left = 0;
  for (const auto& [id, node] : game.quarters) left += crown_batches(*node, game.canopy);
  EXPECT_EQ(crown_batches(game, game.canopy), avenue + left);
}

TEST(TreesInTheGame, TheLiveMapTabPlantsNoAvenue) {
  if (!have_sample()) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  city_test::World world;
  city::drive& game = world.start({"--arrival", "--map-tab", "--live-city"}, SAMPLE);
  ASSERT_TRUE(game.live_map_tab());
  EXPECT_EQ(crown_batches(game, game.canopy), 0u);
}

}  // namespace
