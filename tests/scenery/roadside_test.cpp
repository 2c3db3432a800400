// Roadside tufts: the tuft mesh, the first fill of the disc (nearest first, 12 probes or the time
// budget a step), a move by one cell, the cells that get no tuft (beach, steep slope, under a deck or
// a road, nothing at all) and are never probed again, a cell's fixed look across a jump, a centre
// that is not finite, and ground detail switched off and back in the game's physics step.
#include "scenery/roadside.h"

#include "engine/physics/static_body.h"
#include "tests/core/vehicle_road.h"
#include "tests/support/ticking_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using city::roadside;
using engine::vec2;
using engine::vec3;
using cell = roadside::cell;

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Near the start, where the world's coordinates are negative.
const cell CENTRE{-93, -131};
vec3 centre_of(cell c) { return {roadside::PITCH * static_cast<float>(c.i), 0.0f, roadside::PITCH * static_cast<float>(c.k)}; }

int64_t distance2(cell a, cell b) {
  const int64_t di = a.i - b.i, dk = a.k - b.k;
  return di * di + dk * dk;
}

std::set<std::pair<int, int>> disc_around(cell c) {
  std::set<std::pair<int, int>> cells;
  for (int i = c.i - 11; i <= c.i + 11; ++i) {
    for (int k = c.k - 11; k <= c.k + 11; ++k) {
      if (distance2({i, k}, c) <= roadside::REACH) cells.insert({i, k});
    }
  }
  return cells;
}

// Ground built from sheets across x around the centre, each a band of z: what a band is made of
// decides whether its cells get tufts.
struct Ground {
  // The scatter's time budget reads the engine clock: held still here, so that every step probes
  // its full count however slow the build (a test that wants the budget to bite puts in its own).
  engine::ManualClock stopped{1000000};
  city_test::clock_scope frozen{&stopped};
  engine::PhysicsWorld world;
  engine::Node root;
  roadside grass;
  float west = centre_of(CENTRE).x - 70.0f, east = centre_of(CENTRE).x + 70.0f;

  Ground() { grass.setup(root, nullptr); }

  // A sheet from z0 to z1 at height `y` on the west edge, rising `rise` metres per metre eastward.
  void sheet(uint32_t layer, bool soil, float z0, float z1, float y, float rise = 0.0f) {
    engine::TriangleShape s;
    const vec3 a(west, y, z0), b(west, y, z1), c(east, y + rise * (east - west), z1), d(east, y + rise * (east - west), z0);
    s.faces = {a, b, c, a, c, d};
    auto* body = root.add<engine::StaticBody>(world, "sheet", layer);
    body->add_triangles(s);
    if (soil) body->add_to_group(roadside::SOIL);
  }
  void flat() { sheet(2, true, centre_of(CENTRE).z - 70.0f, centre_of(CENTRE).z + 70.0f, 10.0f); }

  void ticks(int n, cell at = CENTRE) {
    for (int i = 0; i < n; ++i) grass.tick(world, centre_of(at) + vec3(0.4f, 3.0f, -0.7f));
  }
  // slot -> the transform of its tuft.
  std::map<int, engine::Transform3D> tufts() const {
    std::map<int, engine::Transform3D> out;
    for (size_t n = 0; n < grass.active.size(); ++n) out[grass.active[n]] = grass.holder->instance_transform(n);
    return out;
  }
};

TEST(RoadsideTuft, FiftyTwoBladesOfThreeTrianglesAndNineFlowersWelded) {
  const engine::SurfaceArrays s = roadside::tuft_arrays();
  ASSERT_EQ(s.indices.size() % 3, 0u);
  int blades = 0, flowers = 0;
  for (size_t t = 0; t < s.indices.size(); t += 3) {
    const float u = s.uv[s.indices[t]].x;
    for (size_t c = 1; c < 3; ++c) EXPECT_EQ(s.uv[s.indices[t + c]].x, u);
    blades += u == roadside::BLADE_U ? 1 : 0;
    flowers += u == roadside::FLOWER_U ? 1 : 0;
  }
  EXPECT_EQ(blades, 52 * 3);
  EXPECT_EQ(flowers, 9);
  // Root pair, mid pair and tip per blade, three corners per flower: the blades' shared corners merged.
  EXPECT_EQ(s.positions.size(), 52u * 5u + 9u * 3u);
  for (size_t v = 0; v < s.positions.size(); ++v) {
    EXPECT_GE(s.uv[v].y, 0.0f);
    EXPECT_LE(s.uv[v].y, 1.0f);
    EXPECT_NEAR(glm::length(s.normals[v]), 1.0f, 1e-5f);
    EXPECT_GT(s.normals[v].y, 0.7f);  // leaning out, lit from above
    const vec3 p = s.positions[v];
    if (p.y < -0.1f) {  // a root: on the 1.47 by 0.92 m ellipse's inside (plus the half width)
      EXPECT_LE((p.x / 1.5f) * (p.x / 1.5f) + (p.z / 0.95f) * (p.z / 0.95f), 1.0f) << v;
    }
    EXPECT_LT(p.y, 0.9f);
  }
}

TEST(RoadsideScatter, SlotsRingOverTheLatticeOnBothSidesOfTheOrigin) {
  // Most of the world lies at negative x and z: remainders must not follow the sign.
  for (int i = -45; i <= 45; ++i) {
    for (int k = -45; k <= 45; ++k) {
      const int s = roadside::slot({i, k});
      ASSERT_GE(s, 0) << i << ", " << k;
      ASSERT_LT(s, roadside::COUNT) << i << ", " << k;
      EXPECT_EQ(roadside::slot({i + roadside::SIDE, k}), s);
      EXPECT_EQ(roadside::slot({i, k - roadside::SIDE}), s);
    }
  }
  // A window of 21 by 21 cells astride the origin uses every slot once.
  std::set<int> used;
  for (int i = -10; i <= 10; ++i) {
    for (int k = -13; k <= 7; ++k) used.insert(roadside::slot({i, k}));
  }
  EXPECT_EQ(used.size(), static_cast<size_t>(roadside::COUNT));
}

TEST(RoadsideScatter, TheFirstCallQueuesTheDiscAndFillsItNearestFirstWithinTheBudget) {
  struct Case {
    int64_t clock_step;  // microseconds the clock moves at each look (0: stopped)
    int per_step;        // probes a step
  };
  for (const Case c : {Case{0, 12}, {100, 4}, {1000, 1}}) {
    Ground g;
    g.flat();
    engine::ManualClock stopped(1000000);
    city_test::ticking_clock ticking(c.clock_step);
    const city_test::clock_scope scope(c.clock_step == 0 ? static_cast<const engine::Clock*>(&stopped) : &ticking);
    g.ticks(1);
    EXPECT_EQ(g.grass.seen.recentred, 1);
    EXPECT_EQ(g.grass.origin, CENTRE);
    EXPECT_EQ(g.grass.seen.probed, c.per_step);
    EXPECT_EQ(g.grass.waiting.size(), static_cast<size_t>(roadside::DISC - c.per_step));
    EXPECT_EQ(g.grass.holder->drawn_instance_count(), static_cast<size_t>(c.per_step));
    // Nearest first: no cell still waiting is nearer than a probed one.
    int64_t farthest_probed = 0, nearest_waiting = 1000;
    for (const auto& key : g.grass.keys) {
      if (key) farthest_probed = std::max(farthest_probed, distance2(*key, CENTRE));
    }
    for (const cell& w : g.grass.waiting) nearest_waiting = std::min(nearest_waiting, distance2(w, CENTRE));
    EXPECT_TRUE(g.grass.keys[roadside::slot(CENTRE)].has_value());
    EXPECT_LE(farthest_probed, nearest_waiting);

    const int steps = (roadside::DISC + c.per_step - 1) / c.per_step;
    g.ticks(steps - 1);
    EXPECT_TRUE(g.grass.waiting.empty()) << c.clock_step;
    EXPECT_EQ(g.grass.active.size(), static_cast<size_t>(roadside::DISC));
    EXPECT_EQ(g.grass.holder->drawn_instance_count(), static_cast<size_t>(roadside::DISC));
    EXPECT_EQ(g.grass.seen.most, c.per_step);
    // Every cell of the disc holds its own slot.
    std::set<std::pair<int, int>> keyed;
    for (const auto& key : g.grass.keys) {
      if (key) keyed.insert({key->i, key->k});
    }
    EXPECT_EQ(keyed, disc_around(CENTRE));
    g.ticks(5);
    EXPECT_EQ(g.grass.seen.probed, roadside::DISC);
  }
  EXPECT_EQ(roadside::offsets().size(), static_cast<size_t>(roadside::DISC));
}

TEST(RoadsideScatter, MovingOneCellSwapsOnlyTheEdgesOfTheDisc) {
  Ground g;
  g.flat();
  g.ticks(30);
  const auto box = [](cell c) { return vec3(roadside::PITCH * static_cast<float>(c.i) - 61.0f, -4.0f, roadside::PITCH * static_cast<float>(c.k) - 61.0f); };
  EXPECT_EQ(g.grass.holder->custom_aabb->position, box(CENTRE));

  for (const cell step : {cell{1, 0}, cell{0, -1}}) {
    const cell from = g.grass.origin, to{from.i + step.i, from.k + step.k};
    const std::set<std::pair<int, int>> old_disc = disc_around(from), new_disc = disc_around(to);
    std::set<std::pair<int, int>> entering;
    for (const auto& c : new_disc) {
      if (!old_disc.count(c)) entering.insert(c);
    }
    const std::map<int, engine::Transform3D> kept = g.tufts();
    const int64_t probed = g.grass.seen.probed;
    g.ticks(1, to);
    EXPECT_EQ(g.grass.origin, to);
    EXPECT_EQ(g.grass.holder->custom_aabb->position, box(to));
    EXPECT_EQ(g.grass.holder->custom_aabb->size, vec3(122.0f, 610.0f, 122.0f));
    // The cells that left have no tuft and no record; the others keep their tuft where it was.
    const std::map<int, engine::Transform3D> now = g.tufts();
    size_t stayed = 0;
    for (const auto& [s, t] : kept) {
      const auto key = g.grass.keys[s];
      if (key && old_disc.count({key->i, key->k}) && new_disc.count({key->i, key->k})) {
        ASSERT_TRUE(now.count(s));
        EXPECT_EQ(now.at(s), t);
        ++stayed;
      }
    }
    EXPECT_EQ(stayed, old_disc.size() - entering.size());
    // Only the entering cells are queued, and this step probed the first of them.
    const int64_t probes = g.grass.seen.probed - probed;
    EXPECT_EQ(probes, std::min<int64_t>(12, static_cast<int64_t>(entering.size())));
    EXPECT_EQ(g.grass.waiting.size() + static_cast<size_t>(probes), entering.size());
    for (const cell& w : g.grass.waiting) EXPECT_TRUE(entering.count({w.i, w.k}));
    EXPECT_EQ(g.grass.active.size(), old_disc.size() - entering.size() + static_cast<size_t>(probes));
    g.ticks(5, to);
    EXPECT_EQ(g.grass.active.size(), static_cast<size_t>(roadside::DISC));
  }
  // Swapped into freed places, every tuft still stands on its own cell's sample point.
  for (size_t n = 0; n < g.grass.active.size(); ++n) {
    const auto key = g.grass.keys[g.grass.active[n]];
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(g.grass.indices[g.grass.active[n]], static_cast<int>(n));
    const vec2 p = roadside::sample_of(*key).point;
    EXPECT_NEAR(g.grass.holder->instance_transform(n).origin.x, p.x, 1e-3f);
    EXPECT_NEAR(g.grass.holder->instance_transform(n).origin.z, p.y, 1e-3f);
  }
}

TEST(RoadsideScatter, BeachSlopeDeckRoadAndVoidCellsGetNoTuftAndAreProbedOnce) {
  struct Band {
    const char* what;
    bool tufts;
  };
  // Bands of 14 m along z from the disc's north edge: what each is made of.
  const Band bands[] = {{"soil at 10 m", true},           {"beach at 3.0 m", false},
                        {"terrace at 3.2 m", true},        {"slope with normal y 0.74", false},
                        {"slope with normal y 0.77", true}, {"soil under a bridge deck", false},
                        {"soil under a road", false},       {"nothing", false}};
  Ground g;
  const float z0 = centre_of(CENTRE).z - 56.0f;
  const auto band_z = [&](int b) { return z0 + 14.0f * static_cast<float>(b); };
  const auto rise = [](float normal_y) { return std::sqrt(1.0f - normal_y * normal_y) / normal_y; };
  g.sheet(2, true, band_z(0), band_z(1), 10.0f);
  g.sheet(2, true, band_z(1), band_z(2), 3.0f);
  g.sheet(2, true, band_z(2), band_z(3), 3.2f);
  g.sheet(2, true, band_z(3), band_z(4), 10.0f, rise(0.74f));
  g.sheet(2, true, band_z(4), band_z(5), 10.0f, rise(0.77f));
  g.sheet(2, true, band_z(5), band_z(6), 10.0f);
  g.sheet(8, false, band_z(5), band_z(6), 16.0f);
  g.sheet(2, true, band_z(6), band_z(7), 10.0f);
  g.sheet(2, false, band_z(6), band_z(7), 10.05f);

  g.ticks(40);
  ASSERT_TRUE(g.grass.waiting.empty());
  std::map<int, int> tufts_in_band, cells_in_band;
  for (const auto& [i, k] : disc_around(CENTRE)) {
    const cell c{i, k};
    const vec2 p = roadside::sample_of(c).point;
    const int b = static_cast<int>(std::floor((p.y - z0) / 14.0f));
    ASSERT_GE(b, 0);
    ASSERT_LT(b, 8);
    const int s = roadside::slot(c);
    ASSERT_TRUE(g.grass.keys[s].has_value());
    EXPECT_EQ(g.grass.indices[s] >= 0, bands[b].tufts) << bands[b].what << " at " << p.x << ", " << p.y;
    ++cells_in_band[b];
    tufts_in_band[b] += g.grass.indices[s] >= 0 ? 1 : 0;
  }
  for (int b = 0; b < 8; ++b) EXPECT_GT(cells_in_band[b], 10) << bands[b].what;
  // On the gentle slope the tuft stands along the ground's normal, unmirrored, at its size.
  bool sloped = false;
  for (size_t n = 0; n < g.grass.active.size(); ++n) {
    const engine::Transform3D t = g.grass.holder->instance_transform(n);
    const roadside::sample look = roadside::sample_of(*g.grass.keys[g.grass.active[n]]);
    EXPECT_GT(glm::determinant(t.basis), 0.0f);
    EXPECT_NEAR(glm::length(t.basis[1]), look.height, 1e-4f);
    EXPECT_NEAR(glm::length(t.basis[0]), look.spread, 1e-4f);
    if (t.origin.z > band_z(4) + 1.0f && t.origin.z < band_z(5) - 1.0f) {
      EXPECT_NEAR(glm::normalize(t.basis[1]).y, 0.77f, 1e-3f);
      sloped = true;
    }
  }
  EXPECT_TRUE(sloped);
  // Each cell was probed once; standing on, nothing more is probed.
  EXPECT_EQ(g.grass.seen.probed, roadside::DISC);
  g.ticks(20);
  EXPECT_EQ(g.grass.seen.probed, roadside::DISC);
}

TEST(RoadsideScatter, ACellLooksTheSameOnEveryVisit) {
  // Jitter within the cell and sizes within their ranges, on both sides of the origin.
  for (const cell c : {cell{0, 0}, cell{-93, -131}, cell{-1887, -3790}, cell{41, -7}, cell{1500, 12}}) {
    const roadside::sample s = roadside::sample_of(c);
    EXPECT_LE(std::abs(s.point.x / roadside::PITCH - static_cast<float>(c.i)), 0.3801f);
    EXPECT_LE(std::abs(s.point.y / roadside::PITCH - static_cast<float>(c.k)), 0.4101f);
    EXPECT_GE(s.spread, 0.51f - 1e-5f);
    EXPECT_LE(s.spread, 1.07f + 1e-5f);
    EXPECT_GE(s.height, 0.41f - 1e-5f);
    EXPECT_LE(s.height, 1.45f + 1e-5f);
  }
  // A jump drops every cell at once; coming back grows the same tufts from the centre outward.
  Ground g;
  g.flat();
  g.ticks(30);
  const std::map<int, engine::Transform3D> first = g.tufts();
  ASSERT_EQ(first.size(), static_cast<size_t>(roadside::DISC));
  g.ticks(1, {CENTRE.i + 400, CENTRE.k});
  EXPECT_TRUE(g.grass.active.empty());
  EXPECT_EQ(g.grass.holder->drawn_instance_count(), 0u);
  g.ticks(1);
  EXPECT_EQ(g.grass.active.size(), 12u);
  EXPECT_EQ(g.grass.active.front(), roadside::slot(CENTRE));
  g.ticks(30);
  EXPECT_EQ(g.tufts(), first);
}

TEST(RoadsideScatter, ACentreThatIsNotFiniteDoesNothing) {
  const vec3 bad[] = {{NaN, 0.0f, -680.0f}, {-490.0f, 0.0f, NaN}, {INF, 0.0f, 0.0f}, {0.0f, 0.0f, -INF}, {1e30f, 0.0f, 0.0f}};
  for (const vec3& at : bad) {
    Ground g;
    g.flat();
    g.grass.tick(g.world, at);
    EXPECT_EQ(g.grass.origin, (cell{roadside::FAR_AWAY, roadside::FAR_AWAY}));
    EXPECT_EQ(g.grass.seen.recentred, 0);
    EXPECT_TRUE(g.grass.waiting.empty());
    // Half way through a fill, a bad centre leaves everything as it was.
    g.ticks(10);
    const std::map<int, engine::Transform3D> tufts = g.tufts();
    const size_t waiting = g.grass.waiting.size();
    g.grass.tick(g.world, at);
    EXPECT_EQ(g.grass.origin, CENTRE);
    EXPECT_EQ(g.grass.seen.probed, 120);
    EXPECT_EQ(g.grass.waiting.size(), waiting);
    EXPECT_EQ(g.tufts(), tufts);
  }
}

// ---- in the game ----

TEST(RoadsideInTheGame, DetailOffHidesTheTuftsAndHoldsTheScatterUntilItReturns) {
  struct Case {
    const char* what;
    void (*set)(city::drive&, bool off);
    bool hides;
  };
  const Case cases[] = {
      {"low memory", [](city::drive& g, bool off) { g.low_memory_seconds = off ? 45.0 : 0.0; }, true},
      {"power saving", [](city::drive& g, bool off) { g.power.saver = off; }, true},
      {"host pressure 2", [](city::drive& g, bool off) { g.power.system_level = off ? 2 : 0; }, true},
      {"host pressure 1", [](city::drive& g, bool off) { g.power.system_level = off ? 1 : 0; }, false},
  };
  for (const Case& c : cases) {
    city_test::Road road(10.0f);
    for (const auto& child : road.game.children()) {
      if (child->name() == "slab") child->add_to_group(roadside::SOIL);
    }
    const auto steps = [&](int n) {
      for (int i = 0; i < n; ++i) {
        road.world.clock.advance_seconds(city_test::Road::STEP);
        road.game.physics_step(city_test::Road::STEP);
      }
    };
    roadside& grass = road.game.roadside;
    steps(5);
    ASSERT_EQ(grass.seen.probed, 60) << c.what;
    ASSERT_GT(grass.active.size(), 40u) << c.what;  // on open ground, but for the car and traffic
    EXPECT_TRUE(grass.holder->visible);
    EXPECT_EQ(grass.origin, *roadside::cell_at(road.game.vehicle->global_position()));
    std::map<int, engine::Transform3D> shown;
    for (size_t n = 0; n < grass.active.size(); ++n) shown[grass.active[n]] = grass.holder->instance_transform(n);

    c.set(road.game, true);
    steps(20);
    EXPECT_EQ(grass.holder->visible, !c.hides) << c.what;
    EXPECT_EQ(grass.seen.probed, c.hides ? 60 : 60 + 12 * 20) << c.what;
    c.set(road.game, false);
    steps(1);
    EXPECT_TRUE(grass.holder->visible) << c.what;
    for (const auto& [s, t] : shown) {
      ASSERT_GE(grass.indices[s], 0) << c.what;
      EXPECT_EQ(grass.holder->instance_transform(static_cast<size_t>(grass.indices[s])), t) << c.what;
    }
    EXPECT_EQ(grass.seen.probed, c.hides ? 72 : 312) << c.what;
  }
}

}  // namespace
