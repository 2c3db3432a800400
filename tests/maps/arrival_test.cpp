// The roadside placement: entries at a map point (the sea, a bridge deck, beside a road, at a shore
// place) and the call of the car to a walking player (the kerb, a pedestrian in the way, the reach).
#include "maps/arrival.h"

#include "engine/physics/static_body.h"
#include "tests/core/drive_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using city::arrival;
using engine::vec2;
using engine::vec3;

// The main object on flat ground 1 m up for 3 km around the start, with the minimap's street index
// emptied for the roads each test lays, and the street's traffic and pedestrians out of the way.
struct Kerbside {
  city_test::World world;
  city::drive& game;

  Kerbside() : game(world.start()) {
    slab(city::drive::START + vec3(0.0f, 1.0f, 0.0f), {3000.0f, 3000.0f}, city::drive::GROUND_MASK);
    game.respawn();
    game.radar->streets.clear();
    for (city::walker* w : game.pedestrians) w->visible = false;
  }

  engine::StaticBody* slab(const vec3& top, vec2 size, uint32_t layer, float depth = 2.0f) {
    auto body = std::make_unique<engine::StaticBody>(world.physics, "slab", layer);
    body->transform.origin = top - vec3(0.0f, depth * 0.5f, 0.0f);
    body->add_box(vec3(size.x, depth, size.y));
    return static_cast<engine::StaticBody*>(game.add_child(std::move(body)));
  }

  void road(vec2 a, vec2 b, int kind) {
    const vec2 mid = (a + b) * 0.5f;
    const std::pair<int, int> cell{static_cast<int>(std::floor(mid.x / arrival::CELL)),
                                   static_cast<int>(std::floor(mid.y / arrival::CELL))};
    game.radar->streets[cell].push_back({a, b, kind});
  }

  void walk_at(vec2 p) { game.stand_on_foot(vec3(p.x, 1.0f, p.y), 0.0f); }

  vec2 car() const {
    const vec3 c = game.vehicle->global_position();
    return {c.x, c.z};
  }
  vec2 body() const {
    const vec3 b = game.person->global_position();
    return {b.x, b.z};
  }
  // The driver-side axis of the car as it stands.
  vec2 door_side() const { return {std::cos(game.heading), -std::sin(game.heading)}; }
};

float from_line(vec2 p, vec2 origin, vec2 axis) {
  const vec2 d = p - origin;
  return std::fabs(d.x * axis.y - d.y * axis.x);
}

TEST(Arrival, AnEntryInTheSeaFailsAndMovesNothing) {
  Kerbside k;
  k.road({150.0f, 1400.0f}, {250.0f, 1400.0f}, 2);  // a road in the water does not help
  const vec3 car = k.game.vehicle->global_position();
  const vec3 body = k.game.person->global_position();
  for (const bool walking : {true, false}) {
    EXPECT_FALSE(k.game.vista->launch.start(k.game, {200.0f, 1410.0f}, walking));
    EXPECT_EQ(k.game.vehicle->global_position(), car);
    EXPECT_EQ(k.game.person->global_position(), body);
    EXPECT_FALSE(k.game.person->walking);
  }
  // Outside the world rectangle too.
  EXPECT_FALSE(k.game.vista->launch.start(k.game, {-9950.0f, 0.0f}, false));
}

TEST(Arrival, ABridgeDeckTakesTheNearestFreeLane) {
  struct Case {
    bool blocked;  // a solid across the two inner lanes
    bool walking;
    float lane;    // metres from the bridge's line
    float side;    // the player from the car
  };
  const Case cases[] = {{false, true, 2.0f, 6.4f}, {true, true, 5.0f, 6.4f}, {false, false, 2.0f, 0.0f}};
  for (const Case& c : cases) {
    Kerbside k;
    k.slab({0.0f, 50.0f, 350.0f}, {60.0f, 300.0f}, city::drive::DECK_MASK);
    const arrival::Bridge& bridge = arrival::BRIDGES[0];
    const vec2 target(0.0f, 350.0f);
    const vec2 line = arrival::bridge_point(bridge, target);
    if (c.blocked) k.slab({line.x, 53.0f, line.y}, {6.6f, 12.0f}, 1, 3.0f);
    ASSERT_TRUE(k.game.vista->launch.start(k.game, target, c.walking)) << c.lane;
    EXPECT_NEAR(from_line(k.car(), bridge.centre, bridge.axis), c.lane, 0.01f) << c.lane;
    EXPECT_NEAR(k.game.vehicle->global_position().y, 50.0f, 0.01f);
    EXPECT_NEAR(std::fabs(std::sin(k.game.heading - std::atan2(bridge.axis.x, bridge.axis.y))), 0.0f, 1e-3f);
    EXPECT_EQ(k.game.person->walking, c.walking);
    if (c.walking) {
      EXPECT_NEAR(glm::length(k.body() - k.car()), c.side, 0.01f);
      EXPECT_GT(glm::dot(k.body() - k.car(), k.door_side()), 6.3f);  // on the driver's side
      EXPECT_NEAR(k.game.person->global_position().y, 50.0f, 0.01f);
      EXPECT_FLOAT_EQ(k.game.walk_view, 1.0f);
    }
  }
}

TEST(Arrival, BesideARoadTheCarStandsAtTheKerbAndTheWalkerAtItsDriversDoor) {
  struct Case {
    int kind;
    float off;   // the target from the road's line
    float kerb;  // the car from the line: max(1.45, half width + 0.9 - 2.45)
  };
  const Case cases[] = {{2, 20.0f, 4.35f}, {2, -20.0f, -4.35f}, {1, 15.0f, 2.25f}, {3, -25.0f, -6.95f}};
  for (const Case& c : cases) {
    Kerbside k;
    k.road({-200.0f, -1200.0f}, {0.0f, -1200.0f}, c.kind);
    const vec2 target(-100.0f, -1200.0f + c.off);
    ASSERT_TRUE(k.game.vista->launch.start(k.game, target, true)) << c.kind << " " << c.off;
    EXPECT_NEAR(k.car().y, -1200.0f + c.kerb, 1e-3f) << c.kind;  // at the kerb toward the target
    EXPECT_NEAR(k.car().x, -100.0f, 1e-3f);
    EXPECT_NEAR(k.body().y - k.car().y, std::copysign(2.0f, c.off), 1e-3f) << c.kind;  // at the door
    EXPECT_NEAR(k.body().x, -100.0f, 1e-3f);
    EXPECT_GT(glm::dot(k.body() - k.car(), k.door_side()), 1.99f);
    EXPECT_TRUE(k.game.person->reachable()) << c.kind;
    EXPECT_TRUE(k.game.person->walking);
  }
  // A road 10 m off the first: the walker's door toward the target lies on its verge, so the car
  // turns round to the far kerb and he stands on the far side.
  Kerbside k;
  k.road({-200.0f, -1200.0f}, {0.0f, -1200.0f}, 2);
  k.road({-200.0f, -1190.0f}, {0.0f, -1190.0f}, 1);
  ASSERT_TRUE(k.game.vista->launch.start(k.game, {-100.0f, -1196.0f}, true));
  EXPECT_NEAR(k.car().y, -1204.35f, 1e-3f);
  EXPECT_NEAR(k.body().y, -1206.35f, 1e-3f);
  EXPECT_GT(glm::dot(k.body() - k.car(), k.door_side()), 1.99f);
}

TEST(Arrival, AWalkingEntryAtAShorePlaceIsAShoreVisit) {
  Kerbside k;
  k.game.vista->place_id = 1;
  ASSERT_TRUE(k.game.vista->launch.start(k.game, {0.0f, 0.0f}, true));
  EXPECT_NEAR(glm::length(k.car() - city::coast::PARKING[1]), 0.0f, 1e-3f);
  EXPECT_NEAR(k.game.heading, city::coast::HEADINGS[1], 1e-4f);
  EXPECT_NEAR(glm::length(k.body() - city::coast::SPOTS[1]), 0.0f, 1e-3f);
  const vec2 aim = city::coast::AIMS[1] - city::coast::SPOTS[1];
  EXPECT_NEAR(k.game.person->yaw(), std::atan2(aim.x, aim.y), 1e-3f);
  EXPECT_TRUE(k.game.person->walking);
}

TEST(Arrival, TheCalledCarStandsAtTheKerbWithTheDriversDoorTowardThePlayer) {
  for (const float off : {10.0f, -12.0f}) {
    Kerbside k;
    k.road({-200.0f, -1000.0f}, {0.0f, -1000.0f}, 1);
    k.walk_at({-100.0f, -1000.0f + off});
    ASSERT_TRUE(k.game.vista->launch.summon(k.game)) << off;
    EXPECT_NEAR(k.car().y - -1000.0f, std::copysign(2.25f, off), 1e-3f);  // 3.8 + 0.9 - 2.45
    EXPECT_NEAR(k.car().x, -100.0f, 1e-3f);
    EXPECT_GT(glm::dot(k.body() - k.car(), k.door_side()), 0.0f);
    EXPECT_NEAR(k.game.vehicle->global_position().y, 1.0f, 1e-3f);
    EXPECT_TRUE(k.game.person->walking);  // the call moves only the car
  }
}

TEST(Arrival, APedestrianAheadBlocksTwoShiftsButNotTheOneBehind) {
  Kerbside k;
  ASSERT_FALSE(k.game.pedestrians.empty());
  k.road({-200.0f, -1000.0f}, {0.0f, -1000.0f}, 1);
  k.walk_at({-100.0f, -990.0f});
  // The first spot faces -x (the door toward +z): 4 m ahead of it is 4 m west.
  const vec2 first(-100.0f, -997.75f), ahead(-1.0f, 0.0f);
  city::walker* someone = k.game.pedestrians[0];
  someone->visible = true;
  const vec2 p = first + ahead * 4.0f;
  someone->set_position(vec3(p.x, 1.0f, p.y));
  ASSERT_TRUE(k.game.vista->launch.summon(k.game));
  EXPECT_NEAR(glm::length(k.car() - (first - ahead * 5.8f)), 0.0f, 1e-3f);
  // Hidden, he blocks nothing.
  Kerbside h;
  h.road({-200.0f, -1000.0f}, {0.0f, -1000.0f}, 1);
  h.walk_at({-100.0f, -990.0f});
  h.game.pedestrians[0]->set_position(vec3(p.x, 1.0f, p.y));
  ASSERT_TRUE(h.game.vista->launch.summon(h.game));
  EXPECT_NEAR(glm::length(h.car() - first), 0.0f, 1e-3f);
}

TEST(Arrival, TheCallReachesSixtyFiveMetresAndARefusalMovesNothing) {
  struct Case {
    float off;
    bool found;
  };
  for (const Case c : {Case{60.0f, true}, Case{70.0f, false}}) {
    Kerbside k;
    k.road({-200.0f, -1000.0f}, {0.0f, -1000.0f}, 1);
    k.walk_at({-100.0f, -1000.0f + c.off});
    const vec3 car = k.game.vehicle->global_position();
    EXPECT_EQ(k.game.vista->launch.summon(k.game), c.found) << c.off;
    if (!c.found) {
      EXPECT_EQ(k.game.vehicle->global_position(), car);
    }
  }
  // Not while in the car, nor while sitting or in the air.
  Kerbside k;
  k.road({-200.0f, -1000.0f}, {0.0f, -1000.0f}, 1);
  EXPECT_FALSE(k.game.vista->launch.summon(k.game));
  k.walk_at({-100.0f, -990.0f});
  k.game.person->air = 0.2f;
  EXPECT_FALSE(k.game.vista->launch.summon(k.game));
}

TEST(Arrival, CandidatesNearestFirstWithTheWalkersPointsAlongTheRoad) {
  std::vector<arrival::Spot> spots;
  std::vector<arrival::Road> nearby;
  const vec2 target(0.0f, 10.0f);
  arrival::consider(spots, &nearby, target, {-100.0f, 0.0f}, {100.0f, 0.0f}, 3, true);
  arrival::consider(spots, &nearby, target, {-100.0f, 126.0f}, {100.0f, 126.0f}, 1, true);  // 116 m: nearby only
  arrival::consider(spots, &nearby, target, {0.0f, 0.0f}, {0.1f, 0.1f}, 2, true);           // too short
  arrival::consider(spots, &nearby, target, {0.0f, 0.0f}, {10.0f, 0.0f}, 4, true);          // no such kind
  ASSERT_EQ(spots.size(), 3u);
  EXPECT_EQ(spots[0].point, vec2(0.0f, 0.0f));
  EXPECT_FLOAT_EQ(spots[0].offset, 8.5f + 0.9f);
  EXPECT_EQ(spots[1].point, vec2(-11.0f, 0.0f));
  EXPECT_EQ(spots[2].point, vec2(11.0f, 0.0f));
  ASSERT_EQ(nearby.size(), 2u);
  EXPECT_FALSE(arrival::clear_verge({0.0f, 8.8f}, nearby));
  EXPECT_TRUE(arrival::clear_verge({0.0f, 8.95f}, nearby));
  // Driving: only the nearest point, no nearby list.
  spots.clear();
  nearby.clear();
  arrival::consider(spots, &nearby, target, {-100.0f, 0.0f}, {100.0f, 0.0f}, 3, false);
  EXPECT_EQ(spots.size(), 1u);
  EXPECT_TRUE(nearby.empty());
}

}  // namespace
