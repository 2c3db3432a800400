// The main-road ring on a synthetic straight path: the ring's shape, the following law, the light
// table, stopping at the line, the amber rule, keeping the junction clear, the swerve round the
// parked player's car at the band's edges, a zero step, and the lenses and chess squares it builds.
#include "vehicles/boulevard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/physics/character_body.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"
#include "characters/walker.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/standard_material.h"
#include "vehicles/actor_keys.h"
#include "vehicles/headway.h"
#include "vehicles/road_incidents.h"

namespace city {
namespace {

using engine::vec3;
using engine::vec4;

constexpr float PI = 3.14159265f;
constexpr float INBOUND = 1900.0f;

// A straight path along +x at height 5, one point every 10 m; the return lane lies at z = +4.
engine::Curve3D straight_path() {
  engine::Curve3D path(boulevard::SPACING);
  for (int k = 0; k <= 190; ++k) path.add_point(vec3(10.0f * static_cast<float>(k), 5.0f, 0.0f));
  return path;
}

struct Ring {
  engine::PhysicsWorld physics;
  boulevard ring;
  engine::Node scene;
  std::vector<std::unique_ptr<engine::Node>> owned;
  std::vector<engine::Node*> cars;
  engine::CharacterBody player{physics, "player"};
  std::vector<walker*> nobody;
  std::vector<engine::Node*> no_fleet;
  std::vector<vec3> junctions;  // spot, axis pairs
  std::vector<float> signals;
  std::vector<vec3> gardens;
  std::vector<std::shared_ptr<engine::StandardMaterial>> lamps;
  vec3 camera{0.0f};

  explicit Ring(std::vector<float> spots = {}) {
    for (float o : spots) {
      junctions.push_back(vec3(o, 5.0f, 0.0f));
      junctions.push_back(vec3(0.0f, 0.0f, 1.0f));
    }
    ring.world.vehicle = &player;
    ring.world.pedestrians = &nobody;
    ring.world.fleet = &no_fleet;
    ring.world.physics = &physics;
    player.visible = false;  // out of the way unless a case parks it
  }
  void lay_out(const engine::ShaderMaterialRef& road = nullptr) {
    ring.lay_out(straight_path(), Records<JunctionPair>(std::span<const vec3>(junctions)),
                 Records<SignalLamp>(std::span<const float>(signals)), gardens, road);
  }
  // Adds vehicle i of 9; `bus` marks it as the coach.
  engine::Node* add(int i, bool bus = false) {
    auto car = std::make_unique<engine::Node>("car");
    if (bus) car->set_meta(actor_keys::COACH, true);
    lamps.push_back(std::make_shared<engine::StandardMaterial>());
    car->set_meta(actor_keys::BRAKE_LIGHTS, std::static_pointer_cast<engine::Material>(lamps.back()));
    ring.add_car(car.get(), i, boulevard::COUNT);
    cars.push_back(car.get());
    owned.push_back(std::move(car));
    return cars.back();
  }
  // Puts vehicle i at `offset` moving at `speed`.
  void place(size_t i, float offset, float speed) {
    ring.offsets[i] = offset;
    ring.speeds[i] = speed;
  }
  void step(double clock, double dt = 1.0 / 60.0, float grip = 1.0f) {
    ring.update(clock, dt, cars, &player, camera, grip);
  }
  // Runs from `clock` for `seconds` at 60 steps a second; returns the clock reached.
  double run(double clock, double seconds) {
    const int n = static_cast<int>(std::lround(seconds * 60.0));
    for (int k = 0; k < n; ++k) step(clock + k / 60.0);
    return clock + n / 60.0;
  }
};

// ---- the ring's shape -------------------------------------------------------------------------

TEST(BoulevardRing, ClosesThePathWithTwoUTurnsAndAReturnLane) {
  Ring r;
  r.lay_out();
  const boulevard& b = r.ring;
  EXPECT_FLOAT_EQ(b.inbound, INBOUND);
  // Two lanes of the path's length and two 16-sided half circles of radius 2 m.
  const float turn = 16.0f * 2.0f * 2.0f * std::sin(PI / 32.0f);
  EXPECT_NEAR(b.length(), 2.0f * INBOUND + 2.0f * turn, 0.05f);
  const std::vector<vec3>& control = b.route.points();
  EXPECT_EQ(control.front(), control.back());
  // The first half is the path itself; the far U-turn bulges 2 m past its end.
  EXPECT_NEAR(b.at(500.0f).x, 500.0f, 1e-3f);
  EXPECT_NEAR(b.at(500.0f).z, 0.0f, 1e-3f);
  float far_x = 0.0f;
  for (const vec3& p : control) far_x = std::max(far_x, p.x);
  EXPECT_NEAR(far_x, INBOUND + 2.0f, 1e-3f);
  // The return lane runs back 4 m to the path's right (+z for a path along +x).
  const vec3 back = b.at(INBOUND + turn + 300.0f);
  EXPECT_NEAR(back.x, INBOUND - 300.0f, 0.05f);
  EXPECT_NEAR(back.z, 4.0f, 1e-3f);
  EXPECT_NEAR(back.y, 5.0f, 1e-3f);
  // Offsets wrap: one full length on is the same point.
  EXPECT_LT(glm::length(b.at(10.0f) - b.at(10.0f + b.length())), 1e-2f);
  EXPECT_LT(glm::length(b.at(-10.0f) - b.at(b.length() - 10.0f)), 1e-2f);
}

TEST(BoulevardRing, CircuitOfFewerThanTwoPointsIsEmpty) {
  EXPECT_TRUE(boulevard::circuit({}).empty());
  const vec3 one(1.0f);
  EXPECT_TRUE(boulevard::circuit(std::span<const vec3>(&one, 1)).empty());
}

TEST(BoulevardRing, StopLinesStand16AndAHalfMetresBeforeTheSpotOnBothHalves) {
  Ring r({600.0f, 1000.0f});
  auto road = std::make_shared<engine::ShaderMaterial>("road");
  r.lay_out(road);
  const boulevard& b = r.ring;
  ASSERT_EQ(b.stops.size(), 2u);
  ASSERT_EQ(b.outbound.size(), 2u);
  EXPECT_NEAR(b.stops[0], 616.5f, 0.01f);
  EXPECT_NEAR(b.stops[1], 1016.5f, 0.01f);
  // On the return lane the line lies on the spot's side of travel: 16.5 m west of it there.
  for (size_t k = 0; k < 2; ++k) {
    const vec3 line = b.at(b.outbound[k]);
    EXPECT_NEAR(line.x, (k == 0 ? 600.0f : 1000.0f) - 16.5f, 0.5f);
    EXPECT_NEAR(line.z, 4.0f, 1e-3f);
  }
  const auto* entries = road->param_as<std::vector<vec4>>("junctions");
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1], vec4(1000.0f, 0.0f, 0.0f, 1.0f));
}

TEST(BoulevardRing, ReturnLaneLinesFollowTheirJunctionsRoundABend) {
  // 500 m east, a left bend of 50 m radius, then 500 m north: the return lane runs on the outside
  // of the bend, 2 pi m longer than the path there.
  engine::Curve3D path(boulevard::SPACING);
  for (int k = 0; k <= 50; ++k) path.add_point(vec3(10.0f * static_cast<float>(k), 0.0f, 0.0f));
  for (int k = 1; k <= 30; ++k) {
    const float a = 0.5f * PI * static_cast<float>(k) / 30.0f;
    path.add_point(vec3(500.0f + 50.0f * std::sin(a), 0.0f, -50.0f * (1.0f - std::cos(a))));
  }
  for (int k = 1; k <= 50; ++k) path.add_point(vec3(550.0f, 0.0f, -50.0f - 10.0f * static_cast<float>(k)));
  const vec3 spot(550.0f, 0.0f, -300.0f);
  const std::vector<vec3> junction{spot, vec3(1.0f, 0.0f, 0.0f)};
  boulevard b;
  b.lay_out(path, Records<JunctionPair>(std::span<const vec3>(junction)), {}, {}, nullptr);
  ASSERT_EQ(b.outbound.size(), 1u);
  // On the return lane (northbound here, 4 m east of the path) the line stands 16.5 m short of the
  // point abeam of the spot.
  const vec3 line = b.at(b.outbound[0]);
  EXPECT_NEAR(line.x, 554.0f, 0.05f);
  EXPECT_NEAR(line.z, -300.0f + 16.5f, 0.3f);
  // Counting the return lane as long as the path would have put it a bend's difference away.
  const float even = b.length() + 16.5f - 2.0f * PI - path.closest_offset(spot);
  EXPECT_GT(glm::length(b.at(even) - line), 5.0f);
}

// ---- the following law ------------------------------------------------------------------------

TEST(Headway, SpeedStopsInTimeBehindTheLeader) {
  struct Case {
    float gap, leader, decel, grip;
  };
  for (const Case& c : {Case{40.0f, 0.0f, 5.2f, 1.0f}, Case{40.0f, 10.0f, 5.2f, 1.0f}, Case{12.0f, 3.0f, 3.4f, 0.0f},
                        Case{80.0f, 13.0f, 5.2f, 0.5f}, Case{7.0f, 0.0f, 3.016f, 0.58f}}) {
    const float v = headway::speed(c.gap, c.leader, c.decel, c.grip);
    const float t = 1.69f + (1.08f - 1.69f) * c.grip;  // the reaction time, full at gaps over 6 m
    EXPECT_NEAR(v * t + v * v / (2.0f * c.decel), c.gap + c.leader * c.leader / (2.0f * c.decel), 1e-3f)
        << c.gap << " " << c.leader;
  }
  // Close up the reaction time fades out: at 0.15 m only the braking distance counts.
  EXPECT_NEAR(headway::speed(0.15f, 0.0f, 5.2f, 1.0f), std::sqrt(2.0f * 5.2f * 0.15f), 1e-5f);
  EXPECT_EQ(headway::speed(0.03f, 10.0f, 5.2f, 1.0f), 0.0f);
  EXPECT_EQ(headway::speed(-1.0f, 10.0f, 5.2f, 1.0f), 0.0f);
  // A leader backing up counts as standing.
  EXPECT_EQ(headway::speed(20.0f, -3.0f, 5.2f, 1.0f), headway::speed(20.0f, 0.0f, 5.2f, 1.0f));
  // Less grip, more time to react, less speed.
  EXPECT_LT(headway::speed(30.0f, 0.0f, 5.2f, 0.0f), headway::speed(30.0f, 0.0f, 5.2f, 1.0f));
}

TEST(Headway, ProjectedReadsOnlyCharacterBodies) {
  engine::PhysicsWorld physics;
  engine::CharacterBody body(physics, "body");
  body.velocity = vec3(3.0f, 9.0f, -4.0f);
  EXPECT_FLOAT_EQ(headway::projected(&body, vec3(1.0f, 0.0f, 0.0f)), 3.0f);
  EXPECT_FLOAT_EQ(headway::projected(&body, vec3(0.0f, 0.0f, 1.0f)), -4.0f);
  engine::Node plain;
  EXPECT_EQ(headway::projected(&plain, vec3(1.0f, 0.0f, 0.0f)), 0.0f);
  EXPECT_EQ(headway::projected(nullptr, vec3(1.0f, 0.0f, 0.0f)), 0.0f);
}

// ---- lights -----------------------------------------------------------------------------------

TEST(BoulevardLights, CycleTableAndJunctionLead) {
  struct Case {
    float p;
    int main, cross;
  };
  for (const Case& c : {Case{0.0f, 2, 0}, Case{12.99f, 2, 0}, Case{13.0f, 1, 0}, Case{14.99f, 1, 0}, Case{15.0f, 0, 0},
                        Case{15.99f, 0, 0}, Case{16.0f, 0, 2}, Case{22.99f, 0, 2}, Case{23.0f, 0, 1}, Case{24.99f, 0, 1},
                        Case{25.0f, 0, 0}, Case{25.99f, 0, 0}}) {
    const boulevard::lights l = boulevard::shown(c.p);
    EXPECT_EQ(l.main, c.main) << c.p;
    EXPECT_EQ(l.cross, c.cross) << c.p;
  }
  EXPECT_NEAR(boulevard::phase(0.0, 1), 9.0f, 1e-5f);
  EXPECT_NEAR(boulevard::phase(20.0, 1), 3.0f, 1e-5f);
  EXPECT_NEAR(boulevard::phase(20.0, 3), 21.0f, 1e-5f);
  EXPECT_NEAR(boulevard::phase(-1.0, 0), 25.0f, 1e-5f);
  for (double clock : {0.0, 7.3, 1e6 + 0.5}) {
    for (int k = 0; k < 6; ++k) {
      const float p = boulevard::phase(clock, k);
      EXPECT_GE(p, 0.0f);
      EXPECT_LT(p, boulevard::PERIOD);
    }
  }
  // Every step writes one entry per junction to the lenses' material.
  Ring r({600.0f, 1000.0f, 1400.0f});
  r.lay_out();
  r.step(14.0);
  const auto* state = r.ring.signal_material->param_as<std::vector<vec4>>("state");
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(state->size(), 3u);
  EXPECT_EQ((*state)[0], vec4(1.0f, 0.0f, 0.0f, 0.0f));  // phase 14: amber
  EXPECT_EQ((*state)[1], vec4(0.0f, 1.0f, 0.0f, 0.0f));  // phase 23: red, the cross street amber
  EXPECT_EQ((*state)[2], vec4(2.0f, 0.0f, 0.0f, 0.0f));  // phase 6: green
}

TEST(BoulevardLights, EmptyListsGiveNoLinesNoStateAndNoLenses) {
  Ring r;
  r.signals = {1.0f, 2.0f, 3.0f};  // less than one record
  r.lay_out();
  EXPECT_TRUE(r.ring.stops.empty());
  EXPECT_EQ(r.ring.lenses, nullptr);
  r.step(3.0);
  const auto* state = r.ring.signal_material->param_as<std::vector<vec4>>("state");
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->empty());
}

// ---- stopping at the line ---------------------------------------------------------------------

TEST(BoulevardStops, AtRedTheCentreRestsWithinItsExtraOfTheLine) {
  for (const bool bus : {false, true}) {
    Ring r({600.0f});
    r.lay_out();
    r.add(0, bus);
    const float extra = r.ring.extra[0];
    EXPECT_NEAR(extra, bus ? 1.854f : 0.0f, 1e-4f);
    r.place(0, 700.0f, bus ? 10.8f : 10.3f);
    r.run(15.0, 10.9);  // red from phase 15 to 26
    const float x = r.ring.offsets[0] - r.ring.stops[0];
    EXPECT_GE(x, extra - 1e-3f) << bus;
    EXPECT_LE(x, extra + 0.09f + 1e-3f) << bus;
    EXPECT_EQ(r.ring.speeds[0], 0.0f);
    // Green again: it drives off.
    r.run(26.0, 2.0);
    EXPECT_LT(r.ring.offsets[0], r.ring.stops[0] - 1.0f);
  }
}

TEST(BoulevardStops, AtAmberOnlyAVehicleThatCanStopDoes) {
  struct Case {
    float x, v;
    bool stops;
  };
  // v = 10 m/s: braking distance 100 / 10.4 = 9.6 m. (Just beyond it the vehicle keeps its cruise
  // until the line is inside its braking distance, and then goes on too.)
  for (const Case& c : {Case{5.0f, 10.0f, false}, Case{9.5f, 10.0f, false}, Case{20.0f, 10.0f, true},
                        Case{30.0f, 10.0f, true}}) {
    Ring r({600.0f});
    r.lay_out();
    r.add(0);
    r.ring.cruises[0] = 10.0f;
    r.place(0, r.ring.stops[0] + c.x, 10.0f);
    r.run(13.0, 1.9);  // the amber phase
    EXPECT_EQ(r.ring.offsets[0] >= r.ring.stops[0] - 1e-3f, c.stops) << c.x;
  }
}

TEST(BoulevardStops, NoOneCrossesALineWhileTheQueueBeyondIsShort) {
  struct Case {
    float beyond;  // m between the line and the standing vehicle's rear room
    bool moves;
  };
  for (const Case& c : {Case{20.0f, false}, Case{28.0f, false}, Case{40.0f, true}}) {
    Ring r({600.0f});
    r.lay_out();
    r.add(0);
    r.add(1);
    // Vehicle 0 stands past the line; vehicle 1 waits at the line at green.
    r.place(0, r.ring.stops[0] - c.beyond - boulevard::FOLLOW_ROOM, 0.0f);
    r.ring.cruises[0] = 0.0f;
    r.place(1, r.ring.stops[0] + 0.05f, 0.0f);
    r.run(0.0, 2.0);
    EXPECT_EQ(r.ring.offsets[1] < r.ring.stops[0] - 0.5f, c.moves) << c.beyond;
  }
}

TEST(BoulevardStops, VehiclesAheadBeyondSixtyMetresAreIgnored) {
  Ring r;
  r.lay_out();
  r.add(0);
  r.add(1);
  r.ring.cruises[0] = 0.0f;
  r.place(0, 500.0f, 0.0f);
  const float cruise = r.ring.cruises[1];
  r.place(1, 500.0f + boulevard::FOLLOW_ROOM + 61.0f, cruise);
  r.step(0.0);
  EXPECT_EQ(r.ring.speeds[1], cruise);  // nothing seen ahead
  r.place(1, 500.0f + boulevard::FOLLOW_ROOM + 10.0f, cruise);
  r.step(0.0);
  EXPECT_LT(r.ring.speeds[1], cruise - 0.05f);
}

TEST(BoulevardStops, APedestrianInTheWayStopsAVisibleVehicleAtOnce) {
  Ring r;
  r.lay_out();
  r.add(0);
  r.place(0, 500.0f, 10.3f);
  r.camera = vec3(480.0f, 5.0f, 0.0f);
  r.step(0.0);
  ASSERT_TRUE(r.cars[0]->visible);
  EXPECT_FLOAT_EQ(r.lamps[0]->emission_energy, boulevard::BRAKE_OFF);
  // Someone steps out 2.5 m ahead of the car's centre (westbound: toward -x).
  walker person("person");
  person.transform.origin = r.cars[0]->position() + vec3(-2.5f, 0.0f, 0.0f);
  std::vector<walker*> people{&person};
  r.ring.world.pedestrians = &people;
  const float before = r.ring.offsets[0];
  r.step(1.0 / 60.0);
  EXPECT_EQ(r.ring.offsets[0], before);
  EXPECT_EQ(r.ring.speeds[0], 0.0f);
  EXPECT_FLOAT_EQ(r.lamps[0]->emission_energy, boulevard::BRAKE_ON);
  // Gone again: it drives on.
  person.visible = false;
  r.run(1.0, 1.0);
  EXPECT_LT(r.ring.offsets[0], before - 1.0f);
}

TEST(BoulevardStops, AKnockedVehicleStandsAndTheOneBehindQueues) {
  Ring r;
  r.lay_out();
  r.add(0);
  r.add(1);
  r.place(0, 500.0f, 10.3f);
  r.place(1, 540.0f, r.ring.cruises[1]);
  r.step(0.0);
  const float at = r.ring.offsets[0];
  road_incidents::halt(*r.cars[0], r.cars[0]->position(), vec3(-1.0f, 0.0f, 0.0f), 8.0f);
  ASSERT_NE(road_incidents::record(*r.cars[0]), nullptr);
  // The player stands beside it (out of the lane), so it stays knocked.
  r.player.transform.origin = r.cars[0]->position() + vec3(0.0f, 0.0f, 3.0f);
  r.run(0.1, 8.0);
  EXPECT_EQ(r.ring.offsets[0], at);
  EXPECT_EQ(r.ring.speeds[0], 0.0f);
  EXPECT_EQ(r.ring.speeds[1], 0.0f);  // queued behind it
  EXPECT_GT(r.ring.offsets[1], at + boulevard::FOLLOW_ROOM - 0.01f);
}

TEST(BoulevardStops, ZeroTimeStepMovesNothingAndKeepsSpeeds) {
  Ring r({600.0f});
  r.lay_out();
  r.add(0);
  r.add(1);
  r.place(0, 620.0f, 9.0f);
  r.place(1, 1200.0f, 12.0f);
  r.step(20.0, 0.0);  // red
  EXPECT_EQ(r.ring.offsets[0], 620.0f);
  EXPECT_EQ(r.ring.offsets[1], 1200.0f);
  EXPECT_EQ(r.ring.speeds[0], 9.0f);
  EXPECT_EQ(r.ring.speeds[1], 12.0f);
  EXPECT_LT(glm::length(r.cars[0]->position() - r.ring.at(620.0f)), 1e-3f);
}

TEST(BoulevardStops, TheFarUTurnIsTakenAtWalkingPace) {
  Ring r;
  r.lay_out();
  r.add(0);
  r.place(0, INBOUND + 2.0f * PI, std::sqrt(8.0f));  // entering the far U-turn
  for (int k = 0; k < 120 && r.ring.offsets[0] > INBOUND; ++k) {
    r.step(k / 60.0);
    EXPECT_LE(r.ring.speeds[0], std::sqrt(8.0f) + 1e-4f);
  }
  // Back on the path it speeds up again.
  r.run(2.0, 3.0);
  EXPECT_GT(r.ring.speeds[0], 8.0f);
}

// ---- the swerve round the parked player's car -------------------------------------------------

// The player's car parked at ring offset `at`, `aside` m to the right of the line, aligned with it.
void park(Ring& r, float at, float aside) {
  r.player.visible = true;
  r.player.velocity = vec3(0.0f);
  r.player.transform.origin = r.ring.at(at) + vec3(0.0f, 0.0f, aside);
  r.player.transform.basis = engine::mat3(vec3(0.0f, 0.0f, -1.0f), vec3(0.0f, 1.0f, 0.0f), vec3(1.0f, 0.0f, 0.0f));
}

TEST(BoulevardSwerve, OnlyACarParkedOnTheLineInTheBandIsPassed) {
  struct Case {
    float at, aside;
    bool judged;
  };
  for (const Case& c : {Case{1549.0f, 0.0f, false}, Case{1551.0f, 0.0f, true}, Case{1759.0f, 0.0f, true},
                        Case{1761.0f, 0.0f, false}, Case{1650.0f, 1.0f, false}, Case{1650.0f, 0.7f, true}}) {
    Ring r;
    r.lay_out();
    park(r, c.at, c.aside);
    r.run(0.0, 1.9);
    EXPECT_EQ(r.ring.obstruction, 0.0f) << c.at;  // not yet: 2 s of standing first
    r.run(1.9, 0.2);
    EXPECT_EQ(r.ring.obstruction != 0.0f, c.judged) << c.at << " " << c.aside;
    // It lasts until the car moves off.
    r.player.velocity = vec3(1.0f, 0.0f, 0.0f);
    r.step(2.2);
    EXPECT_EQ(r.ring.obstruction, 0.0f);
  }
}

// The player's car parked on the line at `at` for 2.1 s, then vehicle 0 coming on 60 m short of it.
void approach(Ring& r, float at) {
  r.lay_out();
  park(r, at, 0.0f);
  r.run(0.0, 2.1);
  r.add(0);
  r.place(0, at + 60.0f, 10.3f);
}

TEST(BoulevardSwerve, AVehicleMovesOutPassesAndComesBack) {
  Ring r;
  approach(r, 1650.0f);
  ASSERT_NE(r.ring.obstruction, 0.0f);
  float widest = 0.0f;
  bool back = false;
  double clock = 2.1;
  for (int k = 0; k < 60 * 20; ++k) {
    r.step(clock);
    clock += 1.0 / 60.0;
    const float p = r.ring.passing[0];
    const vec3 off = r.cars[0]->position() - r.ring.at(r.ring.offsets[0]);
    widest = std::max(widest, -off.z);  // right of westbound travel is -z
    if (p < 0.0f) back = true;
  }
  EXPECT_NEAR(widest, boulevard::WIDTH, 1e-3f);
  EXPECT_TRUE(back);
  EXPECT_EQ(r.ring.passing[0], 0.0f);
  EXPECT_LT(r.ring.offsets[0], r.ring.obstruction - 50.0f);  // it passed the parked car
}

TEST(BoulevardSwerve, OutsideTheBandTheVehicleQueuesBehindTheCar) {
  Ring r;
  approach(r, 1761.0f);
  ASSERT_EQ(r.ring.obstruction, 0.0f);
  r.run(2.1, 15.0);
  EXPECT_EQ(r.ring.passing[0], 0.0f);
  EXPECT_EQ(r.ring.speeds[0], 0.0f);
  EXPECT_GT(r.ring.offsets[0], 1761.0f + 5.0f);  // stopped short of the car
}

// ---- what set-up builds -----------------------------------------------------------------------

TEST(BoulevardSetup, LensesAndChessSquaresWithTheirBodies) {
  Ring r;
  // Two lens records (and a remainder that is ignored).
  r.signals = {10.0f, 6.0f, 3.0f, 1.0f, 0.0f, 2.0f, 1.0f, 2.0f, 20.0f, 6.0f, 3.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 9.0f};
  r.gardens = {vec3(100.0f, 2.0f, 50.0f)};
  r.lay_out();
  ASSERT_NE(r.ring.lenses, nullptr);
  ASSERT_EQ(r.ring.lenses->instance_count(), 2u);
  EXPECT_EQ(r.ring.lenses->instance_custom_data(0), vec4(2.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(r.ring.lenses->material_override, r.ring.signal_material);
  EXPECT_EQ(r.ring.lenses->cast_shadow, engine::ShadowCasting::off);
  // Lens 0 faces +x: its thin axis along (1, 0, 0).
  const engine::Transform3D t0 = r.ring.lenses->instance_transform(0);
  EXPECT_NEAR(glm::length(t0.basis[2]), 0.11f, 1e-4f);
  EXPECT_NEAR(t0.basis[2].x, 0.11f, 1e-4f);
  EXPECT_EQ(t0.origin, vec3(10.0f, 6.0f, 3.0f));
  // The square's model and its body stand at the site; rays find the table and the fences.
  ASSERT_EQ(r.ring.squares.size(), 2u);
  const auto* model = dynamic_cast<engine::MeshInstance*>(r.ring.squares[0]);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->position(), r.gardens[0]);
  EXPECT_EQ(model->visibility_range_end, boulevard::SQUARE_SIGHT);
  ASSERT_NE(model->mesh, nullptr);
  EXPECT_FALSE(model->mesh->empty());
  const auto* body = dynamic_cast<engine::StaticBody*>(r.ring.squares[1]);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->shape_count(), 7u);
  EXPECT_EQ(body->collision_layer(), 1u);
  struct Probe {
    float x, z, top;  // the expected top above the site, or NaN for no hit
  };
  for (const Probe& p : {Probe{0.0f, 0.0f, 1.08f}, Probe{6.0f, 3.0f, 1.08f}, Probe{4.68f, -4.5f, 1.08f},
                         Probe{3.0f, 0.0f, NAN}}) {
    engine::RayQuery q;
    q.from = r.gardens[0] + vec3(p.x, 5.0f, p.z);
    q.to = r.gardens[0] + vec3(p.x, -1.0f, p.z);
    const engine::RayHit hit = r.physics.intersect_ray(q);
    EXPECT_EQ(hit.hit, !std::isnan(p.top)) << p.x << " " << p.z;
    if (hit.hit) {
      EXPECT_NEAR(hit.point.y - r.gardens[0].y, p.top, 1e-3f);
    }
  }
}

TEST(BoulevardSetup, RegisteringSpreadsTheNineOverThePath) {
  Ring r;
  r.lay_out();
  for (int i = 0; i < 9; ++i) r.add(i, i == 3);
  ASSERT_EQ(r.ring.offsets.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    const size_t k = static_cast<size_t>(i);
    EXPECT_NEAR(r.ring.offsets[k], std::fmod(155.0f + static_cast<float>(i) * INBOUND / 9.0f, INBOUND), 1e-3f);
    EXPECT_NEAR(r.ring.cruises[k], i == 3 ? 10.8f : 10.3f + 1.13f * static_cast<float>(i % 4), 1e-4f);
    EXPECT_EQ(r.ring.speeds[k], r.ring.cruises[k]);
  }
  // Out of order: not registered.
  engine::Node stray;
  r.ring.add_car(&stray, 3, 9);
  EXPECT_EQ(r.ring.offsets.size(), 9u);
}

}  // namespace
}  // namespace city
