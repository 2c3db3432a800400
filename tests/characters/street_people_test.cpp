// The street pedestrians on the small district: the dodge geometry against a standing and a walking
// player, the activity timers, lending to side-street rides, turning at the path ends, and the far
// proxy's gait phase.
#include "characters/street_people.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/core/vehicle_road.h"

namespace {

using city::street_people;
using engine::vec2;
using engine::vec3;
using Pedestrian = street_people::Pedestrian;

constexpr float SLAB = 1.0f;  // height of the slab the pedestrians walk on
constexpr uint32_t GROUND_LAYER = city::drive::GROUND_MASK;

// The main object on flat ground with its nine pedestrians; the player stands on foot far from the
// spot where a test puts a pedestrian, so that nothing reacts unless the test says so.
struct Street : city_test::Road {
  // The fixture's own 2 km ground lies far below; a smaller slab near the origin answers the height
  // probes exactly.
  Street() : Road(-50.0f) {
    slab(vec3(0.0f, SLAB, 0.0f), {600.0f, 600.0f}, GROUND_LAYER);
    ground = game.height_at(vec3(0.0f, SLAB, 0.0f));
    while (game.populate()) {
    }
    game.person->walking = true;
    game.person->visible = true;
    place_player(vec3(0.0f, ground, 0.0f), vec3(0.0f));
    game.vehicle->set_position(vec3(3000.0f, ground, 3000.0f));
  }
  void place_player(const vec3& at, const vec3& velocity) {
    game.person->set_position(at);
    game.person->velocity = velocity;
  }
  Pedestrian& state(int i) { return game.people.walkers[static_cast<size_t>(i)]; }
  // `avoid` against the player's body for a pedestrian at `pos` with its pavement side `away`.
  bool against_player(Pedestrian& s, const vec3& pos, const vec3& away = vec3(1.0f, 0.0f, 0.0f)) {
    return street_people::avoid(game, s, pos, *game.person, game.person->velocity, vec2(0.32f, 0.33f), no_cars, away);
  }
  std::vector<engine::Node*> no_cars;
  float ground = SLAB;  // the probes' answer on the slab
};

TEST(StreetPeople, StartUpMakesNineHiddenFiguresWithProxies) {
  Street street;
  ASSERT_EQ(street.game.pedestrians.size(), static_cast<size_t>(street_people::COUNT));
  ASSERT_EQ(street.game.people.walkers.size(), static_cast<size_t>(street_people::COUNT));
  for (int i = 0; i < street_people::COUNT; ++i) {
    city::walker* figure = street.game.pedestrians[static_cast<size_t>(i)];
    ASSERT_NE(figure, nullptr);
    EXPECT_FALSE(figure->visible) << i;
    EXPECT_TRUE(figure->built()) << i;
    const Pedestrian& s = street.state(i);
    ASSERT_NE(s.proxy, nullptr) << i;
    EXPECT_EQ(s.margin, i % 2 == 0 ? 7.45f : -11.47f);
    EXPECT_GE(s.at, 0.0f);
    EXPECT_LE(s.at, street.game.traffic_path.length());
  }
  EXPECT_FLOAT_EQ(street.state(city::transit::RIDER).at, city::transit::PICKUP - 9.0f);
  EXPECT_FLOAT_EQ(street.state(city::transit::RIDER).next, 15.0f);
  EXPECT_EQ(street.state(6).key, -1);
}

// The far proxy: rigid body pieces first, then the legs, then the arms to the end; a back hair
// piece only with a hairstyle other than short, and the legs and arms reaching the ground and hips.
TEST(StreetPeople, FarProxyPiecesInOrder) {
  Street street;
  city::walker& figure = *street.game.pedestrians[0];
  std::vector<int> leg_starts;
  for (const int style : {0, 2}) {
    figure.hairstyle = style;
    const street_people::Proxy proxy = street_people::proxy_mesh(figure, 0);
    ASSERT_NE(proxy.mesh, nullptr);
    const engine::SurfaceArrays* arrays = proxy.mesh->first_arrays();
    ASSERT_NE(arrays, nullptr);
    const int count = static_cast<int>(arrays->positions.size());
    ASSERT_GT(proxy.parts.x, 0);
    ASSERT_GT(proxy.parts.y, proxy.parts.x);
    ASSERT_GT(count, proxy.parts.y);
    float lowest = 10.0f, highest_leg = 0.0f;
    for (int v = proxy.parts.x; v < proxy.parts.y; ++v) {
      lowest = std::min(lowest, arrays->positions[static_cast<size_t>(v)].y);
      highest_leg = std::max(highest_leg, arrays->positions[static_cast<size_t>(v)].y);
    }
    EXPECT_NEAR(lowest, 0.013f, 0.01f);  // the shoe's sole
    EXPECT_NEAR(highest_leg, 0.974f, 0.03f);
    for (int v = proxy.parts.y; v < count; ++v) EXPECT_GT(arrays->positions[static_cast<size_t>(v)].y, 0.7f);
    leg_starts.push_back(proxy.parts.x);
  }
  EXPECT_GT(leg_starts[1], leg_starts[0]);
}

// A pedestrian walking toward a player who stands still holds once it is inside the player's
// footprint widened by 0.57 m, 0.64 m ahead and 0.4 m behind; a player walking at 2 m/s makes it
// hop aside from about 2.4 m.
TEST(StreetPeopleAvoid, DangerZoneOfStandingAndWalkingPlayer) {
  Street street;
  struct Case {
    vec3 velocity;
    float along;  // the pedestrian's distance ahead of the player along +z
    float side;
    bool reacts;
    bool hops;
  };
  const Case cases[] = {
      {vec3(0.0f), 0.96f, 0.0f, true, false},    // in the zone ahead: 0.33 + 0.64
      {vec3(0.0f), 1.0f, 0.0f, false, false},    // just beyond it
      {vec3(0.0f), -0.72f, 0.0f, true, false},   // behind: 0.33 + 0.4
      {vec3(0.0f), -0.76f, 0.0f, false, false},
      {vec3(0.0f), 0.0f, 0.88f, true, false},    // beside: 0.32 + 0.57
      {vec3(0.0f), 0.0f, 0.9f, false, false},
      {vec3(0.0f, 0.0f, 2.0f), 2.4f, 0.1f, true, true},
      {vec3(0.0f, 0.0f, 2.0f), 2.5f, 0.1f, false, false},
  };
  for (const Case& c : cases) {
    street.place_player(vec3(0.0f, street.ground, 0.0f), c.velocity);
    Pedestrian s;
    const bool reacted = street.against_player(s, vec3(c.side, street.ground, c.along));
    EXPECT_EQ(reacted, c.reacts) << c.along << " " << c.side;
    EXPECT_EQ(s.duration > 0.0f, c.hops) << c.along << " " << c.side;
    if (c.reacts && !c.hops) {
      EXPECT_FLOAT_EQ(s.hold, 0.24f);
    }
    if (c.hops) {
      EXPECT_FLOAT_EQ(s.hold, 0.62f);
      EXPECT_GE(s.duration, 0.24f);
      EXPECT_LE(s.duration, 0.53f);
    }
  }
}

// The hop keeps to the side the pedestrian is on; on the mover's line it goes toward the pavement's
// outer side; with walls on both sides the walking player is stopped.
TEST(StreetPeopleAvoid, SidestepSideAndBlockedPlayer) {
  Street street;
  const vec3 walking(0.0f, 0.0f, 2.0f);  // the player walks along +z; its right is -x
  struct Case {
    float side;  // pedestrian x
    vec3 away;
    float expect_x;  // sign of the hop's x
  };
  const Case cases[] = {
      {0.5f, vec3(-1.0f, 0.0f, 0.0f), 1.0f},   // already on the +x side
      {-0.5f, vec3(1.0f, 0.0f, 0.0f), -1.0f},  // already on the -x side
      {0.1f, vec3(-1.0f, 0.0f, 0.0f), -1.0f},  // on the line: toward the outer side
      {-0.1f, vec3(1.0f, 0.0f, 0.0f), 1.0f},
  };
  for (const Case& c : cases) {
    street.place_player(vec3(0.0f, street.ground, 0.0f), walking);
    Pedestrian s;
    ASSERT_TRUE(street.against_player(s, vec3(c.side, street.ground, 1.5f), c.away));
    ASSERT_GT(s.duration, 0.0f);
    EXPECT_GT((s.to.x - s.from.x) * c.expect_x, 0.0f) << c.side;
  }
  // Walls 0.9 m either side of the pedestrian leave no room.
  street.slab(vec3(1.0f, street.ground + 3.0f, 1.5f), {0.2f, 10.0f}, city_test::Road::SOLID, 4.0f);
  street.slab(vec3(-1.0f, street.ground + 3.0f, 1.5f), {0.2f, 10.0f}, city_test::Road::SOLID, 4.0f);
  street.game.person->step_speed = 2.0f;
  street.place_player(vec3(0.0f, street.ground, 0.0f), walking);
  Pedestrian s;
  ASSERT_TRUE(street.against_player(s, vec3(0.0f, street.ground, 1.5f)));
  EXPECT_FLOAT_EQ(s.hold, 0.2f);
  EXPECT_EQ(s.duration, 0.0f);
  EXPECT_EQ(street.game.person->step_speed, 0.0f);
  EXPECT_EQ(street.game.person->velocity, vec3(0.0f));
}

TEST(StreetPeopleClear, RefusesWaterStepsAndMissingGround) {
  Street street;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const vec3 start(10.0f, street.ground, 10.0f);
  EXPECT_TRUE(street_people::clear(street.game, start, start + vec3(0.5f, 0.0f, 0.0f), nullptr));
  EXPECT_FALSE(street_people::clear(street.game, start, vec3(10.5f, 0.2f, 10.0f), nullptr));  // the sea
  EXPECT_FALSE(street_people::clear(street.game, start, vec3(10.5f, nan, 10.0f), nullptr));   // no ground
  EXPECT_FALSE(street_people::clear(street.game, start, vec3(10.5f, street.ground + 0.7f, 10.0f), nullptr));
}

// The activity timers: a look or phone once "next" runs out, none near a path end or out of detail,
// the pause, an interruption, and the greeting with its line of sight and cooldowns.
TEST(StreetPeopleActivity, TimersInterruptionAndGreeting) {
  Street street;
  city::walker& figure = *street.game.pedestrians[0];
  const vec3 pos(20.0f, street.ground, 20.0f);
  Pedestrian s;
  s.next = 0.05f;
  s.cycle = 0;
  street_people::activity(street.game, figure, s, pos, 0.1f, true, 3.0f);  // 3 m from an end
  EXPECT_EQ(s.activity, street_people::WALK);
  street_people::activity(street.game, figure, s, pos, 0.1f, false, 30.0f);  // out of detail
  EXPECT_EQ(s.activity, street_people::WALK);
  street_people::activity(street.game, figure, s, pos, 0.1f, true, 30.0f);
  EXPECT_EQ(s.activity, street_people::PHONE);  // cycle 1 is odd
  EXPECT_FLOAT_EQ(s.pause, 3.4f + 0.59f);
  // The pause runs out: walking again, the next one 12 + (7.31 mod 13) s away.
  for (int k = 0; k < 40 && s.activity != street_people::WALK; ++k)
    street_people::activity(street.game, figure, s, pos, 0.1f, true, 30.0f);
  EXPECT_EQ(s.activity, street_people::WALK);
  EXPECT_NEAR(s.next, 12.0f + 7.31f, 1e-4f);
  // The next one is a look; a hold ends it at once with "next" 9.
  s.next = 0.0f;
  street_people::activity(street.game, figure, s, pos, 0.1f, true, 30.0f);
  EXPECT_EQ(s.activity, street_people::LOOK);
  s.hold = 0.3f;
  street_people::activity(street.game, figure, s, pos, 0.1f, true, 30.0f);
  EXPECT_EQ(s.activity, street_people::WALK);
  EXPECT_FLOAT_EQ(s.next, 9.0f);
  s.hold = 0.0f;

  // Greeting: the player waves within 8 m with a clear line.
  ASSERT_NE(street.game.person->avatar, nullptr);
  street.place_player(pos + vec3(0.0f, 0.0f, 5.0f), vec3(0.0f));
  street.game.person->avatar->gesture = 1;
  street_people::activity(street.game, figure, s, pos, 0.1f, true, 30.0f);
  EXPECT_EQ(s.activity, street_people::GREET);
  EXPECT_FLOAT_EQ(s.cooldown, 9.0f);
  EXPECT_EQ(figure.gesture, 1);
  // A wall between them: the ray is blocked and retried after 3 s.
  Pedestrian other;
  street.slab(pos + vec3(0.0f, 4.0f, 2.5f), {10.0f, 0.3f}, city_test::Road::SOLID, 6.0f);
  other.next = 100.0f;
  street_people::activity(street.game, figure, other, pos, 0.1f, true, 30.0f);
  EXPECT_EQ(other.activity, street_people::WALK);
  EXPECT_FLOAT_EQ(other.cooldown, 3.0f);
  // Too far away: nothing.
  Pedestrian far;
  street.place_player(pos + vec3(0.0f, 0.0f, -8.5f), vec3(0.0f));
  street_people::activity(street.game, figure, far, pos, 0.1f, true, 30.0f);
  EXPECT_EQ(far.cooldown, 0.0f);
}

// Lending: the first free side-street pedestrian takes a spot beside the curve, 32 m from the
// player's nearest point, walking away from it; none is lent to a ride shorter than 8 m.
TEST(StreetPeopleAssign, LendsTheFirstFreePedestrian) {
  Street street;
  city::commute::Run run;
  run.curve.add_point(vec3(100.0f, street.ground, 100.0f));
  run.curve.add_point(vec3(100.0f, street.ground, 200.0f));
  run.width = 3.52f;
  street.game.commute.rides[5] = run;
  street.game.people.assign(street.game, 5, run, 10.0f);
  const Pedestrian& first = street.state(6);
  EXPECT_EQ(first.key, 5);
  EXPECT_FLOAT_EQ(first.at, 42.0f);
  EXPECT_FLOAT_EQ(first.sign, 1.0f);
  EXPECT_FLOAT_EQ(std::fabs(first.margin), 9.84f);
  EXPECT_TRUE(first.first);

  // A second ride (narrow, the player near its far end) goes to pedestrian 7, walking back.
  city::commute::Run narrow = run;
  narrow.width = 2.45f;
  street.game.commute.rides[8] = narrow;
  street.game.people.assign(street.game, 8, narrow, 95.0f);
  EXPECT_EQ(street.state(7).key, 8);
  EXPECT_FLOAT_EQ(street.state(7).at, 63.0f);
  EXPECT_FLOAT_EQ(street.state(7).sign, -1.0f);
  EXPECT_FLOAT_EQ(std::fabs(street.state(7).margin), 6.42f);

  // Too short a ride, and a ride over water, get nobody.
  city::commute::Run stub;
  stub.curve.add_point(vec3(100.0f, street.ground, 100.0f));
  stub.curve.add_point(vec3(100.0f, street.ground, 106.0f));
  street.game.people.assign(street.game, 9, stub, 3.0f);
  city::commute::Run sea = run;
  sea.curve = engine::Curve3D(1.5f);
  sea.curve.add_point(vec3(5000.0f, 0.0f, 5000.0f));
  sea.curve.add_point(vec3(5000.0f, 0.0f, 5100.0f));
  street.game.people.assign(street.game, 10, sea, 3.0f);
  EXPECT_EQ(street.state(8).key, -1);

  // The ride ends: its pedestrian is hidden and free in the same step.
  street.game.commute.rides.erase(5);
  street.game.people.tick(street.game, 0.05, street.no_cars);
  EXPECT_EQ(street.state(6).key, -1);
  EXPECT_FALSE(street.game.pedestrians[6]->visible);
  EXPECT_TRUE(street.game.pedestrians[7]->visible);
}

// A central pedestrian turns at both ends of the traffic path, slowing to 24 % near an end.
TEST(StreetPeopleTick, TurnsAtBothPathEnds) {
  Street street;
  street.game.camera->set_position(vec3(9000.0f, 50.0f, 9000.0f));
  const float length = street.game.traffic_path.length();
  Pedestrian& s = street.state(1);
  s.at = 0.3f;
  s.sign = -1.0f;
  s.next = 1e6f;  // no activities
  street.game.people.tick(street.game, 0.1, street.no_cars);
  EXPECT_LT(s.at, 0.3f);
  EXPECT_GT(s.at, 0.3f - 0.1f * 1.66f * 0.5f);  // slowed within 0.625 m of the end
  for (int k = 0; k < 10; ++k) street.game.people.tick(street.game, 0.1, street.no_cars);
  EXPECT_FLOAT_EQ(s.sign, 1.0f);
  s.at = length - 0.05f;
  for (int k = 0; k < 5; ++k) street.game.people.tick(street.game, 0.1, street.no_cars);
  EXPECT_FLOAT_EQ(s.sign, -1.0f);
  EXPECT_LE(s.at, length);
  EXPECT_TRUE(street.game.pedestrians[1]->visible);
}

// Far from the camera the proxy shows and swings, and its gait phase stays wrapped however long it
// walks.
TEST(StreetPeopleTick, FarProxyShowsAndItsPhaseStaysWrapped) {
  Street street;
  street.game.camera->set_position(vec3(9000.0f, 50.0f, 9000.0f));
  street.game.pedestrians[0]->phase = 6.2f;
  Pedestrian& s = street.state(0);
  s.next = 1e6f;
  for (int k = 0; k < 400; ++k) street.game.people.tick(street.game, 0.5, street.no_cars);
  const city::walker& figure = *street.game.pedestrians[0];
  EXPECT_GE(figure.phase, 0.0f);
  EXPECT_LT(figure.phase, 6.2832f);
  ASSERT_NE(s.proxy, nullptr);
  EXPECT_TRUE(s.proxy->visible);
  ASSERT_NE(figure.rig, nullptr);
  EXPECT_FALSE(figure.rig->visible);
  auto* material = dynamic_cast<engine::ShaderMaterial*>(s.proxy->material_override.get());
  ASSERT_NE(material, nullptr);
  const vec2* stride = material->param_as<vec2>("stride");
  ASSERT_NE(stride, nullptr);
  EXPECT_GT(stride->y, 0.5f);
  EXPECT_TRUE(engine::finite(figure.position()));
}

}  // namespace
