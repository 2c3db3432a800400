// Quarter streaming of the main object: the streaming thresholds, the look-ahead, the tree cells,
// the order of the assembly queue and its time budget, the frontage batches, the height probes
// over code-made bodies, and, on the baked sample, the first pass at the start point, unloading,
// the district surfaces and bridges, and the sector check's memory-warning step.
#include "tests/core/drive_fixture.h"
#include "tests/support/scene_walk.h"
#include "tests/support/scratch.h"

#include "core/drive.h"
#include "engine/data/image_codec.h"
#include "engine/physics/static_body.h"
#include "engine/platform/sdl_backend.h"
#include "engine/render/renderer.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/world_environment.h"

#include <gtest/gtest.h>

#include "support/offscreen_window.h"
#include "tests/support/must_run.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

using city::drive;
using city_test::World;
using engine::vec2;
using engine::vec3;
using Step = drive::AssemblyStep;

// The baked sample that scripts/test makes before the suite runs.
const std::string SAMPLE = CITY_SOURCE_DIR "/data";
bool have_sample() { return std::filesystem::exists(SAMPLE + "/vlad.bin") && std::filesystem::exists(SAMPLE + "/quarter_12"); }

using test::all_of_type;

engine::MeshRef triangle_mesh() {
  auto mesh = std::make_shared<engine::Mesh>();
  engine::Surface s;
  s.arrays.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  mesh->surfaces.push_back(s);
  return mesh;
}

// ---- thresholds and the look-ahead ------------------------------------------------------------

TEST(StreamThresholds, QuartersGoAndComeAtTheirRadii) {
  struct Case {
    bool tight;
    float near, ahead;
    bool goes, comes;
  };
  const Case cases[] = {
      {false, 808.0f, 751.0f, true, false},   // far on both counts: unloaded
      {false, 806.0f, 5000.0f, false, false}, // within 807 m of the player it stays
      {false, 5000.0f, 749.0f, false, false}, // within 750 m of the look-ahead point it stays
      {true, 530.0f, 471.0f, true, false},    // the tight radii
      {true, 528.0f, 471.0f, false, false},
      {false, 600.0f, 630.0f, false, true},   // a missing cell at these distances loads normally ...
      {true, 600.0f, 630.0f, true, false},    // ... but not in tight mode
      {false, 530.0f, 5000.0f, false, true},  // near enough on its own
      {false, 5000.0f, 635.0f, false, true},  // ahead enough on its own
      {true, 354.0f, 5000.0f, false, true},
      {true, 356.0f, 385.0f, false, true},
      {true, 356.0f, 387.0f, false, false},
  };
  for (const Case& c : cases) {
    const drive::StreamRadii& r = c.tight ? drive::TIGHT_RADII : drive::NORMAL_RADII;
    EXPECT_EQ(drive::far_behind(r, c.near, c.ahead), c.goes) << c.tight << " " << c.near << " " << c.ahead;
    EXPECT_EQ(drive::worth_loading(r, c.near, c.ahead), c.comes) << c.tight << " " << c.near << " " << c.ahead;
  }
}

TEST(StreamThresholds, LookAheadIsFiveAndAHalfSecondsOfAtMostTwentyFiveMetresASecond) {
  const float NaN = std::nanf("");
  struct Case {
    vec3 velocity;
    vec2 expected;
  };
  const vec2 place(-490.25f, -686.75f);
  const Case cases[] = {
      {{40.0f, 3.0f, 0.0f}, place + vec2(135.0f, 0.0f)},  // limited: 25 x 5.4, height ignored
      {{0.0f, 0.0f, 10.0f}, place + vec2(0.0f, 54.0f)},
      {{-6.0f, 0.0f, -8.0f}, place + vec2(-32.4f, -43.2f)},
      {{0.0f, 0.0f, 0.0f}, place},
      {{NaN, 0.0f, 1.0f}, place},  // a broken velocity looks nowhere
  };
  for (const Case& c : cases) {
    const vec2 at = drive::look_ahead(place, c.velocity);
    EXPECT_NEAR(at.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(at.y, c.expected.y, 1e-3f);
  }
}

TEST(StreamThresholds, TreeCellsAreEightyMetreCellsInFirstPointOrder) {
  const std::vector<vec3> points{{79.9f, 4, 10},  {80.1f, 4, 10}, {-0.1f, 4, -0.1f},
                                 {0.1f, 4, 0.1f}, {79.0f, 4, 70}, {engine::INF, 0, 0}};
  const auto cells = drive::tree_cells(points);
  // 0.1 m either side of x = 80 and of the origin fall in different cells; a broken point in none.
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0], (std::vector<vec3>{{79.9f, 4, 10}, {0.1f, 4, 0.1f}, {79.0f, 4, 70}}));
  EXPECT_EQ(cells[1], (std::vector<vec3>{{80.1f, 4, 10}}));
  EXPECT_EQ(cells[2], (std::vector<vec3>{{-0.1f, 4, -0.1f}}));
  EXPECT_TRUE(drive::tree_cells({}).empty());
}

// ---- the assembly queue -----------------------------------------------------------------------

struct PacketFields {
  std::vector<int> meshes;  // slots that hold a mesh
  bool terraces = false, posts = false, trim = false, entries = false, yards = false, pockets = false,
       porches = false;
  std::vector<vec3> forest;
};

city::town packet_of(const PacketFields& f) {
  auto r = std::make_shared<engine::Resource>();
  const std::vector<float> one(16, 1.0f);
  if (f.terraces) r->set("terraces", std::vector<float>(7, 1.0f));
  if (f.posts) r->set("posts", std::vector<float>(4, 1.0f));
  if (f.trim) r->set("trim", one);
  if (f.entries) r->set("entries", std::vector<float>(5, 1.0f));
  if (f.yards) r->set("yards", std::vector<float>(4, 1.0f));
  if (f.pockets) r->set("pockets", std::vector<float>(5, 1.0f));
  if (f.porches) r->set("porches", std::vector<float>(4, 1.0f));
  r->set("forest", f.forest);
  city::town packet(r);
  packet.meshes.assign(4, nullptr);
  for (int slot : f.meshes) packet.meshes[static_cast<size_t>(slot)] = triangle_mesh();
  return packet;
}

TEST(AssemblyQueue, StepsAreQueuedInTheirOrderWhenTheirDataIsThere) {
  World world;
  drive& game = world.start();
  const std::vector<vec3> three_cells{{10, 4, 10}, {100, 4, 10}, {20, 4, 20}, {10, 4, 170}};
  struct Case {
    const char* what;
    int id;
    PacketFields fields;
    bool map_tab;
    std::vector<Step> plan;
  };
  const Case cases[] = {
      {"core quarter: no ground, no lamp posts, porches from its porch rows",
       12,
       {{0, 1, 2}, false, true, true, false, false, false, true, three_cells},
       false,
       {Step::buildings, Step::roads, Step::paths, Step::shore, Step::frontage, Step::porches, Step::trees,
        Step::trees, Step::trees}},
      {"outer quarter with everything",
       25 + 10 + 61 * 10,
       {{0, 1, 2, 3}, true, true, false, true, true, true, false, {{1, 4, 1}}},
       false,
       {Step::ground, Step::buildings, Step::roads, Step::paths, Step::shore, Step::terraces, Step::lamp_posts,
        Step::frontage, Step::entrances, Step::gardens, Step::porches, Step::trees}},
      {"outer quarter with an empty road slot and yards only",
       30,
       {{0, 2}, false, false, false, false, true, false, false, {}},
       false,
       {Step::ground, Step::buildings, Step::paths, Step::shore, Step::lamp_posts, Step::frontage, Step::entrances}},
      {"an empty core packet still gets its shore and frontage steps", 3, {}, false, {Step::shore, Step::frontage}},
      {"the live map tab plants no trees", 12, {{0}, false, false, false, false, false, false, false, three_cells},
       true, {Step::buildings, Step::shore, Step::frontage}},
  };
  for (const Case& c : cases) {
    game.survey_only = c.map_tab;
    EXPECT_EQ(game.assembly_plan(c.id, {0, 0}, packet_of(c.fields)), c.plan) << c.what;
  }
}

TEST(AssemblyQueue, CallsStopAtTheFirstStepBoundaryPastTheirBudget) {
  // Every step takes 300 us on a clock that moves only while steps run.
  struct Case {
    const char* what;
    bool urgent, finish;
    int queued, tail;
    int ran;
  };
  const Case cases[] = {
      {"a normal call runs past 1000 us to the next boundary", false, false, 10, 0, 4},
      {"an urgent call ignores the deadline until only tree steps remain", true, false, 10, 3, 7},
      {"with nothing but tree steps left an urgent call keeps the budget", true, false, 6, 6, 4},
      {"a finishing call empties the queue", false, true, 10, 3, 10},
      {"a call on an empty queue does nothing", false, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    World world;
    drive& game = world.start();
    engine::ManualClock& clock = world.clock;
    int ran = 0;
    for (int i = 0; i < c.queued; ++i) {
      game.parts.push_back([&] {
        ++ran;
        clock.advance_usec(300);
      });
    }
    game.forest_tail = c.tail;
    game.assembling = 7;
    game.assemble(c.urgent, c.finish);
    EXPECT_EQ(ran, c.ran) << c.what;
    EXPECT_EQ(game.parts.size(), static_cast<size_t>(c.queued - c.ran)) << c.what;
    EXPECT_EQ(game.assembling, game.parts.empty() ? -1 : 7) << c.what;
  }
}

TEST(AssemblyQueue, AStepIsNeverCutAndEveryCallMakesProgress) {
  World world;
  drive& game = world.start();
  int ran = 0;
  for (int i = 0; i < 3; ++i) {
    game.parts.push_back([&] {
      ++ran;
      world.clock.advance_usec(5000);  // one slow step, far past the budget
    });
  }
  game.assembling = 4;
  game.assemble(false);
  EXPECT_EQ(ran, 1);
  game.assemble(false);
  game.assemble(false);
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(game.assembling, -1);
}

// ---- frontage ---------------------------------------------------------------------------------

TEST(Frontage, BatchesTakeTheRecordsAsTheyAreAndBudgetedDevicesQueueShadowJobs) {
  World world;
  drive& game = world.start();
  auto r = std::make_shared<engine::Resource>();
  std::vector<float> trim, shops;
  for (int i = 0; i < 5; ++i) {
    trim.insert(trim.end(), {2, 0, 0, float(i), 0, 1, 0, 2, 0, 0, 1, 3, 0.5f, 0.4f, 0.3f, 1});
  }
  for (int i = 0; i < 2; ++i) {
    shops.insert(shops.end(), {8.4f, 0, 0, float(i), 0, 2.4f, 0, 2, 0, 0, 1, 3, 0.5f, 0.25f, 0, 0});
  }
  trim.push_back(7.0f);  // a partial record is left out
  r->set("trim", trim);
  r->set("shops", shops);
  const city::town packet(r);

  struct Case {
    bool budget;
    double low_memory;
    engine::ShadowCasting trim_shadow;
    bool job;
  };
  const Case cases[] = {{false, 0.0, engine::ShadowCasting::on, false},
                        {true, 0.0, engine::ShadowCasting::off, true},
                        {true, 30.0, engine::ShadowCasting::off, false}};
  for (const Case& c : cases) {
    game.facade_shade.clear();
    game.power.enabled = c.budget;
    game.low_memory_seconds = c.low_memory;
    engine::Node* node = game.add_child(std::make_unique<engine::Node>("quarter"));
    game.frontage(40, packet, node);
    const auto batches = all_of_type<engine::MultiMeshInstance>(*node);
    ASSERT_EQ(batches.size(), 2u);
    const engine::MultiMeshInstance& boxes = batches[0]->mesh() == game.trim_mesh ? *batches[0] : *batches[1];
    const engine::MultiMeshInstance& panes = &boxes == batches[0] ? *batches[1] : *batches[0];
    EXPECT_EQ(boxes.mesh(), game.trim_mesh);
    EXPECT_EQ(boxes.instance_count(), 5u);
    EXPECT_TRUE(boxes.use_colors());
    EXPECT_EQ(boxes.buffer(), std::vector<float>(trim.begin(), trim.end() - 1));
    EXPECT_EQ(boxes.cast_shadow, c.trim_shadow);
    EXPECT_FLOAT_EQ(boxes.visibility_range_end, 385.0f);
    EXPECT_EQ(panes.mesh(), game.shop_mesh);
    EXPECT_EQ(panes.instance_count(), 2u);
    EXPECT_TRUE(panes.use_custom_data());
    EXPECT_EQ(panes.buffer(), shops);
    EXPECT_EQ(panes.cast_shadow, engine::ShadowCasting::off);
    EXPECT_EQ(game.facade_shade.jobs.count(node), c.job ? 1u : 0u);
    node->queue_free();
  }
}

// ---- height probes ----------------------------------------------------------------------------

TEST(HeightProbes, GroundUnderADeckAndTheDeckNearItsLevel) {
  World world;
  drive& game = world.start();
  auto slab = [&](float y, uint32_t layer, vec2 c, float half) {
    auto body = std::make_unique<engine::StaticBody>(world.physics, "slab", layer);
    engine::TriangleShape t;
    const vec3 a(c.x - half, y, c.y - half), b(c.x + half, y, c.y - half), d(c.x - half, y, c.y + half),
        e(c.x + half, y, c.y + half);
    t.faces = {a, d, b, b, d, e};
    body->add_triangles(t);
    game.add_child(std::move(body));
  };
  slab(0.0f, 2, {0, 0}, 3000.0f);   // ground everywhere
  slab(6.0f, 8, {0, 100}, 10.0f);   // a deck 6 m up inside the first bridge box
  slab(0.5f, 8, {0, 300}, 10.0f);   // a deck that meets the ground
  slab(9.0f, 8, {0, 1000}, 10.0f);  // a deck outside both bridge boxes: never asked
  slab(0.05f, 2, {0, -200}, 10.0f); // a road lying 5 cm above the ground

  struct Case {
    vec3 p;
    float height;
  };
  const Case cases[] = {
      {{0, 0, 100}, 0.0f},    // under the deck at ground level: the ground
      {{0, 7, 100}, 6.0f},    // 1 m above the deck: the deck
      {{0, 3.4f, 100}, 6.0f}, // within 2.7 m of it
      {{0, 3.2f, 100}, 0.0f},
      {{0, -40, 300}, 0.5f},  // a deck within 0.8 m of the ground wins wherever the point is
      {{0, 50, 1000}, 0.0f},
      {{20, 7, 100}, 0.0f},   // beside the deck
      {{0, 0.05f, -200}, 0.05f},    // on the road
      {{0, -2.96f, -200}, 0.05f},   // the road just over the top of the first, short probe
      {{0, 1.5f, -200}, 0.05f},
      {{0, 400, -200}, 0.05f},      // high above: the short probe finds nothing, the long one does
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(game.height_at(c.p), c.height, 1e-3f) << c.p.x << " " << c.p.y << " " << c.p.z;
  }
  EXPECT_EQ(game.deck_at({0, 0, 900}), -engine::INF);
  EXPECT_EQ(game.deck_at({0, 50, 1000}), -engine::INF);
  EXPECT_NEAR(game.deck_at({0, 0, 100}), 6.0f, 1e-3f);
  EXPECT_EQ(game.height_at({4000, 0, 4000}), 0.0f);  // no ground at all: 0
}

// ---- on the baked sample ----------------------------------------------------------------------

class Sample : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_sample()) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  }
  // A scratch copy of the sample without one of its files.
  static std::string sample_without(const std::string& file) {
    const std::string folder = test::scratch_dir();
    for (const auto& entry : std::filesystem::directory_iterator(SAMPLE)) {
      if (entry.path().filename() != file) std::filesystem::copy(entry.path(), folder + "/" + entry.path().filename().string());
    }
    return folder;
  }
};

TEST_F(Sample, StartUpLoadsTheStartQuarterUrgentlyUpToItsTrees) {
  World world;
  drive& game = world.start({}, SAMPLE);
  ASSERT_TRUE(game.started);
  EXPECT_TRUE(world.errors.empty()) << world.errors.front();
  ASSERT_EQ(game.quarters.size(), 1u);
  ASSERT_EQ(game.quarters.count(12), 1u);
  EXPECT_EQ(game.centres.at(12), vec2(-500.0f, -675.0f));
  // Only tree cells are left in the queue.
  EXPECT_LE(game.parts.size(), static_cast<size_t>(game.forest_tail));
  EXPECT_EQ(game.assembling, game.parts.empty() ? -1 : 12);
  EXPECT_GT(game.height_at(drive::START), 1.0f);  // the car stands on the core terrain

  // While it is being assembled on the player's own cell, a pass starts nothing else.
  game.parts.push_back([] {});
  game.parts.push_back([] {});
  game.assembling = 12;
  const size_t queued = game.parts.size();
  EXPECT_TRUE(game.stream_city(drive::START, vec3(0.0f)));
  EXPECT_EQ(game.quarters.size(), 1u);
  EXPECT_LT(game.parts.size(), queued);

  // Passes until nothing is left: the ring of neighbours comes, one at a time, none twice.
  int passes = 0;
  while (game.stream_city(drive::START, vec3(0.0f)) && passes < 2000) ++passes;
  EXPECT_LT(passes, 2000);
  EXPECT_EQ(game.assembling, -1);
  EXPECT_GE(game.quarters.size(), 5u);  // its four side neighbours at least
  for (int id : {7, 11, 13, 17}) EXPECT_EQ(game.quarters.count(id), 1u) << id;
  for (const auto& [id, node] : game.quarters) {
    EXPECT_EQ(node->parent(), &game);
    EXPECT_EQ(game.centres.count(id), 1u);
  }
}

// The start quarter spans x -700..-300 and z -875..-475; its nearest edge to the start point is the
// northern one, and a quarter lies beyond it.
TEST_F(Sample, TheGroundsReachEndsAtTheNearestQuarterNotYetWhole) {
  World world;
  drive& game = world.start({}, SAMPLE);
  const vec2 start(drive::START.x, drive::START.z);
  const float north = start.y + 875.0f;
  game.assembling = 12;
  game.parts.push_front([] {});  // a step made without a kind is a ground step
  EXPECT_EQ(game.ground_reach(start), 0.0f) << "its own ground is still to come";
  game.parts.pop_front();
  EXPECT_NEAR(game.ground_reach(start), north, 0.01f) << "past its ground steps, its trees may still come";
  game.assembling = -1;
  EXPECT_NEAR(game.ground_reach(start), north, 0.01f);
  while (game.stream_city(drive::START, vec3(0.0f))) {
  }
  const float whole = game.ground_reach(start);
  EXPECT_GT(whole, north + 200.0f) << "the neighbours are in";
  EXPECT_LE(whole, 800.0f);
  // A neighbour whose ground is still to come ends it at its edge.
  game.assembling = 7;
  game.parts.push_back(drive::Part(Step::ground, [] {}));
  EXPECT_NEAR(game.ground_reach(start), north, 0.01f);
  game.parts.clear();
  game.assembling = -1;
  EXPECT_EQ(game.ground_reach(vec2(engine::INF, 0.0f)), 0.0f);
}

TEST_F(Sample, HeightProbesAnswerAsTheProbeThroughTheWholeColumn) {
  World world;
  drive& game = world.start({}, SAMPLE);
  // What height_at answered with one ray through the whole column, and what that ray hit.
  auto column_hit = [&](vec3 p) {
    return world.physics.intersect_ray({{p.x, 650, p.z}, {p.x, -5, p.z}, drive::GROUND_MASK, true, {}});
  };
  auto column = [&](vec3 p) {
    const engine::RayHit hit = column_hit(p);
    const float ground = hit ? hit.point.y : 0.0f;
    const float deck = game.deck_at(p);
    if (deck > ground && (deck - ground < 0.8f || std::fabs(p.y - deck) < 2.7f)) return deck;
    return ground;
  };
  std::map<std::string, std::vector<vec3>> table;
  std::map<std::string, int> surfaces;  // what the ground points stand on
  // Streams in the quarters around `at` and asks at points over the square of `half` metres around it.
  auto around = [&](vec3 at, float half) {
    while (game.stream_city(at, vec3(0.0f))) {
    }
    for (float x = at.x - half; x <= at.x + half; x += 23.0f) {
      for (float z = at.z - half; z <= at.z + half; z += 19.0f) {
        const vec3 flat(x, 0.0f, z);
        const engine::RayHit hit = column_hit(flat);
        const float g = hit ? hit.point.y : 0.0f;
        if (hit) ++surfaces[hit.collider->name()];
        // Standing on it, a wheel sunk into it, a camera above it, a falling car.
        for (const float dy : {0.02f, -0.3f, 0.97f, 2.5f, 150.0f}) {
          table["ground, roads and paths"].push_back({x, g + dy, z});
        }
        table["height 0"].push_back(flat);
        table["falling from the probe's top"].push_back({x, 640.0f, z});
        if (g < 1.0f) table["water"].push_back({x, 0.3f, z});
        const float deck = game.deck_at(flat);
        if (std::isfinite(deck)) {
          for (const float dy : {0.02f, 1.0f, -2.0f, -6.0f}) table["bridge decks"].push_back({x, deck + dy, z});
          table["bridge decks"].push_back({x, g + 0.02f, z});  // under the deck
        }
      }
    }
    // On the roads and paths themselves: the middles of some of their triangles.
    for (const auto& [id, node] : game.quarters) {
      for (engine::MeshInstance* m : all_of_type<engine::MeshInstance>(*node)) {
        if ((m->name() != "surface_2" && m->name() != "surface_3") || !m->mesh) continue;
        const engine::SurfaceArrays& a = m->mesh->surfaces[0].arrays;
        for (size_t t = 0; t + 2 < a.indices.size(); t += 3 * 97) {
          const vec3 mid = (a.positions[a.indices[t]] + a.positions[a.indices[t + 1]] + a.positions[a.indices[t + 2]]) / 3.0f;
          if (const engine::RayHit hit = column_hit(mid)) ++surfaces[hit.collider->name()];
          for (const float dy : {0.02f, -0.3f, 0.97f}) table["ground, roads and paths"].push_back(mid + vec3(0, dy, 0));
        }
      }
    }
    // The edges of the quarter under `at` and of its neighbours, a hair either side, both ways.
    const vec2 corner = city::vlad::corner(city::vlad::cell_of(at.x, at.z));
    for (const float edge : {-400.0f, 0.0f, 400.0f, 800.0f}) {
      for (float along = -380.0f; along < 780.0f; along += 41.0f) {
        for (const float side : {-0.01f, 0.0f, 0.01f}) {
          for (const vec3 p : {vec3(corner.x + edge + side, 0, corner.y + along), vec3(corner.x + along, 0, corner.y + edge + side)}) {
            table["quarter edges"].push_back({p.x, column(p) + 0.02f, p.z});
          }
        }
      }
    }
  };
  around(drive::START + vec3(150.0f, 0.0f, 0.0f), 540.0f);  // the start, the bay and bridge 0
  around(vec3(-1700.0f, 0.0f, -675.0f), 390.0f);            // outer quarters with paths, the core's edge
  // The table reaches every kind of surface and place it names.
  EXPECT_GT(surfaces["body_0"], 0) << "ground";
  EXPECT_GT(surfaces["body_2"], 0) << "roads";
  EXPECT_GT(surfaces["body_3"], 0) << "paths";
  for (const char* group : {"bridge decks", "water", "quarter edges"}) EXPECT_FALSE(table[group].empty()) << group;
  // Alike to a millimetre: the ray through 655 m of column tells heights apart only to about
  // 0.1 mm (a float's step along it), where the short one does better.
  for (const auto& [group, points] : table) {
    int wrong = 0;
    for (const vec3& p : points) {
      const float expected = column(p), got = game.height_at(p);
      if (std::fabs(got - expected) > 1e-3f && ++wrong <= 3) {
        ADD_FAILURE() << group << ": (" << p.x << ", " << p.y << ", " << p.z << ") answers " << got << ", not "
                      << expected;
      }
    }
    EXPECT_EQ(wrong, 0) << group << " of " << points.size();
  }
}

TEST_F(Sample, FarQuartersGoWithTheirNodesAndRegistries) {
  World world;
  drive& game = world.start({}, SAMPLE);
  while (game.stream_city(drive::START, vec3(0.0f))) {
  }
  engine::Node* start_node = game.quarters.at(12);
  const size_t children = game.child_count();
  // Far to the south-east, 3 km away: everything around the start goes at once.
  const vec3 away = drive::START + vec3(2400.0f, 0.0f, 2400.0f);
  game.verge.bulbs[12] = {vec3(1.0f)};
  game.radar->walk.blocks.put(12, {});
  game.stream_city(away, vec3(0.0f));
  EXPECT_EQ(game.quarters.count(12), 0u);
  EXPECT_EQ(game.centres.count(12), 0u);
  EXPECT_EQ(game.verge.bulbs.count(12), 0u);
  EXPECT_EQ(game.radar->walk.blocks.count(12), 0u);
  EXPECT_TRUE(start_node->is_queued_for_deletion());
  for (const auto& [id, centre] : game.centres) {
    EXPECT_LT(glm::distance(centre, vec2(away.x, away.z)), 807.0f) << id;
  }
  world.tree.flush_deletions();
  EXPECT_LT(game.child_count(), children + game.quarters.size());
}

TEST_F(Sample, DistrictSurfacesBridgesAndOneMaterialPerKind) {
  World world;
  drive& game = world.start({}, SAMPLE);
  while (game.stream_city(drive::START, vec3(0.0f))) {
  }
  // The district's surfaces of kinds 0, 5 and 6 under the main object.
  std::map<std::string, engine::MeshInstance*> district;
  for (const auto& child : game.children()) {
    if (auto* m = dynamic_cast<engine::MeshInstance*>(child.get())) district[m->name()] = m;
  }
  ASSERT_EQ(district.count("surface_0"), 1u);
  ASSERT_EQ(district.count("surface_5"), 1u);
  ASSERT_EQ(district.count("surface_6"), 1u);
  EXPECT_EQ(district["surface_0"]->layers, 4u);
  EXPECT_EQ(district["surface_0"]->cast_shadow, engine::ShadowCasting::off);
  EXPECT_EQ(district["surface_5"]->cast_shadow, engine::ShadowCasting::off);
  EXPECT_FLOAT_EQ(district["surface_6"]->visibility_range_end, 385.0f);
  EXPECT_FLOAT_EQ(district["surface_5"]->visibility_range_end, 0.0f);

  // The core terrain's body is walkable soil; buildings are solid; one material per kind.
  const engine::StaticBody* soil = nullptr;
  for (const auto& child : game.children()) {
    if (child->name() == "body_0") soil = dynamic_cast<const engine::StaticBody*>(child.get());
  }
  ASSERT_NE(soil, nullptr);
  EXPECT_TRUE(soil->is_in_group("city_soil"));
  EXPECT_EQ(soil->collision_layer(), 2u);
  EXPECT_EQ(soil->shape_count(), 1u);

  std::map<std::string, std::set<const engine::Material*>> by_program;
  int buildings = 0;
  // The quarters' own surfaces and bodies are their direct children (the yards, cars and gardens of
  // the dressing keep their models' materials and bodies below nodes of their own).
  const auto direct = []<class T>(engine::Node& root, T*) {
    std::vector<T*> out;
    for (const auto& child : root.children()) {
      if (auto* t = dynamic_cast<T*>(child.get())) out.push_back(t);
    }
    return out;
  };
  for (const auto& [id, node] : game.quarters) {
    for (engine::MeshInstance* m : direct(*node, static_cast<engine::MeshInstance*>(nullptr))) {
      const auto* material = dynamic_cast<const engine::ShaderMaterial*>(m->material_override.get());
      ASSERT_NE(material, nullptr);
      by_program[material->program()].insert(material);
      if (material->program() == "facade") {
        ++buildings;
        EXPECT_EQ(m->layers, 1u);
        EXPECT_EQ(m->cast_shadow, engine::ShadowCasting::on);
      }
      // The houses hide what lies behind them; nothing else is taken for an occluder.
      EXPECT_EQ(m->occluder, material->program() == "facade") << material->program();
      if (material->program() == "road") {
        EXPECT_EQ(m->layers, 4u);
        EXPECT_EQ(m->cast_shadow, engine::ShadowCasting::off);  // flat: no caster worth its cost
      }
    }
    for (engine::StaticBody* b : direct(*node, static_cast<engine::StaticBody*>(nullptr))) {
      EXPECT_TRUE(b->collision_layer() == 1u || b->collision_layer() == 2u);
    }
  }
  EXPECT_GE(buildings, 5);
  for (const auto& [program, materials] : by_program) EXPECT_EQ(materials.size(), 1u) << program;
  EXPECT_EQ(*by_program["road"].begin(), game.road_material.get());
  const auto* facade = game.surfaces.at(1).get();
  ASSERT_NE(facade->param("materials"), nullptr);
  EXPECT_NE(facade->param("light_dir"), nullptr);
  const int* weather = facade->param_as<int>("weather");
  ASSERT_NE(weather, nullptr);
  EXPECT_EQ(*weather, game.climate);

  // The bridge decks answer `deck_at` at the middle of their collision triangles.
  const auto colliders = game.town.colliders();
  ASSERT_GE(colliders.size(), 3u);
  int decks = 0;
  for (size_t k = 1; k <= 2; ++k) {
    const auto& faces = colliders[k]->faces;
    if (faces.size() < 3) continue;
    const vec3 mid = (faces[0] + faces[1] + faces[2]) / 3.0f;
    const float deck = game.deck_at(vec3(mid.x, mid.y + 1.0f, mid.z));
    if (!std::isfinite(deck)) continue;  // a deck outside the two boxes is never asked
    EXPECT_NEAR(deck, mid.y, 0.05f);
    ++decks;
  }
  EXPECT_GE(decks, 1);
}

// A quarter whose file cannot be read: reported once, passed over (its neighbours stream) while it
// stays in reach, and read again once the player has been away and comes back.
TEST_F(Sample, AMissingCoreLayerIsReportedOnceAndTriedAgainOnReturn) {
  const std::string folder = sample_without("quarter_12_2");
  World world;
  drive& game = world.start({}, folder);
  // The fixed line, then where the game looked and the reader's reason.
  ASSERT_EQ(world.errors, (std::vector<std::string>{
                              "Missing quarter 12", "Looked in " + folder + ": cannot read " + folder + "/quarter_12_2"}));
  EXPECT_EQ(game.quarters.count(12), 0u);
  for (int pass = 0; pass < 400 && game.stream_city(drive::START, vec3(0.0f)); ++pass) {
  }
  for (int pass = 0; pass < 20; ++pass) EXPECT_FALSE(game.stream_city(drive::START, vec3(0.0f)));
  EXPECT_EQ(world.errors.size(), 2u) << "printed once, not on every pass";
  for (int id : {7, 11, 13, 17}) EXPECT_EQ(game.quarters.count(id), 1u) << id;

  // Mended while the player stays: the file is not read again on every pass.
  std::filesystem::copy(std::string(SAMPLE) + "/quarter_12_2", folder + "/quarter_12_2");
  EXPECT_FALSE(game.stream_city(drive::START, vec3(0.0f)));
  EXPECT_EQ(game.quarters.count(12), 0u);
  // Away (3 km) and back: read again, and now it loads.
  const vec3 away = drive::START + vec3(2400.0f, 0.0f, 2400.0f);
  for (int pass = 0; pass < 400 && game.stream_city(away, vec3(0.0f)); ++pass) {
  }
  for (int pass = 0; pass < 400 && game.stream_city(drive::START, vec3(0.0f)); ++pass) {
  }
  EXPECT_EQ(game.quarters.count(12), 1u);
  EXPECT_EQ(world.errors.size(), 2u);
}

// A quarter file that is there but damaged is not merely missing: the reader says what is wrong.
TEST_F(Sample, ADamagedCoreFileIsReportedWithTheReadersReason) {
  const std::string folder = sample_without("quarter_12_2");
  const std::optional<std::vector<uint8_t>> whole = engine::read_whole_file(std::string(SAMPLE) + "/quarter_12_2");
  ASSERT_TRUE(whole);
  std::ofstream(folder + "/quarter_12_2", std::ios::binary)
      .write(reinterpret_cast<const char*>(whole->data()), static_cast<std::streamsize>(whole->size() / 2));
  World world;
  drive& game = world.start({}, folder);
  ASSERT_TRUE(game.started);
  ASSERT_EQ(world.errors.size(), 2u);
  EXPECT_EQ(world.errors[0], "Missing quarter 12");
  const std::string reason = "Looked in " + folder + ": " + folder + "/quarter_12_2: corrupt resource: ";
  EXPECT_EQ(world.errors[1].substr(0, reason.size()), reason) << world.errors[1];
  EXPECT_NE(world.errors[1].find("runs past the end"), std::string::npos) << world.errors[1];
}

// Without the city archive there is no outer city, but the core quarters stream as ever.
TEST_F(Sample, WithoutTheArchiveTheCoreQuartersStream) {
  const std::string folder = sample_without("vlad.bin");
  World world;
  drive& game = world.start({}, folder);
  ASSERT_TRUE(game.started);
  EXPECT_FALSE(game.atlas->is_open());
  EXPECT_EQ(game.quarters.count(12), 1u);
  for (int pass = 0; pass < 400 && game.stream_city(drive::START, vec3(0.0f)); ++pass) {
  }
  for (int id : {7, 11, 13, 17}) EXPECT_EQ(game.quarters.count(id), 1u) << id;
  for (const auto& [id, node] : game.quarters) EXPECT_LT(id, city::vlad::FIRST_SECTOR);
  EXPECT_TRUE(world.errors.empty());
}

// The sector check in a unit: the printed lines on the sample, and code 7 when the memory-warning
// step does not shrink the resident set.
TEST_F(Sample, SectorCheckPassesAndCatchesAMissingPressureReaction) {
  for (const bool react : {true, false}) {
    World world;
    drive& game = world.start({"--verify-sectors"}, SAMPLE);
    ASSERT_TRUE(game.suspended);
    if (!react) game.sector_warning = [] {};
    for (int i = 0; i < 20000 && !world.loop.exit_requested(); ++i) {
      world.clock.advance_usec(16667);
      world.loop.iterate(world.clock.now_seconds());
    }
    ASSERT_TRUE(world.loop.exit_requested());
    EXPECT_EQ(world.loop.exit_code(), react ? 0 : 7);
    if (react) {
      ASSERT_EQ(world.lines.size(), 2u);
      EXPECT_EQ(world.lines[0].rfind("STORES [", 0), 0u) << world.lines[0];
      EXPECT_EQ(world.lines[1].rfind("QUARTERS 25 peak ", 0), 0u) << world.lines[1];
    } else {
      EXPECT_EQ(world.lines.size(), 1u);  // only the shop counts
    }
  }
}

// ---- the picture from the start point ---------------------------------------------------------

struct Rgb {
  int r, g, b;
};

Rgb pixel(const engine::Image& img, int x, int y) {
  const uint8_t* p = &img.pixels[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2]};
}

// Share of the pixels of a band of rows (fractions of the height) that pass `test`.
template <class Test>
double share(const engine::Image& img, double top, double bottom, Test test) {
  int hits = 0, all = 0;
  for (int y = static_cast<int>(top * img.height); y < static_cast<int>(bottom * img.height); ++y) {
    for (int x = 0; x < img.width; x += 2) {
      ++all;
      if (test(pixel(img, x, y))) ++hits;
    }
  }
  return all > 0 ? static_cast<double>(hits) / all : 0.0;
}

// Four seconds of play on the desktop backend under SDL's offscreen driver; the last frame is
// saved as streaming_start.png in the build folder. The streamed quarters must be in it: house
// and road surfaces drawn on their layers, grey roads and walls below the horizon.
TEST_F(Sample, PictureFromTheStartPointShowsStreamedHousesAndRoads) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(640, 360, &why);
  if (!backend) CITY_SKIP_MISSING(why);

  engine::ManualClock clock(1000000);
  engine::set_clock(&clock);
  {
    engine::SceneTree tree;
    engine::MainLoop loop(*backend, tree);
    engine::PhysicsWorld physics;
    engine::DesktopPageBridge page;
    city::drive_services services{loop, physics, page, {}, SAMPLE, false, {}};
    auto world = std::make_unique<drive>(services);
    drive& game = *world;
    game.print = [](const std::string&) {};
    tree.set_current_scene(std::move(world));
    ASSERT_TRUE(game.started);
    for (int i = 0; i < 240 && !loop.exit_requested(); ++i) {
      loop.iterate(clock.now_seconds());
      clock.advance_usec(16667);
    }

    // What the frame draws, by render layer: surfaces and batches of the resident quarters.
    int houses = 0, roads = 0, trim = 0;
    for (const auto& [id, node] : game.quarters) {
      for (engine::MeshInstance* m : all_of_type<engine::MeshInstance>(*node)) {
        const auto* material = dynamic_cast<const engine::ShaderMaterial*>(m->material_override.get());
        if (!material || !m->is_visible_in_tree()) continue;
        if (material->program() == "facade" && (m->layers & 1u) != 0) ++houses;
        if (material->program() == "road" && (m->layers & 4u) != 0) ++roads;
      }
      for (engine::MultiMeshInstance* b : all_of_type<engine::MultiMeshInstance>(*node)) {
        if (b->mesh() == game.trim_mesh && (b->layers & 1u) != 0) ++trim;
      }
    }
    EXPECT_GE(game.quarters.size(), 5u);
    EXPECT_GE(houses, 5);
    EXPECT_GE(roads, 5);
    EXPECT_GE(trim, 5);

    backend->draw(tree);
    const engine::Image img = backend->renderer()->read_pixels();
    backend->present();
    ASSERT_EQ(img.width, 640);
    engine::save_png(img, CITY_BINARY_DIR "/streaming_start.png");
    EXPECT_GT(backend->renderer()->draw_calls(), 30);

    // Below the horizon: no sky, and a good share of the grey of asphalt, kerbs and plaster.
    const auto greyish = [](Rgb c) {
      const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
      return hi - lo < 28 && hi > 35 && hi < 235;
    };
    const auto sky = [](Rgb c) { return c.b > c.r + 25 && c.b > 150; };
    EXPECT_LT(share(img, 0.75, 1.0, sky), 0.02);
    EXPECT_GT(share(img, 0.55, 1.0, greyish), 0.15);
    // Above the road the house fronts, whose windows are lit at the start's sunset.
    const auto lit_window = [](Rgb c) { return c.r > 150 && c.r > c.b + 20 && c.g > c.b; };
    EXPECT_GT(share(img, 0.0, 0.5, lit_window), 0.003);
    tree.set_current_scene(nullptr);
  }
  engine::set_clock(nullptr);
}

// ---- the surface programs up close and far off --------------------------------------------------

// A wall of the building program, `size` metres along and up, uv in metres from its foot, one
// house seed, facing +z, seen from `eye` at night with every other light off.
engine::Image facade_picture(engine::SdlBackend& backend, vec2 size, vec3 eye, vec3 target) {
  engine::SceneTree tree;
  engine::Node* world = tree.set_current_scene(std::make_unique<engine::Node>("world"));
  auto* env = world->add<engine::WorldEnvironment>("env");
  env->environment->background = engine::Environment::Background::color;
  env->environment->background_color = engine::vec4(0, 0, 0, 1);
  env->environment->ambient_color = vec3(0.4f);
  auto* cam = world->add<engine::Camera>("cam");
  cam->set_perspective(60.0f, 0.05f, 3000.0f);
  cam->set_position(eye);
  cam->make_current();
  cam->look_at(target);
  engine::SurfaceArrays wall;
  for (int c = 0; c < 4; ++c) {
    const float x = c / 2 == 0 ? 0.0f : size.x, y = c % 2 == 0 ? 0.0f : size.y;
    wall.positions.push_back(vec3(x, y, 0));
    wall.normals.push_back(vec3(0, 0, 1));
    wall.uv.push_back(vec2(x, y));
    wall.uv2.push_back(vec2(0.4137f, 31.0f));
  }
  wall.indices = {0, 2, 1, 2, 3, 1};
  auto mesh = std::make_shared<engine::Mesh>();
  engine::Surface surface;
  surface.arrays = std::move(wall);
  mesh->surfaces.push_back(std::move(surface));
  engine::Image grey;
  grey.width = grey.height = 64;
  grey.format = engine::ImageFormat::rgba8;
  grey.pixels.assign(64 * 64 * 4, 140);
  auto material = std::make_shared<engine::ShaderMaterial>("facade");
  material->set_param("materials", engine::Texture::from_image(grey));
  material->set_param("night_lights", 1.0f);
  material->set_param("weather", 0);
  material->set_param("light_dir", vec3(0, 1, 0));
  world->add<engine::MeshInstance>(mesh, "wall")->material_override = material;
  backend.draw(tree);
  engine::Image img = backend.renderer()->read_pixels();
  backend.present();
  tree.set_current_scene(nullptr);
  return img;
}

int brightness(Rgb c) { return c.r + c.g + c.b; }

TEST(SurfacePrograms, FacadeWindowsHoldOneColourUpCloseAndSettleToTheirMeanFarOff) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(320, 240, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  // Up close, the windows of bays (1..5, 1..3): the middle of each pane is one colour, lit or dark
  // for the whole window, and both kinds are there.
  const vec3 eye{2.0f, 4.0f, 12.0f};  // at a slant, as a wall is seen from the street
  const engine::Image near = facade_picture(*backend, vec2(64, 30), eye, vec3(11.2f, 7.5f, 0));
  ASSERT_EQ(near.width, 320);
  engine::Camera probe;
  probe.set_perspective(60.0f, 0.05f, 3000.0f);
  probe.set_position(eye);
  probe.look_at(vec3(11.2f, 7.5f, 0));
  int lit = 0, dark = 0;
  for (int bx = 1; bx <= 5; ++bx) {
    for (int by = 1; by <= 3; ++by) {
      const vec2 c = probe.unproject_position(vec3(3.2f * (bx + 0.5f), 3.0f * (by + 0.57f), 0), vec2(320, 240));
      int lo = 1000, hi = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int b = brightness(pixel(near, static_cast<int>(c.x) + dx, static_cast<int>(c.y) + dy));
          lo = std::min(lo, b), hi = std::max(hi, b);
        }
      EXPECT_LE(hi - lo, 12) << "window " << bx << ", " << by << " is speckled";
      (lo > 300 ? lit : dark) += 1;
    }
  }
  EXPECT_GT(lit, 2);
  EXPECT_GT(dark, 2);
  // Far off (a bay smaller than a pixel), the wall reads as an even mix of walls and windows:
  // neighbouring pixels differ little, where the raw pattern would flicker from pixel to pixel.
  const engine::Image far = facade_picture(*backend, vec2(320, 150), vec3(160, 75, 500), vec3(160, 75, 0));
  long steps = 0, count = 0;
  for (int y = 100; y < 140; ++y)
    for (int x = 130; x < 190; ++x) {
      steps += std::abs(brightness(pixel(far, x + 1, y)) - brightness(pixel(far, x, y)));
      ++count;
    }
  EXPECT_GT(brightness(pixel(far, 160, 120)), 60) << "the wall is in the picture";
  EXPECT_LT(static_cast<double>(steps) / static_cast<double>(count), 25.0);
}

TEST(SurfacePrograms, AWideShopPaneShowsPicturesSideBySideNotOneStretched) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(320, 240, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  engine::SceneTree tree;
  engine::Node* world = tree.set_current_scene(std::make_unique<engine::Node>("world"));
  auto* cam = world->add<engine::Camera>("cam");
  cam->set_perspective(60.0f, 0.05f, 100.0f);
  cam->set_position(vec3(0, 1.2f, 6));
  cam->make_current();
  cam->look_at(vec3(0, 1.2f, 0));
  // An atlas whose every picture is one flat colour: red counts the picture across the row.
  engine::Image atlas;
  atlas.width = atlas.height = 1024;
  atlas.format = engine::ImageFormat::rgba8;
  atlas.pixels.resize(1024 * 1024 * 4);
  for (int y = 0; y < 1024; ++y)
    for (int x = 0; x < 1024; ++x) {
      uint8_t* p = &atlas.pixels[(static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)) * 4];
      p[0] = static_cast<uint8_t>(30 * (x / 128) + 20), p[1] = 90, p[2] = 90, p[3] = 255;
    }
  auto glass = std::make_shared<engine::ShaderMaterial>("shop");
  glass->set_param("atlas", engine::Texture::from_image(atlas));
  glass->set_param("weather", 0);
  engine::SurfaceArrays quad;
  quad.positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
  quad.normals.assign(4, vec3(0, 0, 1));
  quad.uv = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  quad.indices = {0, 1, 2, 0, 2, 3};
  auto mesh = std::make_shared<engine::Mesh>();
  engine::Surface surface;
  surface.arrays = std::move(quad);
  surface.material = glass;
  mesh->surfaces.push_back(std::move(surface));
  // One pane of the baked size, 8.4 x 2.4 m, theme 1, picture 2.
  auto* panes = world->add<engine::MultiMeshInstance>("panes");
  panes->set_mesh(mesh);
  panes->setup(1, false, true);
  ASSERT_TRUE(panes->set_buffer({8.4f, 0, 0, 0, 0, 2.4f, 0, 1.2f, 0, 0, 1, 0, 0.5f, 0.25f, 0, 0}));
  backend->draw(tree);
  const engine::Image img = backend->renderer()->read_pixels();
  backend->present();
  // Across the pane, a quarter apart: the next picture each time, not the same one widened.
  int last = -1;
  for (float x : {-3.15f, -1.05f, 1.05f, 3.15f}) {
    const vec2 at = cam->unproject_position(vec3(x, 1.2f, 0), vec2(320, 240));
    const int red = pixel(img, static_cast<int>(at.x), static_cast<int>(at.y)).r;
    EXPECT_GT(red, last + 5) << "at " << x << " m";
    last = red;
  }
  tree.set_current_scene(nullptr);
}

}  // namespace
