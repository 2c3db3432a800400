// The aerial model: relief height, the tile queue and its re-plans, eviction, a page dropped and
// started again, the ground footprint and grids, picking and projecting, the trees' levels of
// detail, footways, one tile built whole, doctored tiles in a copy of the baked sample, and the
// sample's tiles around the arrival centre.
#include "maps/skyline.h"

#include "core/vlad.h"
#include "engine/data/json.h"
#include "support/must_run.h"
#include "support/ticking_clock.h"
#include "tests/fixtures/aerial_tiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using city::skyline;
using engine::vec2;
using engine::vec3;
namespace fixture = city::fixture;
using fixture::Bytes;

constexpr float SPAN = 2757.0f;  // the default aerial span of a 16:9 window
constexpr float ASPECT = 16.0f / 9.0f;

// An archive with a relief and the tiles `tile_for` gives (none where it gives no parts), read by a
// skyline without a main object.
struct Aerial {
  std::unique_ptr<city::vlad> atlas;
  skyline sky;
  engine::Camera eye;
  std::vector<std::string> errors;

  explicit Aerial(const std::function<std::vector<Bytes>(int id)>& tile_for, const Bytes& relief = fixture::relief(10)) {
    fixture::ArchiveBuilder b;
    b.put(city::vlad::RELIEF_ENTRY, relief);
    for (int id = 0; id < skyline::TILES; ++id) {
      const std::vector<Bytes> parts = tile_for(id);
      if (!parts.empty()) b.put(skyline::FIRST_ENTRY + id, fixture::tile_block(parts));
    }
    const std::string dir = fixture::test_folder();
    fixture::write_file(dir + "/vlad.bin", b.finish());
    open(dir);
  }
  explicit Aerial(const std::string& dir) { open(dir); }

  void open(const std::string& dir) {
    atlas = std::make_unique<city::vlad>(dir);
    atlas->load_relief();
    sky.atlas = atlas.get();
    sky.report_error = [this](const std::string& line) { errors.push_back(line); };
    sky.prepare_pages();
  }
  void locate(vec2 centre, float width = SPAN) { sky.locate(eye, centre, width, ASPECT); }
  int build_all() {
    int built = 0;
    while (sky.tick(0)) ++built;
    return built;
  }
};

// Small tiles in every cell within 3600 m of the origin.
std::vector<Bytes> small_near_origin(int id) {
  const vec2 m = skyline::middle(id);
  if (glm::length(m) > 3600.0f) return {};
  return fixture::small_tile(m.x, m.y);
}

constexpr int ORIGIN_TILE = 762;  // middle (0, 400)

TEST(Skyline, HeightAtSamplesBetweenThemAndBeyondTheEdges) {
  Bytes relief = fixture::relief(1);
  relief[400 + 961 * 800] = 4;          // (0, 0): 4 m
  relief[0] = 255;                      // the north-west corner: 338.67 m
  for (const int i : {959, 960})
    for (const int j : {1279, 1280}) relief[static_cast<size_t>(i + 961 * j)] = 100;  // the south-east corner: 132 m
  relief[402 + 961 * 802] = 0;          // byte 0 is sea level too
  Aerial a([](int) { return std::vector<Bytes>{}; }, relief);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    vec2 at;
    float height;
  };
  for (const Case c : {Case{{0, 0}, 4.0f},
                       {{12.5f, 0}, 2.0f},              // half way to a sea-level sample
                       {{12.5f, 12.5f}, 1.0f},          // a quarter of the step over the rest
                       {{50.0f, 50.0f}, 0.0f},          // byte 0
                       {{-10000, -20000}, 338.6667f},
                       {{-12000, -21000}, 338.6667f},   // outside: the edge value
                       {{-10000, -19000}, 0.0f},
                       {{14000, 12000}, 132.0f},
                       {{20000, 30000}, 132.0f},
                       {{nan, 0}, 0.0f}}) {
    EXPECT_NEAR(a.sky.height(c.at), c.height, 1e-3f) << c.at.x << "," << c.at.y;
  }
}

TEST(Skyline, TheFirstLocatePlansAndShortMovesDoNotEvenAcrossATileBorder) {
  Aerial a(small_near_origin);
  a.locate(vec2(350.0f, 50.0f));
  ASSERT_FALSE(a.sky.queue.empty());
  EXPECT_EQ(a.sky.last, vec2(350.0f, 50.0f));
  // Farthest first, each nearer than 3000 m.
  for (size_t k = 0; k + 1 < a.sky.queue.size(); ++k) {
    const float d0 = glm::length(skyline::middle(a.sky.queue[k]) - vec2(350, 50));
    const float d1 = glm::length(skyline::middle(a.sky.queue[k + 1]) - vec2(350, 50));
    EXPECT_GE(d0, d1);
    EXPECT_LT(d0, skyline::DISTANCE);
  }
  EXPECT_EQ(a.sky.queue.back(), ORIGIN_TILE + 0) << "the nearest is last";
  const std::vector<int> planned = a.sky.queue;
  // Over the border at x = 400, 129 m on: no re-plan.
  a.locate(vec2(479.0f, 50.0f));
  EXPECT_EQ(a.sky.last, vec2(350.0f, 50.0f));
  EXPECT_EQ(a.sky.queue, planned);
  a.locate(vec2(480.5f, 50.0f));
  EXPECT_EQ(a.sky.last, vec2(480.5f, 50.0f));
  EXPECT_EQ(a.sky.queue.back(), ORIGIN_TILE + 1);
}

TEST(Skyline, TilesBetween3000And3540MetresStayLoadedButAreNeverQueued) {
  Aerial a(small_near_origin);
  a.locate(vec2(0.0f, 100.0f));
  const int built = a.build_all();
  EXPECT_EQ(built, a.sky.tally.queued);
  ASSERT_EQ(a.sky.tiles.count(ORIGIN_TILE), 1u);
  const int layer = a.sky.slots.at(ORIGIN_TILE);
  EXPECT_EQ(a.sky.table->image.pixels[ORIGIN_TILE], layer + 1);

  a.locate(vec2(3200.0f, 400.0f));  // the tile's middle is 3200 m away
  EXPECT_EQ(a.sky.tiles.count(ORIGIN_TILE), 1u);
  EXPECT_EQ(std::count(a.sky.queue.begin(), a.sky.queue.end(), ORIGIN_TILE), 0);
  a.build_all();
  a.locate(vec2(3600.0f, 400.0f));  // 3600 m: evicted, its layer free
  EXPECT_EQ(a.sky.tiles.count(ORIGIN_TILE), 0u);
  EXPECT_EQ(a.sky.slots.count(ORIGIN_TILE), 0u);
  EXPECT_EQ(a.sky.table->image.pixels[ORIGIN_TILE], 0);
  EXPECT_EQ(a.sky.names.count(ORIGIN_TILE), 0u);
  EXPECT_EQ(a.sky.groves.count(ORIGIN_TILE), 0u);
  EXPECT_EQ(std::count(a.sky.available.begin(), a.sky.available.end(), layer), 1);
  // Back again: queued and built.
  a.locate(vec2(0.0f, 100.0f));
  EXPECT_EQ(a.sky.queue.back(), ORIGIN_TILE);
  ASSERT_TRUE(a.sky.tick(0));
  ASSERT_EQ(a.sky.slots.count(ORIGIN_TILE), 1u);
  // A freed layer goes back on top and the next cover takes it.
  const int again = a.sky.slots.at(ORIGIN_TILE);
  a.sky.evict(ORIGIN_TILE);
  EXPECT_EQ(a.sky.available.back(), again);
  a.sky.put_cover(0, fixture::cover(0, 0, 30, 20));
  EXPECT_EQ(a.sky.slots.at(0), again);
}

TEST(Skyline, APageThatStopsBeingTheNearestIsDroppedAndLaterStartedAgain) {
  // Tile 762 holds 400 houses; the others are small.
  Aerial a([](int id) {
    std::vector<Bytes> parts = small_near_origin(id);
    if (id != ORIGIN_TILE) return parts;
    std::vector<float> rows;
    for (int k = 0; k < 400; ++k) fixture::square_house(rows, -300.0f + 12.0f * static_cast<float>(k % 40), 100.0f + 12.0f * static_cast<float>(k / 40));
    parts[0] = fixture::float_bytes(rows);
    return parts;
  });
  a.locate(vec2(0.0f, 100.0f));
  ASSERT_EQ(a.sky.queue.back(), ORIGIN_TILE);
  {
    // Time passes only as the house batch looks at the clock: the slice ends after a few houses.
    city_test::ticking_clock clock(7);
    city_test::clock_scope scope(&clock);
    EXPECT_FALSE(a.sky.tick(clock.now_usec() + 100));
  }
  EXPECT_EQ(a.sky.page_id, ORIGIN_TILE);
  ASSERT_TRUE(a.sky.roofs.has_value());
  EXPECT_FALSE(a.sky.roofs->finished());
  // A move that makes tile 732 (middle (0, -400)) the nearest: the page is dropped.
  a.locate(vec2(0.0f, -300.0f));
  EXPECT_EQ(a.sky.queue.back(), 732);
  EXPECT_EQ(a.sky.page_id, -1);
  EXPECT_FALSE(a.sky.roofs.has_value());
  // Built to the end later, from the archive again: each house once.
  a.locate(vec2(0.0f, 100.0f));
  ASSERT_EQ(a.sky.queue.back(), ORIGIN_TILE);
  ASSERT_TRUE(a.sky.tick(0));
  EXPECT_EQ(a.sky.tiles.count(ORIGIN_TILE), 1u);
  EXPECT_EQ(a.sky.tally.houses, 400);
}

TEST(Skyline, FootprintsAndGrids) {
  engine::Camera eye;
  eye.set_perspective(42.0f, 1.0f, 5000.0f);
  eye.set_global_transform({engine::mat3(1.0f), vec3(0.0f, 100.0f, 0.0f)});
  eye.look_at(vec3(0.0f, 100.0f, -50.0f));  // level: the upper corners see the sky
  EXPECT_TRUE(skyline::footprint(eye, ASPECT).empty());
  eye.look_at(vec3(0.0f, 0.0f, -1.0f));  // nearly straight down
  const engine::Rect2 seen = skyline::footprint(eye, ASPECT);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.has_point(vec2(0.0f, -1.0f)));
  EXPECT_LT(seen.size.x, 200.0f);
  eye.set_global_transform({engine::mat3(1.0f), vec3(0.0f, -5.0f, 0.0f)});
  EXPECT_TRUE(skyline::footprint(eye, ASPECT).empty()) << "below the ground";

  struct Case {
    engine::Rect2 bounds;
    int extent;
  };
  for (const Case c : {Case{engine::Rect2(), 7200},
                       {engine::Rect2(-398, -100, 796, 200), 900},   // 398 + 51 < 450
                       {engine::Rect2(-399.5f, -100, 799, 200), 2400},
                       {engine::Rect2(100, 100, 1000, 10), 2400},
                       {engine::Rect2(0, 0, 2340, 10), 4800},
                       {engine::Rect2(0, 0, 2350, 10), 7200}}) {
    EXPECT_EQ(skyline::grid_width(c.bounds, vec2(0.0f)), c.extent) << c.bounds.size.x;
  }
  // Beyond 6200 m the street window is empty whatever the camera sees.
  Aerial a(small_near_origin);
  a.locate(vec2(0.0f), 1200.0f);
  EXPECT_FALSE(a.sky.street_window.empty());
  a.locate(vec2(0.0f), 6300.0f);
  EXPECT_TRUE(a.sky.street_window.empty());
}

TEST(Skyline, PickingANearlyLevelRayAndProjectingBehindTheCamera) {
  Aerial a([](int) { return std::vector<Bytes>{}; });  // flat 12 m
  engine::Camera eye;
  eye.set_perspective(42.0f, 1.0f, 5000.0f);
  eye.set_global_transform({engine::mat3(1.0f), vec3(0.0f, 100.0f, 0.0f)});
  eye.look_at(vec3(0.0f, 100.0f, -50.0f));
  a.sky.target = vec3(0.0f, 12.0f, 0.0f);
  const vec2 viewport(200.0f, 100.0f);
  // The middle ray is level: the ground is taken 88 / 0.08 m ahead, never at infinity.
  const vec2 p = a.sky.pick(eye, viewport / 2.0f, viewport);
  EXPECT_NEAR(p.x, 0.0f, 0.5f);
  EXPECT_NEAR(p.y, -1100.0f, 1.0f);

  EXPECT_EQ(a.sky.project(eye, vec2(0.0f, 500.0f), 1.0f, viewport), vec2(-10000.0f));
  const vec2 ahead = a.sky.project(eye, vec2(0.0f, -500.0f), 2.0f, viewport, 100.0f);
  EXPECT_NEAR(ahead.x, 50.0f, 0.01f);
  EXPECT_NEAR(ahead.y, 25.0f, 0.01f);
}

TEST(Skyline, TreeLevelsOfDetailTurnWithHysteresis) {
  Aerial a(small_near_origin);
  // Reach 925 m at this span.
  a.locate(vec2(0.0f, 100.0f));
  EXPECT_NEAR(a.sky.tree_radius, 1780.0f - 0.31f * SPAN, 0.01f);
  ASSERT_TRUE(a.sky.tick(0));  // the nearest tile first
  ASSERT_EQ(a.sky.groves.count(ORIGIN_TILE), 1u);
  const auto shows = [&] { return a.sky.groves.at(ORIGIN_TILE).front()->mesh(); };
  EXPECT_EQ(shows(), a.sky.crown) << "400 m from the centre when built";
  // The tile's middle is (0, 400): centres on its row put it d metres away.
  struct Step {
    float d;
    bool near;
  };
  for (const Step s : {Step{1000, true}, {1150, false}, {900, false}, {700, true}}) {
    a.locate(vec2(s.d, 400.0f));
    EXPECT_EQ(shows() == a.sky.crown, s.near) << s.d;
    for (engine::MultiMeshInstance* b : a.sky.groves.at(ORIGIN_TILE)) EXPECT_EQ(b->mesh(), shows());
  }
  // A move under 115 m and a change of reach under 68 m make no pass: the near crown stays though
  // the tile now lies beyond the new reach and its hysteresis (865 + 115 < 1110)...
  a.locate(vec2(1000.0f, 400.0f));
  ASSERT_EQ(shows(), a.sky.crown);
  const float reach = a.sky.tree_radius;
  a.locate(vec2(1110.0f, 400.0f), SPAN + 60.0f / 0.31f);
  EXPECT_EQ(a.sky.tree_radius, reach);
  EXPECT_EQ(shows(), a.sky.crown);
  // ...until the reach has changed by more than 68 m.
  a.locate(vec2(1110.0f, 400.0f), SPAN + 75.0f / 0.31f);
  EXPECT_NEAR(a.sky.tree_radius, reach - 75.0f, 0.01f);
  EXPECT_EQ(shows(), a.sky.distant);
}

TEST(Skyline, FootwaysAreOpenOutsideTheLiveMapTab) {
  for (const bool live : {false, true}) {
    Aerial a(small_near_origin);
    a.sky.collect_outlines = live;
    a.locate(vec2(0.0f, 100.0f));
    a.build_all();
    // The small tile's house covers (0..20, 400..408).
    EXPECT_EQ(a.sky.open_footway(vec2(10.0f, 404.0f)), !live) << live;
    EXPECT_TRUE(a.sky.open_footway(vec2(10.0f, 420.0f))) << live;
    EXPECT_TRUE(a.sky.open_footway(vec2(5000.0f, 404.0f))) << live;
  }
}

TEST(Skyline, ATileIsBuiltWholeInOneCall) {
  Aerial a(small_near_origin);
  a.locate(vec2(0.0f, 100.0f));
  EXPECT_FALSE(a.sky.near_ready(vec2(0.0f, 100.0f)));
  ASSERT_TRUE(a.sky.tick(0));
  ASSERT_EQ(a.sky.tiles.count(ORIGIN_TILE), 1u);
  engine::Node* group = a.sky.tiles.at(ORIGIN_TILE);
  // The first cover takes layer 0.
  EXPECT_EQ(a.sky.slots.at(ORIGIN_TILE), 0);
  EXPECT_EQ(a.sky.table->image.pixels[ORIGIN_TILE], 1);
  size_t walls = 0, roads = 0;
  std::vector<size_t> trees;
  for (const auto& child : group->children()) {
    if (auto* m = dynamic_cast<engine::MeshInstance*>(child.get())) {
      EXPECT_EQ(m->layers, skyline::LAYER);
      if (m->material_override == a.sky.walls) {
        ++walls;
        EXPECT_EQ(m->cast_shadow, engine::ShadowCasting::on);
      }
      if (m->material_override == a.sky.roads) {
        ++roads;
        EXPECT_EQ(m->cast_shadow, engine::ShadowCasting::off);
        ASSERT_TRUE(m->custom_aabb.has_value());
        EXPECT_EQ(m->custom_aabb->position.y, -1.0f);
        EXPECT_EQ(m->custom_aabb->size.y, 343.0f);
      }
    } else if (auto* b = dynamic_cast<engine::MultiMeshInstance*>(child.get())) {
      trees.push_back(b->instance_count());
      EXPECT_EQ(b->layers, skyline::LAYER);
      EXPECT_EQ(b->cast_shadow, engine::ShadowCasting::off);
    }
  }
  EXPECT_EQ(walls, 1u);
  EXPECT_EQ(roads, 1u);
  // The tile's two trees, and 256 scattered over its wooded cover.
  EXPECT_EQ(trees, (std::vector<size_t>{2, 256}));
  ASSERT_EQ(a.sky.names.count(ORIGIN_TILE), 1u);
  EXPECT_EQ(a.sky.names.at(ORIGIN_TILE).size(), 1u);
  EXPECT_EQ(a.sky.tally.houses, 1);
  EXPECT_EQ(a.sky.tally.hipped, 1);
  EXPECT_EQ(a.sky.tally.strips, 1);
  EXPECT_TRUE(a.sky.lane_data.empty()) << "lanes are kept only for the live streets";
  EXPECT_TRUE(a.errors.empty());
}

// ---- the baked sample -------------------------------------------------------------------------

std::string sample() {
  const std::string dir = fixture::baked_folder();
  return dir;
}

TEST(SkylineSample, EveryTileAroundTheArrivalCentreIsBuilt) {
  const std::string dir = sample();
  if (dir.empty()) CITY_SKIP_MISSING("no baked sample");
  Aerial a(dir);
  a.locate(vec2(0.0f));
  const size_t queued = a.sky.queue.size();
  ASSERT_GT(queued, 20u);
  EXPECT_EQ(a.build_all(), static_cast<int>(queued));
  const skyline::Tally& t = a.sky.tally;
  EXPECT_EQ(t.built, t.queued);
  EXPECT_EQ(a.sky.slots.size(), queued) << "every sample tile has its cover";
  EXPECT_GT(t.houses, 500);
  EXPECT_GT(t.hipped, 50);
  EXPECT_LT(t.hipped, t.houses);
  EXPECT_GT(t.trees, 0);
  EXPECT_GT(t.scattered, 0);
  EXPECT_GT(t.strips, 0);
  EXPECT_GT(t.labels, 0);
  EXPECT_TRUE(a.errors.empty());
  // Every tile of the grid whose middle is nearer than 3000 m and that the archive holds.
  for (int id = 0; id < skyline::TILES; ++id) {
    const bool wanted = glm::length(skyline::middle(id)) < skyline::DISTANCE && a.atlas->present(skyline::FIRST_ENTRY + id);
    EXPECT_EQ(a.sky.tiles.count(id), wanted ? 1u : 0u) << id;
  }
}

// Doctored tiles in a copy of the sample's archive: each gives empty parts or the cover's message,
// never a crash, and the tile is still built from what is sound.
TEST(SkylineSample, DoctoredTilesGiveEmptyPartsOrTheCoversMessage) {
  const std::string dir = sample();
  if (dir.empty()) CITY_SKIP_MISSING("no baked sample");
  const city::vlad original(dir);
  constexpr int TILE = 731;  // middle (-800, -400), in the core
  const auto parts = original.tile_parts(TILE);
  ASSERT_FALSE(parts[0].empty());
  ASSERT_GT(parts[2].size(), 40u);
  ASSERT_EQ(parts[4].size(), skyline::COVER_BYTES);
  const std::vector<Bytes> whole(parts.begin(), parts.begin() + 5);
  const Bytes block = fixture::tile_block(whole);

  struct Expect {
    int houses;  // -1: as many as the sound tile has
    bool roads, labels, cover, error;
  };
  struct Case {
    const char* what;
    std::function<Bytes()> raw;
    Expect expect;
    std::optional<int32_t> claimed = std::nullopt;
    bool absent = false;
  };
  const auto with_part = [&](size_t k, Bytes replaced) {
    std::vector<Bytes> p = whole;
    p[k] = std::move(replaced);
    return fixture::tile_block(p);
  };
  const size_t roads_at = 12 + parts[0].size() + parts[1].size();  // where part 2's bytes begin
  const Case cases[] = {
      {"sound", [&] { return block; }, {-1, true, true, true, false}},
      {"cut in part 2", [&] { return Bytes(block.begin(), block.begin() + static_cast<long>(roads_at + 40)); },
       {-1, false, false, false, false}},
      {"a cover of 173,055 bytes", [&] { return with_part(4, Bytes(parts[4].begin(), parts[4].end() - 1)); },
       {-1, true, true, false, true}},
      {"a house row whose n runs past its part",
       [&] {
         std::vector<float> rows;
         fixture::square_house(rows, -800.0f, -400.0f);
         rows.insert(rows.end(), {1000.0f, 0.0f, 12.0f, 0.0f, -790.0f, -390.0f, -780.0f, -390.0f});
         return with_part(0, fixture::float_bytes(rows));
       },
       {1, true, true, true, false}},
      {"labels that are not JSON", [&] { return with_part(3, fixture::text_bytes("[[1, 2, \"Кофей")); },
       {-1, true, false, true, false}},
      {"labels that are not an array", [&] { return with_part(3, fixture::text_bytes("{\"a\": 1}")); },
       {-1, true, false, true, false}},
      {"a label with a broken byte, repaired",
       [&] { return with_part(3, fixture::text_bytes("[[-800, -400, 3, \"Кафе \xff\", \"cafe\"]]")); },
       {-1, true, true, true, false}},
      {"only parts 0 and 1", [&] { return fixture::tile_block({whole[0], whole[1]}); }, {-1, false, false, false, false}},
      {"a first length past the end", [&] {
         Bytes b = block;
         b[0] = b[1] = b[2] = b[3] = 0xff;
         return b;
       }, {0, false, false, false, false}},
      {"an inflated size past the cap", [&] { return block; }, {0, false, false, false, false}, 17 << 20, true},
  };
  // The sound tile's own house count.
  int sound_houses = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string copy = fixture::doctored_copy(dir, fixture::test_folder(std::string("_") + std::to_string(&c - cases)), TILE,
                                                    c.raw(), c.claimed);
    Aerial a(copy);
    const vec2 middle = skyline::middle(TILE);
    a.locate(middle);
    if (c.absent) {
      EXPECT_EQ(std::count(a.sky.queue.begin(), a.sky.queue.end(), TILE), 0);
      a.build_all();
      EXPECT_EQ(a.sky.tiles.count(TILE), 0u);
      continue;
    }
    ASSERT_EQ(a.sky.queue.back(), TILE);
    ASSERT_TRUE(a.sky.tick(0));
    ASSERT_EQ(a.sky.tiles.count(TILE), 1u);
    if (sound_houses == 0) sound_houses = a.sky.tally.houses;
    EXPECT_EQ(a.sky.tally.houses, c.expect.houses < 0 ? sound_houses : c.expect.houses);
    EXPECT_EQ(a.sky.tally.strips > 0, c.expect.roads);
    EXPECT_EQ(a.sky.names.count(TILE) == 1, c.expect.labels);
    EXPECT_EQ(a.sky.slots.count(TILE) == 1, c.expect.cover);
    EXPECT_EQ(a.sky.table->image.pixels[TILE] != 0, c.expect.cover);
    EXPECT_EQ(a.errors, c.expect.error ? std::vector<std::string>{skyline::BAD_COVER} : std::vector<std::string>{});
    // The rest of the sample builds as ever.
    a.build_all();
    EXPECT_GT(a.sky.tiles.size(), 20u);
  }
  EXPECT_GT(sound_houses, 10);
}

}  // namespace
