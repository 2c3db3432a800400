// Side-street traffic on routes written by code: the route index and the curve cache, when the
// routes are looked at again, which routes are taken and dropped, the pool of cars, the lane points
// of the loop, the curb stop and its merge box, the overtaking decision, turn lamps, and bad input
// (short routes, heights and points that are not numbers).
#include "vehicles/commute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/town.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/standard_material.h"
#include "vehicles/actor_keys.h"
#include "vehicles/fastback.h"
#include "vehicles/road_incidents.h"

namespace city {
namespace {

using engine::vec3;

constexpr float PI = 3.14159265f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Appends a straight route from `from` along the horizontal `dir`, a point every 10 m over `length`.
void add_route(std::vector<vec3>& drives, vec3 from, vec3 dir, float length, float route_class, float bay) {
  const int n = static_cast<int>(std::ceil(length / 10.0f)) + 1;
  drives.emplace_back(static_cast<float>(n), route_class, bay);
  for (int i = 0; i < n; ++i) drives.push_back(from + dir * std::min(length, 10.0f * static_cast<float>(i)));
}

// The component with a scene of plain car nodes, a subject and the player's vehicle far away.
struct Streets {
  commute traffic;
  engine::Node scene;
  engine::Node subject, vehicle;
  std::vector<int> made;   // car numbers asked of the factory
  std::vector<int> lent;   // route keys a pedestrian was lent to
  float ground = NaN;      // what the height probe answers

  explicit Streets(std::vector<vec3> drives, bool survey = false) {
    traffic.world.survey_only = survey;
    traffic.world.vehicle = &vehicle;
    traffic.world.camera = vec3(0.0f);
    traffic.world.height_at = [this](const vec3&) { return ground; };
    traffic.world.make_car = [this](int number) {
      made.push_back(number);
      engine::Node* car = scene.add<engine::Node>("car");
      car->set_meta(actor_keys::SERVICE, static_cast<int64_t>(fastback::service_of(number)));
      return car;
    };
    traffic.world.lend = [this](int key, const commute::Run&, float) { lent.push_back(key); };
    traffic.setup(std::move(drives));
    vehicle.transform.origin = vec3(5000.0f);
  }
  void at(vec3 p) { subject.transform.origin = p; }
  void step(double dt = 1.0 / 60.0) { traffic.step(&subject, dt, 1.0f); }
  const commute::Run& run(int key) {
    const auto it = traffic.rides.find(key);
    EXPECT_NE(it, traffic.rides.end()) << "route " << key << " is not driven";
    return it->second;
  }
};

// ---- the index and the cache ------------------------------------------------------------------

TEST(CommuteIndex, ListsEachRouteOncePerVisitToACell) {
  // Route 0 starts at negative coordinates (cells floor toward -inf), leaves cell (-1, -1) for
  // (0, -1) and comes back; route 6 stays in cell (0, 0).
  std::vector<vec3> drives{{5, 2, 0},       {-10, 0, -10}, {-5, 0, -10}, {10, 0, -10},
                           {-20, 0, -10},   {-30, 0, -10}, {3, 2, 0},    {10, 0, 10},
                           {20, 0, 10},     {30, 0, 10}};
  commute traffic;
  traffic.setup(drives);
  using Cell = std::pair<int, int>;
  EXPECT_EQ(traffic.bins[Cell(-1, -1)], (std::vector<int>{0, 0}));
  EXPECT_EQ(traffic.bins[Cell(0, -1)], (std::vector<int>{0}));
  EXPECT_EQ(traffic.bins[Cell(0, 0)], (std::vector<int>{6}));
  EXPECT_EQ(traffic.bins.size(), 3u);
  // The lamp parts.
  ASSERT_NE(traffic.marker, nullptr);
  ASSERT_NE(traffic.indicator, nullptr);
  EXPECT_TRUE(traffic.indicator->double_sided);
  EXPECT_TRUE(traffic.indicator->emission_enabled);
  EXPECT_FLOAT_EQ(traffic.indicator->emission_energy, 3.4f);
}

TEST(CommuteIndex, CacheKeepsTwelveCurvesNewestLast) {
  std::vector<vec3> drives;
  std::vector<int> keys;
  for (int i = 0; i < 14; ++i) {
    keys.push_back(static_cast<int>(drives.size()));
    add_route(drives, vec3(0.0f, 0.0f, 20.0f * static_cast<float>(i)), vec3(1, 0, 0), 50.0f + static_cast<float>(i), 1, 0);
  }
  commute traffic;
  traffic.setup(drives);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(traffic.route(keys[i]).length(), 50.0f + static_cast<float>(i), 0.01f);
  EXPECT_EQ(traffic.curves.size(), 12u);
  // A hit makes route 0 the newest; the next new curve then drops route 1, the oldest.
  traffic.route(keys[0]);
  EXPECT_EQ(traffic.curves.back().first, keys[0]);
  traffic.route(keys[12]);
  EXPECT_EQ(traffic.curves.size(), 12u);
  EXPECT_EQ(traffic.curves.front().first, keys[2]);
  std::vector<int> order;
  for (const auto& [key, curve] : traffic.curves) order.push_back(key);
  EXPECT_EQ(std::count(order.begin(), order.end(), keys[1]), 0);
  EXPECT_EQ(order.back(), keys[12]);
  EXPECT_EQ(order[order.size() - 2], keys[0]);
}

TEST(CommuteIndex, MemoryWarningEmptiesTheCacheButNotTheRuns) {
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 200.0f, 1, 0);
  Streets s(drives);
  s.at(vec3(50, 0, -10));
  s.step();
  ASSERT_EQ(s.traffic.rides.size(), 1u);
  s.traffic.forget();
  EXPECT_TRUE(s.traffic.curves.empty());
  EXPECT_NEAR(s.run(0).curve.length(), 200.0f, 0.01f);
  const float before = s.run(0).offsets[0];
  for (int i = 0; i < 30; ++i) s.step();
  EXPECT_GT(s.run(0).offsets[0], before);
}

// ---- refresh ----------------------------------------------------------------------------------

TEST(CommuteRefresh, RunsAfterTheFocusMovesTwentyFourMetres) {
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 200.0f, 1, 0);
  Streets s(drives);
  s.at(vec3(50, 0, -10));
  s.step();  // the anchor starts at infinity: the first step always looks
  EXPECT_EQ(s.traffic.anchor, vec3(50, 0, -10));
  s.at(vec3(50.0f + 23.9f, 0, -10));
  s.step();
  EXPECT_EQ(s.traffic.anchor, vec3(50, 0, -10));
  s.at(vec3(50.0f + 24.0f, 0, -10));
  s.step();
  EXPECT_EQ(s.traffic.anchor, vec3(74, 0, -10));
  // A preview point wins over the subject.
  const vec3 look(-400, 0, 0);
  s.traffic.step(&s.subject, 0.01, 1.0f, &look);
  EXPECT_EQ(s.traffic.anchor, look);
}

TEST(CommuteRefresh, TakesThreeRoutesNearestFirstAndAFourthAfterADrop) {
  // Four parallel routes at z = 0, 30, 60, 90 and one out of reach at z = 400.
  std::vector<vec3> drives;
  std::vector<int> keys;
  for (const float z : {0.0f, 30.0f, 60.0f, 90.0f, 400.0f}) {
    keys.push_back(static_cast<int>(drives.size()));
    add_route(drives, vec3(0.0f, 0.0f, z), vec3(1, 0, 0), 150.0f, 1, 0);
  }
  Streets s(drives);
  s.at(vec3(75, 0, 95));  // nearest to the z = 90 route, then 60, 30, 0
  s.step();
  EXPECT_EQ(s.traffic.taken, (std::vector<int>{keys[3], keys[2], keys[1]}));
  EXPECT_EQ(s.lent, s.traffic.taken);
  // South: route z = 30 is now over 370 m away and is dropped; z = 400 is taken in its place, while
  // z = 0, in reach before, never was.
  s.at(vec3(75, 0, 405));
  s.step();
  EXPECT_EQ(s.traffic.rides.count(keys[1]), 0u);
  EXPECT_EQ(s.traffic.rides.count(keys[0]), 0u);
  EXPECT_EQ(s.traffic.rides.count(keys[4]), 1u);
  EXPECT_EQ(s.traffic.taken.size(), 3u);
  EXPECT_EQ(s.traffic.fleet.size(), 6u);
}

TEST(CommuteRefresh, StartsBothCarsAroundTheFocus) {
  struct Case {
    float focus_x, a, b;  // focus along a 200 m route; car 0's start; car 1's start on the back leg
  };
  const float w = commute::NARROW_LANE, l = 200.0f, back = 2.0f * l + PI * w;
  const std::vector<Case> cases{
      {50.0f, 108.0f, back - 87.0f},    // near the start: 58 m ahead; car 1 37 m beyond
      {150.0f, 84.0f, back - 187.0f},   // past the middle: 66 m back; car 1 37 m beyond
      {195.0f, 129.0f, back - 155.0f},  // near the end: car 1's point too close, 40 m before instead
      {0.0f, 58.0f, back - 37.0f},
  };
  for (const Case& c : cases) {
    std::vector<vec3> drives;
    add_route(drives, vec3(0.0f), vec3(1, 0, 0), l, 1, 0);
    Streets s(drives);
    s.at(vec3(c.focus_x, 0, -5));
    s.step(0.0);
    const commute::Run& run = s.run(0);
    EXPECT_NEAR(run.offsets[0], c.a, 0.05f) << c.focus_x;
    EXPECT_NEAR(run.offsets[1], c.b, 0.05f) << c.focus_x;
    EXPECT_NEAR(run.span, 2.0f * (l + PI * w), 0.01f);
    EXPECT_FLOAT_EQ(run.speeds[0], 7.0f);
    EXPECT_FLOAT_EQ(run.speeds[1], 8.0f);
  }
}

// ---- the pool ---------------------------------------------------------------------------------

TEST(CommutePool, SixCarsInTheFactoryOrderReusedAcrossDropsAndTakes) {
  // Three pairs of routes far apart: A, B near the west point, C, D near the east one.
  std::vector<vec3> drives;
  std::vector<int> keys;
  for (const float x : {0.0f, 0.0f, 0.0f, 2000.0f, 2000.0f}) {
    keys.push_back(static_cast<int>(drives.size()));
    add_route(drives, vec3(x, 0.0f, 40.0f * static_cast<float>(keys.size())), vec3(1, 0, 0), 120.0f, 1, 0);
  }
  Streets s(drives);
  s.at(vec3(60, 0, 40));  // nearest route 0, then 1, then 2
  s.step();
  ASSERT_EQ(s.traffic.fleet.size(), 6u);
  EXPECT_EQ(s.made, (std::vector<int>{5, 6, 7, 8, 9, 10}));
  // A taxi, a box truck, a sedan, a courier bike, a minibus and a sedan.
  std::vector<int> kinds;
  for (const engine::Node* car : s.traffic.fleet) kinds.push_back(actor_keys::service(*car));
  EXPECT_EQ(kinds, (std::vector<int>{1, 3, 0, 4, 2, 0}));
  for (const engine::Node* car : s.traffic.fleet) EXPECT_EQ(actor_keys::nodes(*car, actor_keys::BLINKERS).size(), 2u);
  // Away east (all three dropped, two taken with cars 0..3), then back nearest to the third route:
  // it takes cars 0 and 1, and cars 4 and 5, whose stale key names it, are still free for the next.
  for (int round = 0; round < 3; ++round) {
    s.at(vec3(2060, 0, 160));
    s.step();
    EXPECT_EQ(s.traffic.rides.size(), 2u);
    s.at(vec3(60, 0, 125));
    s.step();
    EXPECT_EQ(s.traffic.rides.size(), 3u);
    EXPECT_EQ(s.traffic.fleet.size(), 6u) << round;
    EXPECT_EQ(s.made.size(), 6u) << round;
  }
  // No two runs share a car.
  std::vector<const engine::Node*> used;
  for (const auto& [key, run] : s.traffic.rides) used.insert(used.end(), run.cars.begin(), run.cars.end());
  std::sort(used.begin(), used.end());
  EXPECT_EQ(std::adjacent_find(used.begin(), used.end()), used.end());
}

TEST(CommutePool, LiveMapMarkersGetNoLampsAndDroppedKnockedCarsArePutBack) {
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 150.0f, 1, 0);
  Streets map(drives, true);
  map.at(vec3(50, 0, -5));
  map.step();
  ASSERT_EQ(map.traffic.fleet.size(), 2u);
  EXPECT_TRUE(actor_keys::nodes(*map.traffic.fleet[0], actor_keys::BLINKERS).empty());

  Streets s(drives);
  s.at(vec3(50, 0, -5));
  for (int i = 0; i < 10; ++i) s.step();
  engine::Node* car = s.run(0).cars[0];
  ASSERT_NE(car, nullptr);
  const vec3 placed = car->transform.origin;
  road_incidents::halt(*car, placed + vec3(1, 0, 0), vec3(0, 0, 1), 8.0f);
  ASSERT_NE(road_incidents::record(*car), nullptr);
  s.at(vec3(2000, 0, 0));
  s.step();
  EXPECT_TRUE(s.traffic.rides.empty());
  EXPECT_EQ(road_incidents::record(*car), nullptr);
  EXPECT_FALSE(car->visible);
  EXPECT_NEAR(glm::distance(car->transform.origin, placed), 0.0f, 0.01f);
}

// ---- lane points ------------------------------------------------------------------------------

commute::Run straight_run(float length, float route_class, float bay) {
  commute::Run run;
  for (int i = 0; i <= static_cast<int>(length / 10.0f); ++i) run.curve.add_point(vec3(10.0f * static_cast<float>(i), 0, 0));
  run.length = run.curve.length();
  run.width = route_class > 2.5f ? commute::WIDE_LANE : commute::NARROW_LANE;
  run.span = 2.0f * (run.length + PI * run.width);
  run.bay = std::max(0.0f, bay);
  run.turn = bay < 0.0f;
  return run;
}

TEST(CommuteLane, OffsetsOnTheLegsTheUTurnsAndAtTheCurb) {
  // The route runs along +x: its right is +z.
  struct Case {
    const char* what;
    float route_class, bay;
    int id;
    float offset;  // on the loop
    vec3 expected;
  };
  const float L = 200.0f, wn = commute::NARROW_LANE, ww = commute::WIDE_LANE;
  const std::vector<Case> cases{
      {"narrow, out leg", 1, 0, 0, 100.0f, {100, 0, wn}},
      {"narrow, car 1 the same lane", 1, 0, 1, 100.0f, {100, 0, wn}},
      {"narrow, back leg", 1, 0, 0, L + PI * wn + 100.0f, {100, 0, -wn}},
      {"narrow, far U-turn halfway", 1, 0, 0, L + 0.5f * PI * wn, {L + wn, 0, 0}},
      {"narrow, near U-turn halfway", 1, 0, 0, 2.0f * L + 1.5f * PI * wn, {-wn, 0, 0}},
      {"wide, car 0 inner lane", 3, 0, 0, 100.0f, {100, 0, 2.12f}},
      {"wide, car 1 outer lane", 3, 0, 1, 100.0f, {100, 0, 6.12f}},
      {"wide, back leg outer lane", 3, 0, 1, L + PI * ww + 100.0f, {100, 0, -6.12f}},
      {"wide, at the end back to w", 3, 0, 1, L, {L, 0, ww}},
      {"wide turn route, car 1 one lane", 3, -1, 1, 100.0f, {100, 0, ww}},
      {"narrow curb stop", 1, 80, 0, 80.0f, {80, 0, wn + 4.25f}},
      {"wide curb stop", 3, 80, 0, 80.0f, {80, 0, 2.12f + 4.25f}},
      {"curb stop 27 m on: back in lane", 1, 80, 0, 107.0f, {107, 0, wn}},
      {"curb stop, car 1 keeps its lane", 1, 80, 1, 80.0f, {80, 0, wn}},
      {"offset past the span wraps", 1, 0, 0, 2.0f * (L + PI * wn) + 100.0f, {100, 0, wn}},
      {"negative offset wraps", 1, 0, 0, 100.0f - 2.0f * (L + PI * wn), {100, 0, wn}},
  };
  for (const Case& c : cases) {
    const commute::Run run = straight_run(L, c.route_class, c.bay);
    const vec3 p = commute::lane(run, c.offset, c.id);
    EXPECT_NEAR(p.x, c.expected.x, 0.02f) << c.what;
    EXPECT_NEAR(p.z, c.expected.z, 0.02f) << c.what;
  }
  // Car 1 coming into the inner lane as its shift grows.
  commute::Run run = straight_run(L, 3, 0);
  run.offsets[1] = 100.0f;
  run.shift = 0.5f;
  EXPECT_NEAR(commute::lane(run, 100.0f, 1).z, 2.12f + 4.0f * 0.5f, 0.02f);
  run.shift = 1.0f;
  EXPECT_NEAR(commute::lane(run, 100.0f, 1).z, 2.12f, 0.02f);
}

// ---- the curb stop and the merge box ----------------------------------------------------------

TEST(CommuteCurb, StandsFourAndAHalfSecondsWaitsForTheMergeBoxThenLeaves) {
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 300.0f, 1, 100.0f);
  Streets s(drives);
  s.at(vec3(0, 0, -60));  // car 0 starts 58 m along, short of the stop
  s.step(0.0);
  ASSERT_FALSE(s.run(0).departed);
  double t = 0.0, arrived = -1.0;
  bool right_lamp = false;
  const engine::Node* car = s.run(0).cars[0];
  ASSERT_NE(car, nullptr);
  const std::vector<engine::Node*> lamps = actor_keys::nodes(*car, actor_keys::BLINKERS);
  ASSERT_EQ(lamps.size(), 2u);
  while (t < 30.0 && !s.run(0).departed) {
    s.step();
    t += 1.0 / 60.0;
    if (arrived < 0.0 && s.run(0).parked > 0.0f) arrived = t;
    // Someone in the merge box once it has stood long enough.
    if (s.run(0).parked >= 4.0f && s.run(0).parked < 6.0f) s.vehicle.transform.origin = car->transform.origin + vec3(-10, 0, -3);
    if (s.run(0).parked >= 6.0f) s.vehicle.transform.origin = vec3(5000.0f);
    right_lamp = right_lamp || lamps[0]->visible;
    if (!s.run(0).departed) {
      EXPECT_FALSE(lamps[1]->visible);
    }
  }
  ASSERT_GT(arrived, 0.0);
  EXPECT_TRUE(s.run(0).departed);
  EXPECT_GE(s.run(0).parked, 6.0f);  // held by the vehicle in the box past 4.5 s
  EXPECT_NEAR(car->transform.origin.z, commute::NARROW_LANE + 4.25f, 0.05f);
  EXPECT_TRUE(right_lamp);
  // Leaving: the left lamp within 32 m of the stop.
  bool left_lamp = false;
  for (int i = 0; i < 120; ++i) {
    s.step();
    left_lamp = left_lamp || lamps[1]->visible;
    EXPECT_FALSE(lamps[0]->visible);
  }
  EXPECT_TRUE(left_lamp);
  EXPECT_GT(s.run(0).offsets[0], 100.5f);
}

TEST(CommuteCurb, ACarStartingBeyondItsStopStopsOnlyAfterALoop) {
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 100.0f, 1, 35.0f);
  Streets s(drives);
  s.at(vec3(0, 0, -5));  // car 0 starts at 58 m, past the stop at 35 m
  s.step(0.0);
  ASSERT_TRUE(s.run(0).departed);
  bool stood = false;
  float last = s.run(0).offsets[0];
  bool looped = false;
  for (int i = 0; i < 60 * 120 && !stood; ++i) {
    s.step();
    const float now = s.run(0).offsets[0];
    looped = looped || now < last;
    last = now;
    if (s.run(0).parked > 0.0f) {
      stood = true;
      EXPECT_TRUE(looped);
      EXPECT_NEAR(now, 35.0f, 0.05f);
    }
  }
  EXPECT_TRUE(stood);
}

TEST(CommuteCurb, TheMergeBox) {
  struct Case {
    vec3 d;  // from the car: along (heading +x), up, to the right (+z)
    bool safe;
  };
  const std::vector<Case> cases{
      {{0, 0, 0}, false},      {{-22.9f, 0, 0}, false}, {{-23.1f, 0, 0}, true},  {{11.9f, 0, 0}, false},
      {{12.1f, 0, 0}, true},   {{0, 0, -5.2f}, false},  {{0, 0, -5.4f}, true},   {{0, 0, 1.7f}, false},
      {{0, 0, 1.9f}, true},    {{0, 2.4f, 0}, false},   {{0, 2.5f, 0}, true},    {{0, -2.5f, 0}, true},
  };
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 200.0f, 1, 0);
  for (const Case& c : cases) {
    for (int who = 0; who < 3; ++who) {  // the subject, the player's vehicle, another side-street car
      Streets s(drives);
      engine::Node me, other;
      s.traffic.fleet = {&me, &other};
      other.transform.origin = vec3(1000.0f);
      s.subject.transform.origin = vec3(1000.0f);
      const vec3 here(50, 0, 0);
      engine::Node& body = who == 0 ? s.subject : (who == 1 ? s.vehicle : other);
      body.transform.origin = here + c.d;
      EXPECT_EQ(s.traffic.safe_merge(&me, here, vec3(1, 0, 0), &s.subject), c.safe)
          << "who " << who << " at " << c.d.x << "," << c.d.y << "," << c.d.z;
      // Neither is a hidden one, nor its own partner, which follows it and waits for it.
      if (who == 2 && !c.safe) {
        commute::Run run;
        run.cars = {&me, &other};
        s.traffic.rides[0] = run;
        EXPECT_TRUE(s.traffic.safe_merge(&me, here, vec3(1, 0, 0), &s.subject));
        s.traffic.rides.clear();
        other.visible = false;
        EXPECT_TRUE(s.traffic.safe_merge(&me, here, vec3(1, 0, 0), &s.subject));
      }
    }
  }
}

// ---- overtaking -------------------------------------------------------------------------------

// The run of the only route, car 1 at `along` on the out leg, both cars hidden so that only the
// test's bodies count.
commute::Run& lone_run(Streets& s, float along) {
  s.at(vec3(0, 0, -5));
  s.step(0.0);
  commute::Run& run = s.traffic.rides.begin()->second;
  for (engine::Node* car : run.cars) car->visible = false;
  run.offsets[1] = along;
  return run;
}

TEST(CommuteOvertake, StartsOnlyWithSomethingAheadAFreeInnerLaneAndRoomOnAStraightLeg) {
  struct Case {
    const char* what;
    float along;       // car 1's offset on the out leg
    vec3 obstacle;     // from car 1 (along, up, right); far away for none
    vec3 inner;        // a body near the inner lane; far for none
    float shift;
    bool passes;
  };
  const vec3 none(0, 0, 900);
  const std::vector<Case> cases{
      {"obstacle 30 m ahead", 100, {30, 0, 0}, none, 0, true},
      {"nothing ahead", 100, none, none, 0, false},
      {"obstacle 17 m ahead: too close to start", 100, {17, 0, 0}, none, 0, false},
      {"obstacle beside the lane", 100, {30, 0, 2.1f}, none, 0, false},
      {"within 23 m of the leg start", 22, {30, 0, 0}, none, 0, false},
      {"within 103 m of the leg end", 300 - 102, {30, 0, 0}, none, 0, false},
      {"inner lane taken behind", 100, {30, 0, 0}, {-20, 0, -4}, 0, false},
      {"inner lane taken ahead", 100, {30, 0, 0}, {39, 0, -4}, 0, false},
      {"inner lane body too high", 100, {30, 0, 0}, {0, 2.4f, -4}, 0, true},
      {"still coming back", 100, {30, 0, 0}, none, 0.2f, false},
  };
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 300.0f, 3, 0);
  for (const Case& c : cases) {
    Streets s(drives);
    commute::Run& run = lone_run(s, c.along);
    run.shift = c.shift;
    const vec3 here = commute::lane(run, c.along, 1);
    s.subject.transform.origin = here + c.obstacle;
    s.vehicle.transform.origin = here + c.inner;
    s.traffic.choose_lane(run, here, vec3(1, 0, 0), &s.subject);
    EXPECT_EQ(run.passing, c.passes) << c.what;
  }
}

TEST(CommuteOvertake, GoesBackAfterMovingOverAndThreeSecondsWithItsLaneFree) {
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 300.0f, 3, 0);
  Streets s(drives);
  commute::Run& run = lone_run(s, 100.0f);
  run.passing = true;
  run.shift = 1.0f;
  run.merge_after = s.traffic.elapsed + 3.3;
  const vec3 here = commute::lane(run, 100.0f, 1);
  s.subject.transform.origin = vec3(1000.0f);
  s.traffic.choose_lane(run, here, vec3(1, 0, 0), &s.subject);
  EXPECT_TRUE(run.passing);  // too soon
  s.traffic.elapsed += 3.3;
  s.subject.transform.origin = here + vec3(0, 0, 4);  // its own lane taken
  s.traffic.choose_lane(run, here, vec3(1, 0, 0), &s.subject);
  EXPECT_TRUE(run.passing);
  s.subject.transform.origin = vec3(1000.0f);
  s.traffic.choose_lane(run, here, vec3(1, 0, 0), &s.subject);
  EXPECT_FALSE(run.passing);
  EXPECT_NEAR(run.merge_after, s.traffic.elapsed + 3.3, 1e-9);
}

TEST(CommuteOvertake, NotOnABendSharperThanSixDegreesOverFortyOneMetres) {
  // A wide route that bends left by 10 degrees every 10 m after 110 m.
  std::vector<vec3> drives{{0, 3, 0}};
  vec3 p(0.0f), d(1, 0, 0);
  for (int i = 0; i < 40; ++i) {
    drives.push_back(p);
    if (i >= 11) {
      const float a = 10.0f * PI / 180.0f;
      d = vec3(d.x * std::cos(a) + d.z * std::sin(a), 0, -d.x * std::sin(a) + d.z * std::cos(a));
    }
    p += d * 10.0f;
  }
  drives[0].x = static_cast<float>(drives.size() - 1);
  Streets s(drives);
  commute::Run& run = lone_run(s, 100.0f);
  const vec3 here = commute::lane(run, 100.0f, 1);
  s.subject.transform.origin = here + vec3(30, 0, 0);
  s.traffic.choose_lane(run, here, vec3(1, 0, 0), &s.subject);
  EXPECT_FALSE(run.passing);
}

// ---- whole runs -------------------------------------------------------------------------------

// Car 1 closes up on car 0 over the loops and at last queues behind it at the curb stop; car 0
// must still merge out.
TEST(CommuteRun, PartnersNeverMeetAndEveryCarKeepsGoingForTenMinutes) {
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 180.0f, 1, 60.0f);   // narrow, curb stop
  add_route(drives, vec3(0, 0, 60), vec3(1, 0, 0), 260.0f, 3, 90.0f);  // wide, curb stop
  add_route(drives, vec3(0, 0, -60), vec3(1, 0, 0), 140.0f, 3, -1.0f);  // wide turn route
  Streets s(drives);
  s.at(vec3(40, 0, 20));
  s.step(0.0);
  ASSERT_EQ(s.traffic.rides.size(), 3u);
  std::map<const engine::Node*, float> travelled;
  std::map<int, int> departures;
  std::map<int, bool> was_departed;
  for (int i = 0; i < 60 * 600; ++i) {
    std::map<const engine::Node*, float> before;
    for (const auto& [key, run] : s.traffic.rides) {
      for (int id = 0; id < 2; ++id) before[run.cars[static_cast<size_t>(id)]] = run.offsets[static_cast<size_t>(id)];
    }
    s.step();
    for (const auto& [key, run] : s.traffic.rides) {
      for (int id = 0; id < 2; ++id) {
        float moved = run.offsets[static_cast<size_t>(id)] - before[run.cars[static_cast<size_t>(id)]];
        if (moved < 0.0f) moved += run.span;
        travelled[run.cars[static_cast<size_t>(id)]] += moved;
      }
      // Car 1 never comes within 6.4 m of car 0 along the loop, nor car 0 of car 1.
      float gap = std::fmod(run.offsets[0] - run.offsets[1] + run.span, run.span);
      ASSERT_GE(gap, 6.3f) << "route " << key << " at step " << i;
      ASSERT_GE(run.span - gap, 6.3f) << "route " << key << " at step " << i;
      if (run.departed && !was_departed[key] && run.bay > 0.0f) ++departures[key];
      was_departed[key] = run.departed;
      for (const engine::Node* car : run.cars) ASSERT_TRUE(engine::finite(car->transform.origin));
    }
  }
  for (const auto& [car, m] : travelled) EXPECT_GT(m, 2000.0f);
  EXPECT_GE(departures[0], 5);   // the narrow route's curb stop
  EXPECT_GE(departures[20], 3);  // the wide one's
}

// ---- bad input --------------------------------------------------------------------------------

TEST(CommuteFaults, ShortRoutesGetNoCars) {
  for (const float length : {0.0f, 8.0f, 19.0f, 19.9f}) {
    std::vector<vec3> drives;
    add_route(drives, vec3(0.0f), vec3(1, 0, 0), length, 3, 5.0f);
    Streets s(drives);
    s.at(vec3(5, 0, -3));
    s.step();
    EXPECT_TRUE(s.traffic.rides.empty()) << length;
    EXPECT_TRUE(s.traffic.fleet.empty()) << length;
  }
  std::vector<vec3> drives;
  add_route(drives, vec3(0.0f), vec3(1, 0, 0), 20.0f, 3, 5.0f);
  Streets s(drives);
  s.at(vec3(5, 0, -3));
  for (int i = 0; i < 600; ++i) s.step();
  ASSERT_EQ(s.traffic.rides.size(), 1u);
  for (const engine::Node* car : s.traffic.rides.begin()->second.cars) EXPECT_TRUE(engine::finite(car->transform.origin));
}

TEST(CommuteFaults, HeightsAndPointsThatAreNotNumbers) {
  std::vector<vec3> drives;
  add_route(drives, vec3(0, 5, 0), vec3(1, 0, 0), 200.0f, 1, 0);
  // A route whose points are not numbers, and a header that miscounts: neither takes cars.
  drives.emplace_back(3, 1, 0);
  drives.emplace_back(NaN, 0, 10);
  drives.emplace_back(NaN, 0, 20);
  drives.emplace_back(NaN, 0, 30);
  drives.emplace_back(NaN, 1, 0);
  Streets s(drives);
  s.ground = NaN;
  s.at(vec3(50, 5, -5));
  for (int i = 0; i < 120; ++i) s.step();
  EXPECT_EQ(s.traffic.rides.size(), 1u);
  for (const engine::Node* car : s.traffic.fleet) {
    EXPECT_TRUE(engine::finite(car->transform.origin));
    EXPECT_NEAR(car->transform.origin.y, 5.022f, 0.01f);
  }
  // A ground far below is ignored; one within 2.1 m is taken, eased in.
  s.ground = -100.0f;
  for (int i = 0; i < 60; ++i) s.step();
  for (const engine::Node* car : s.traffic.fleet) EXPECT_NEAR(car->transform.origin.y, 5.022f, 0.01f);
  s.ground = 6.0f;
  for (int i = 0; i < 240; ++i) s.step();
  for (const engine::Node* car : s.traffic.fleet) EXPECT_NEAR(car->transform.origin.y, 6.022f, 0.01f);
  // A focus that is not a number changes nothing; nor do a NaN step and a NaN grip.
  s.at(vec3(NaN));
  const vec3 anchor = s.traffic.anchor;
  s.step();
  s.traffic.step(&s.subject, std::nan(""), NaN);
  EXPECT_EQ(s.traffic.anchor, anchor);
  for (const engine::Node* car : s.traffic.fleet) EXPECT_TRUE(engine::finite(car->transform.origin));
}

TEST(CommuteFaults, NoRoutesNoCars) {
  Streets s({});
  s.at(vec3(0.0f));
  s.step();
  EXPECT_TRUE(s.traffic.rides.empty());
  EXPECT_TRUE(s.traffic.fleet.empty());
}

// ---- turn lamps -------------------------------------------------------------------------------

TEST(CommuteLamps, PlacedByKindHiddenAndShared) {
  struct Case {
    int service;
    bool coach;
    vec3 left;
  };
  const std::vector<Case> cases{
      {0, false, {0.812f, 0.718f, -2.332f}}, {1, false, {0.812f, 0.718f, -2.332f}},
      {2, false, {0.812f, 0.718f, -2.62f}},  {3, false, {0.812f, 0.718f, -2.62f}},
      {4, false, {0.15f, 0.85f, -0.822f}},   {2, true, {0.86f, 1.083f, -4.077f}},
  };
  commute traffic;
  traffic.setup(std::vector<vec3>{});
  for (const Case& c : cases) {
    engine::Node car;
    car.set_meta(actor_keys::SERVICE, static_cast<int64_t>(c.service));
    if (c.coach) car.set_meta(actor_keys::COACH, true);
    traffic.signal_pair(car);
    traffic.signal_pair(car);  // a second call adds nothing
    const std::vector<engine::Node*> lamps = actor_keys::nodes(car, actor_keys::BLINKERS);
    ASSERT_EQ(lamps.size(), 2u);
    EXPECT_EQ(car.child_count(), 2u);
    for (int i = 0; i < 2; ++i) {
      const auto* lamp = dynamic_cast<const engine::MeshInstance*>(lamps[static_cast<size_t>(i)]);
      ASSERT_NE(lamp, nullptr);
      const float side = i == 0 ? -1.0f : 1.0f;
      EXPECT_NEAR(lamp->transform.origin.x, side * c.left.x, 1e-5f);
      EXPECT_NEAR(lamp->transform.origin.y, c.left.y, 1e-5f);
      EXPECT_NEAR(lamp->transform.origin.z, c.left.z, 1e-5f);
      EXPECT_FALSE(lamp->visible);
      EXPECT_EQ(lamp->cast_shadow, engine::ShadowCasting::off);
      EXPECT_FLOAT_EQ(lamp->visibility_range_end, 145.0f);
      EXPECT_EQ(lamp->material_override, traffic.indicator);
      EXPECT_EQ(lamp->mesh, traffic.marker);
    }
  }
}

}  // namespace
}  // namespace city
