// Vehicle contacts and crashes: footprints and their separation, the player's hits (thresholds,
// cooldown, severity adding up, the tip of high bodies), the wreck's roll and hazard lamps, the
// repair, and cars knocked by the player (pause, the hold while the subject is near, recovery).
#include "vehicles/road_incidents.h"

#include "engine/physics/static_body.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "tests/core/vehicle_road.h"
#include "vehicles/actor_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using city::drive;
using city::road_incidents;
using city_test::Road;
using engine::vec2;
using engine::vec3;
using engine::vec4;

// Builds a pose on the ground plane: yaw turns about the vertical axis, and y comes last with a
// default of 0 because only a few rows lift a car.
engine::Transform3D placed(float x, float z, float yaw, float y = 0.0f) {
  return {engine::basis_from_euler(vec3(0.0f, yaw, 0.0f)), vec3(x, y, z)};
}

constexpr float QUARTER = engine::PI * 0.5f;
constexpr vec2 BUS{1.16f, 4.11f};

// Each row gives two poses, two footprints and the vector that must move the first car out of the
// second. Expected pushes include 0.012 m of clearance beyond the bare overlap: two buses 8.2 m
// apart overlap by 2 × 4.11 - 8.2 = 0.020 m, and the row expects 0.032 m. Rows that come in
// touching and apart pairs pin the reach from both sides.
TEST(RoadIncidentsOverlap, PushesApartOnlyFootprintsThatOverlap) {
  struct Case {
    const char* name;
    engine::Transform3D a, b;
    vec2 first, second;
    // Points from b towards a, so swapping the sides flips its sign; a zero vector means no
    // contact.
    vec3 push;
  };
  // Taken from the class, not repeated as numbers, so a change to the sedan's size shows up here
  // as changed pushes.
  const vec2 sedan = road_incidents::SEDAN;
  const Case cases[] = {
      {"side by side 1.9 m apart", placed(1.9f, 0.0f, 0.0f), placed(0.0f, 0.0f, 0.0f), sedan, sedan,
       {0.068f, 0.0f, 0.0f}},
      {"the other side", placed(-1.9f, 0.0f, 0.0f), placed(0.0f, 0.0f, 0.0f), sedan, sedan,
       {-0.068f, 0.0f, 0.0f}},
      {"apart side by side", placed(2.0f, 0.0f, 0.0f), placed(0.0f, 0.0f, 0.0f), sedan, sedan, vec3(0.0f)},
      {"nose to tail", placed(0.0f, 4.4f, 0.0f), placed(0.0f, 0.0f, 0.0f), sedan, sedan, {0.0f, 0.0f, 0.124f}},
      {"one above the other", placed(0.0f, 0.0f, 0.0f), placed(0.0f, 0.0f, 0.0f, 1.8f), sedan, sedan, vec3(0.0f)},
      // Crossed: the nose 3 m into the flank of a car turned a quarter.
      {"crossed at a quarter turn", placed(0.0f, 3.0f, 0.0f), placed(0.0f, 0.0f, QUARTER), sedan, sedan,
       {0.0f, 0.0f, 0.246f}},
      {"crossed, apart", placed(0.0f, 3.3f, 0.0f), placed(0.0f, 0.0f, QUARTER), sedan, sedan, vec3(0.0f)},
      {"diagonally apart", placed(2.4f, 2.4f, 0.0f), placed(0.0f, 0.0f, 0.0f), sedan, sedan, vec3(0.0f)},
      {"a bus 6.3 m ahead", placed(0.0f, 0.0f, 0.0f), placed(0.0f, 6.3f, 0.0f), sedan, BUS, {0.0f, 0.0f, -0.078f}},
      {"a bus 6.4 m ahead", placed(0.0f, 0.0f, 0.0f), placed(0.0f, 6.4f, 0.0f), sedan, BUS, vec3(0.0f)},
      {"beside a bus", placed(-2.1f, 1.0f, 0.0f), placed(0.0f, 0.0f, 0.0f), sedan, BUS, {-0.05f, 0.0f, 0.0f}},
      // Long vehicles look farther than 6 m: two buses 8.2 m apart still touch.
      {"two buses end to end", placed(0.0f, 8.2f, 0.0f), placed(0.0f, 0.0f, engine::PI), BUS, BUS,
       {0.0f, 0.0f, 0.032f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first pose and the first size belong to the car being pushed; the order of both pairs
    // matters.
    const vec3 push = road_incidents::overlap(c.a, c.b, c.first, c.second);
    EXPECT_NEAR(push.x, c.push.x, 1e-4f);
    // The push must stay horizontal, or a contact would lift the car off the road or press it in.
    EXPECT_NEAR(push.y, 0.0f, 1e-6f);
    EXPECT_NEAR(push.z, c.push.z, 1e-4f);
  }
  // Turned an eighth, the corner reaches in; the least push is along the first car's side.
  const vec3 push = road_incidents::overlap(placed(1.6f, 1.6f, 0.0f), placed(0.0f, 0.0f, engine::PI / 4.0f),
                                            road_incidents::SEDAN, road_incidents::SEDAN);
  // Just the direction is checked here, not the length: the first car stands on the +x side, so it
  // must leave towards +x with no share along z.
  EXPECT_GT(push.x, 0.0f);
  EXPECT_NEAR(push.z, 0.0f, 1e-5f);
}

// The minibus and the bus rows both carry service 2, so the coach mark has to win over the service
// number when a size is chosen.
TEST(RoadIncidentsOverlap, FootprintsByKindOfVehicle) {
  struct Case {
    const char* name;
    int service;  // -1: no key
    bool coach;
    vec2 size;
  };
  const Case cases[] = {
      {"ordinary car", -1, false, road_incidents::SEDAN}, {"taxi", 1, false, road_incidents::SEDAN},
      {"minibus", 2, false, {1.09f, 2.64f}},              {"box truck", 3, false, {1.06f, 2.62f}},
      {"courier bike", 4, false, {0.42f, 0.98f}},         {"bus", 2, true, BUS},
  };
  for (const Case& c : cases) {
    engine::Node car;
    // The number is stored as int64_t, the same type the Actor helper below uses. For -1 the key
    // is left off, so the first row covers a car with no service entry at all.
    if (c.service >= 0) car.set_meta(city::actor_keys::SERVICE, static_cast<int64_t>(c.service));
    if (c.coach) car.set_meta(city::actor_keys::COACH, true);
    EXPECT_EQ(road_incidents::size_of(car), c.size) << c.name;
  }
}

// A hit on the player's car, given in the car's own frame (heading +z, left +x).
struct Hit {
  // Metres from the car's origin; strike() below turns it into a world position.
  vec3 point;
  vec3 normal;  // from the obstacle into the car
  // Speed in m/s at which the car and the obstacle approach each other.
  float closing;
  // True when the obstacle is itself driving, which gives a stronger tip: 1.0 against 0.74 for a
  // fixed one.
  bool moving = false;
};

// Lets the tables describe hits in the car's frame wherever the car stands. The point goes through
// the whole transform, but the normal through the basis alone, because a direction must not pick
// up the car's position.
void strike(Road& road, const Hit& hit) {
  const engine::Transform3D car = road.game.vehicle->global_transform();
  road.game.incidents.strike(road.game, car * hit.point, car.basis * hit.normal, hit.closing, hit.moving);
}

// Counts the damage slots in use. A slot's w is the dent's depth, so zero marks an empty one.
int dents(const drive& game) {
  int n = 0;
  for (const vec4& d : game.coupe->damage) n += d.w > 0.0f ? 1 : 0;
  return n;
}

TEST(RoadIncidentsStrike, ThresholdsSeverityAndTheTip) {
  // The normal points backward since it runs from the obstacle into the car, here from the nose
  // towards the tail.
  const vec3 nose(0.0f, 0.69f, 2.26f), back(0.0f, 0.0f, -1.0f);
  // Left is +x, so the right flank lies at negative x and a push from the right points to +x.
  const vec3 right_flank(-0.92f, 0.69f, 0.0f), from_right(1.0f, 0.0f, 0.0f);
  struct Case {
    const char* name;
    int style;
    Hit hit;
    bool counted;
    float severity;
    bool wrecked;
    // Signed tip: positive when the push goes towards +x, negative the other way, 0 when the car
    // stays on its wheels.
    float direction;
    // Turning impulse from an off-centre hit; the front and rear corners must give opposite signs.
    float kick;
  };
  const Case cases[] = {
      {"just too slow", 0, {nose, back, 4.19f}, false, 0.0f, false, 0.0f, 0.0f},
      {"just fast enough", 0, {nose, back, 4.2f}, true, 0.0f, false, 0.0f, 0.0f},
      {"head-on at 17 m/s", 0, {nose, back, 17.0f}, true, 0.5f, false, 0.0f, 0.0f},
      {"head-on at 20 m/s", 0, {nose, back, 20.0f}, true, 15.0f / 24.0f, true, 0.0f, 0.0f},
      {"a flank hit on a high body tips it", 3, {right_flank, from_right, 15.3f}, true, 10.3f / 24.0f, true, 0.74f,
       0.0f},
      {"the other high body", 4, {right_flank, from_right, 15.3f}, true, 10.3f / 24.0f, true, 0.74f, 0.0f},
      {"rolled by traffic", 4, {right_flank, from_right, 15.3f, true}, true, 10.3f / 24.0f, true, 1.0f, 0.0f},
      {"the same hit on a low body", 0, {right_flank, from_right, 15.3f}, true, 10.3f / 24.0f, false, 0.0f, 0.0f},
      {"from the left", 3, {{0.92f, 0.69f, 0.0f}, -from_right, 15.3f}, true, 10.3f / 24.0f, true, -0.74f, 0.0f},
      // At the right front corner the push turns the car: 0.47 × 2.2 levers past the cap of 1.
      {"the right front corner", 0, {{-0.9f, 0.69f, 2.2f}, from_right, 10.0f}, true, 5.0f / 24.0f, false, 0.0f, 1.05f},
      {"the right rear corner", 0, {{-0.9f, 0.69f, -2.2f}, from_right, 10.0f}, true, 5.0f / 24.0f, false, 0.0f, -1.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new road for each row, because a counted hit leaves a cooldown, a dent and severity that
    // would spill into the next one.
    Road road;
    road.park(0.0f, 0.0f, 0.0f);
    // The body must be chosen before the hit, since its style decides whether a flank hit tips the
    // car.
    road.game.coupe->change_body(c.style);
    // A speed other than zero makes the last check meaningful: a wreck sets it to 0, and a lesser
    // hit must leave it at 10.
    road.game.speed = 10.0f;
    strike(road, c.hit);
    const road_incidents& crash = road.game.incidents;
    // The cooldown starts at its full value on a counted hit and must not start on an ignored one,
    // or a light touch would mask a hard hit right after it.
    EXPECT_FLOAT_EQ(crash.cooldown, c.counted ? road_incidents::COOLDOWN : 0.0f);
    EXPECT_EQ(dents(road.game), c.counted ? 1 : 0);
    EXPECT_NEAR(crash.severity, c.severity, 1e-5f);
    EXPECT_EQ(crash.disabled, c.wrecked);
    EXPECT_NEAR(crash.direction, c.direction, 1e-6f);
    EXPECT_NEAR(crash.yaw_kick, c.kick, 1e-5f);
    EXPECT_EQ(road.game.speed, c.wrecked ? 0.0f : 10.0f);
  }
}

// One car goes through the whole sequence, so each check depends on the time driven before it.
TEST(RoadIncidentsStrike, ASecondHitCountsOnlyAfterTheCooldownAndTwoHitsAddUp) {
  // 17 m/s is chosen because it adds (17 - 5) / 24 = 0.5: one hit leaves the car running and two
  // bring it to 1.0.
  const Hit head_on{{0.0f, 0.69f, 2.26f}, {0.0f, 0.0f, -1.0f}, 17.0f};
  Road road;
  road.park(0.0f, 0.0f, 0.0f);
  strike(road, head_on);
  EXPECT_NEAR(road.game.incidents.severity, 0.5f, 1e-5f);
  // Within 0.28 s nothing counts.
  road.drive(0.25, drive::Controls{});
  // About 0.03 s of the 0.28 s cooldown is left here, so this hit must change nothing.
  strike(road, head_on);
  EXPECT_NEAR(road.game.incidents.severity, 0.5f, 1e-5f);
  EXPECT_FALSE(road.game.incidents.disabled);
  // The cooldown runs out with the physics steps; the second such hit wrecks the car.
  road.drive(0.05, drive::Controls{});
  EXPECT_EQ(road.game.incidents.cooldown, 0.0f);
  strike(road, head_on);
  EXPECT_TRUE(road.game.incidents.disabled);
  EXPECT_NEAR(road.game.incidents.severity, 1.0f, 1e-5f);
  // A wrecked car takes no more hits.
  const auto before = road.game.coupe->damage;
  // Half a second is longer than the cooldown, so the next hit can be refused only because the car
  // is wrecked.
  road.drive(0.5, drive::Controls{});
  strike(road, head_on);
  EXPECT_EQ(road.game.coupe->damage, before);
  // A counted hit would have set the cooldown again, so zero shows that this one was dropped
  // before that step.
  EXPECT_EQ(road.game.incidents.cooldown, 0.0f);
}

TEST(RoadIncidentsStrike, NothingHitsTheMotorcycle) {
  Road road;
  ASSERT_TRUE(road.game.motorcycle(true));
  // At 25 m/s a car would take 20 / 24 = 0.83 and be wrecked, so the result cannot come from a hit
  // that was too weak.
  strike(road, {{0.0f, 0.69f, 1.0f}, {0.0f, 0.0f, -1.0f}, 25.0f});
  EXPECT_FALSE(road.game.incidents.disabled);
  EXPECT_EQ(road.game.incidents.cooldown, 0.0f);
}

// Follows the wreck for 1.5 s step by step, since the hop and the nose wobble are peaks in between
// that the final pose no longer shows.
TEST(RoadIncidentsWreck, RollsOntoItsRoofOrWobblesItsNoseWithTheHazardLampsOn) {
  struct Case {
    const char* name;
    Hit hit;
    int style;
    float hop;  // the highest lift of the body's centre above its resting height
    bool rolls;
  };
  const Case cases[] = {
      {"tipped against a wall", {{-0.92f, 0.69f, 0.0f}, {1.0f, 0.0f, 0.0f}, 15.3f}, 3, 0.74f * 0.48f, true},
      {"tipped by traffic", {{-0.92f, 0.69f, 0.0f}, {1.0f, 0.0f, 0.0f}, 15.3f, true}, 3, 0.48f, true},
      {"wrecked head-on", {{0.0f, 0.69f, 2.26f}, {0.0f, 0.0f, -1.0f}, 21.0f}, 0, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    road.park(0.0f, 0.0f, 0.0f);
    road.game.coupe->change_body(c.style);
    strike(road, c.hit);
    // The rest of the row reads the wreck's motion and the car's lamps and floor pan, so it stops
    // here if the hit did not wreck the car or a part is absent.
    ASSERT_TRUE(road.game.incidents.disabled);
    ASSERT_NE(road.game.coupe->floor_pan, nullptr);
    for (engine::MeshInstance* lamp : road.game.coupe->signals) ASSERT_NE(lamp, nullptr);
    // Half the height of this style's body; it is where the centre sits both upright and upside
    // down.
    const float half = road_incidents::HEIGHTS[static_cast<size_t>(c.style)] * 0.5f;
    float highest = 0.0f;
    float pitch_swing = 0.0f;
    int lit = 0, dark = 0;
    // Rounded, because 1.5 / STEP may fall just under a whole number and a plain cast would then
    // lose a step.
    const int steps = static_cast<int>(std::lround(1.5 / Road::STEP));
    for (int i = 0; i < steps; ++i) {
      drive::Controls gas = Road::gas();  // the pedals do nothing in a wreck
      // Steps the car directly so that the body's pose can be read after each step.
      road.game.integrate(Road::STEP, gas);
      const engine::Transform3D body = road.game.body->transform;
      // The centre of the body, where it rests upright at half its height.
      const vec3 centre = body * vec3(0.0f, half, 0.0f);
      // Height of the centre if the turned body simply lay on the road: half its height when
      // upright or on its roof, 0.982 m when on its side, and a blend in between. Taking this off
      // the real height leaves the hop alone.
      const float rest = half * std::fabs(body.basis[1].y) + 0.982f * std::fabs(body.basis[1].x);
      highest = std::max(highest, centre.y - rest);
      pitch_swing = std::max(pitch_swing, std::fabs(road.game.body_pitch));
      (road.game.coupe->signals[0]->visible && road.game.coupe->signals[1]->visible ? lit : dark) += 1;
      EXPECT_EQ(road.game.speed, 0.0f);
    }
    const engine::Transform3D body = road.game.body->transform;
    if (c.rolls) {
      EXPECT_NEAR(highest, c.hop, 0.01f);
      EXPECT_NEAR(body.basis[1].y, -1.0f, 1e-4f) << "upside down";
      // The underside faces up now, so the floor pan has to be shown; a car that stays on its
      // wheels keeps it hidden.
      EXPECT_TRUE(road.game.coupe->floor_pan->visible);
    } else {
      EXPECT_NEAR(body.basis[1].y, 1.0f, 1e-3f);
      EXPECT_GT(pitch_swing, 0.03f);  // the nose wobbles
      EXPECT_FALSE(road.game.coupe->floor_pan->visible);
    }
    // Lit 0.39 s of every 0.76 s.
    EXPECT_NEAR(static_cast<float>(lit) / static_cast<float>(lit + dark), 0.39f / 0.76f, 0.06f);
  }
}

// Both ways of repairing must leave the same clean state, so they share one set of checks.
TEST(RoadIncidentsRepair, ClearsTheWreckTheDentsAndTheRoadDirt) {
  struct Case {
    const char* name;
    bool respawn;  // else the board button's repair in the physics step
  };
  for (const Case& c : {Case{"respawn", true}, Case{"the board button", false}}) {
    SCOPED_TRACE(c.name);
    Road road;
    road.park(0.0f, 0.0f, 0.0f);
    road.game.climate = 2;
    road.game.speed = 15.0f;
    road.drive(3.0, Road::gas());  // snow dirties the paint
    // Makes sure there is dirt to remove; otherwise the zero checked after the repair would prove
    // nothing.
    ASSERT_GT(road.game.coupe->road_film, 0.05f);
    // Severity 14 / 24 = 0.58, enough to wreck the car in one hit.
    strike(road, {{-0.92f, 0.69f, 0.0f}, {1.0f, 0.0f, 0.0f}, 19.0f});
    ASSERT_TRUE(road.game.incidents.disabled);
    // Gives the wreck time to move the body, so the repair has a changed pose to undo; the next
    // check confirms that it did.
    road.drive(0.7, drive::Controls{});
    ASSERT_NE(road.game.body->transform, engine::Transform3D{});
    if (c.respawn) {
      road.game.respawn();
    } else {
      // Stands for a press of the button, which the physics step below picks up; setting it alone
      // repairs nothing.
      road.game.tapped["board"] = 1;
      road.world.clock.advance_seconds(Road::STEP);
      road.game.physics_step(Road::STEP);
    }
    const road_incidents& crash = road.game.incidents;
    EXPECT_FALSE(crash.disabled);
    EXPECT_EQ(crash.severity, 0.0f);
    EXPECT_EQ(crash.direction, 0.0f);
    EXPECT_EQ(crash.roll_time, 0.0f);
    EXPECT_EQ(dents(road.game), 0);
    EXPECT_TRUE(road.game.coupe->cracks.empty());
    EXPECT_EQ(road.game.coupe->road_film, 0.0f);
    EXPECT_FALSE(road.game.coupe->floor_pan->visible);
    EXPECT_NEAR(road.game.body->transform.basis[1].y, 1.0f, 1e-3f);
  }
}

// A vehicle actor as the car model makes one: the floor pan first, then the body panel.
struct Actor {
  // Owns the pan, the panel and the blinkers; the raw pointers below refer to its children and are
  // valid as long as it lives.
  engine::Node car{"traffic"};
  engine::MeshInstance* pan = nullptr;
  engine::MeshInstance* panel = nullptr;
  // Held here as well as on the panel, so tests can tell the shared paint from a dented copy and
  // see it put back.
  std::shared_ptr<engine::ShaderMaterial> paint = std::make_shared<engine::ShaderMaterial>("enamel");
  std::shared_ptr<engine::StandardMaterial> tail = std::make_shared<engine::StandardMaterial>();
  std::vector<engine::Node*> blinkers;
  // Off the origin and turned, so that mixing up local and world coordinates makes the tests fail.
  engine::Transform3D origin = placed(10.0f, -20.0f, 0.7f);

  explicit Actor(int service = 0, bool coach = false) {
    car.transform = origin;
    pan = car.add<engine::MeshInstance>(engine::MeshRef());
    // Hidden at first, as on an upright car; a roll shows it and a release hides it again.
    pan->visible = false;
    pan->set_meta(city::actor_keys::UNDERTRAY, true);
    panel = car.add<engine::MeshInstance>(engine::MeshRef());
    panel->material_override = paint;
    panel->set_meta(city::actor_keys::COACHWORK, true);
    for (int i = 0; i < 2; ++i) blinkers.push_back(car.add<engine::Node>());
    car.set_meta(city::actor_keys::BLINKERS, blinkers);
    // Wrapped as a MaterialRef so the entry holds the general material type and not the concrete
    // one.
    car.set_meta(city::actor_keys::BRAKE_LIGHTS, engine::MaterialRef(tail));
    // Moving at first, so a road speed of 0 after a hit shows that halt() stopped the car.
    car.set_meta(city::actor_keys::ROAD_SPEED, 8.0);
    if (service > 0) car.set_meta(city::actor_keys::SERVICE, static_cast<int64_t>(service));
    if (coach) car.set_meta(city::actor_keys::COACH, true);
  }
  // A hit at the car's local point with the push given in its own frame.
  void halt(const vec3& point, const vec3& normal, float closing, bool parked = false) {
    // Like strike(), it moves the point by the full transform and the normal by rotation alone. It
    // uses the stored origin and not the car's current pose, which a knock may have changed.
    road_incidents::halt(car, origin * point, origin.basis * normal, closing, parked);
  }
  // Reads one number from the knock record; a car with no record, or a record with no such entry,
  // reads as -1.
  double value(const char* key) const {
    const engine::Dictionary* r = road_incidents::record(car);
    const double* v = r != nullptr ? r->get<double>(key) : nullptr;
    return v != nullptr ? *v : -1.0;
  }
};

// The expected pause is 0.135 s per m/s with a floor of 0.72 s: 5 m/s would give 0.675 and is
// raised, and 12.9 m/s gives 1.7415. The hard hits from 14.1 m/s up wait a fixed 9.5 s. A roll
// also needs a sideways hit on a car of sedan size that is not parked.
TEST(RoadIncidentsHalt, PauseTipAndDentByTheHit) {
  const vec3 nose(0.0f, 0.69f, 2.3f), into_nose(0.0f, 0.0f, -1.0f);
  const vec3 flank(1.0f, 0.69f, 0.5f), into_flank(-1.0f, 0.0f, 0.0f);
  struct Case {
    const char* name;
    int service;
    bool coach, parked;
    vec3 point, normal;
    float closing;
    bool knocked;
    // Pause in seconds, then the roll: -1 when pushed towards -x, 1 towards +x, 0 for none.
    double pause, tip;
  };
  const Case cases[] = {
      {"too slow", 0, false, false, nose, into_nose, 2.9f, false, 0.0, 0.0},
      {"5 m/s", 0, false, false, nose, into_nose, 5.0f, true, 0.72, 0.0},
      {"12.9 m/s", 0, false, false, nose, into_nose, 12.9f, true, 1.7415, 0.0},
      {"20 m/s head-on", 0, false, false, nose, into_nose, 20.0f, true, 9.5, 0.0},
      {"a sedan hit sideways rolls", 0, false, false, flank, into_flank, 15.0f, true, 9.5, -1.0},
      {"so does a taxi", 1, false, false, flank, into_flank, 15.0f, true, 9.5, -1.0},
      {"the other side", 0, false, false, -flank, -into_flank, 15.0f, true, 9.5, 1.0},
      {"not quite hard enough", 0, false, false, flank, into_flank, 14.1f, true, 9.5, 0.0},
      {"a minibus never rolls", 2, false, false, flank, into_flank, 15.0f, true, 9.5, 0.0},
      {"nor a box truck", 3, false, false, flank, into_flank, 15.0f, true, 9.5, 0.0},
      {"nor a courier bike", 4, false, false, flank, into_flank, 15.0f, true, 9.5, 0.0},
      {"nor the bus", 2, true, false, flank, into_flank, 15.0f, true, 9.5, 0.0},
      {"nor a parked car", 0, false, true, flank, into_flank, 15.0f, true, 9.5, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Actor a(c.service, c.coach);
    a.halt(c.point, c.normal, c.closing, c.parked);
    ASSERT_EQ(road_incidents::record(a.car) != nullptr, c.knocked);
    if (!c.knocked) {
      EXPECT_EQ(a.panel->material_override, a.paint);
      // Without a knock there is no record or copied paint to look at.
      continue;
    }
    EXPECT_NEAR(a.value("pause"), c.pause, 1e-5);
    EXPECT_EQ(a.value("tip"), c.tip);
    EXPECT_EQ(a.value("time"), 0.0);
    EXPECT_EQ(city::actor_keys::road_speed(a.car), 0.0f);
    EXPECT_EQ(a.pan->visible, c.tip != 0.0);
    // The panel wears a dented copy; the shared paint is untouched.
    const auto* copy = dynamic_cast<engine::ShaderMaterial*>(a.panel->material_override.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a.paint.get());
    // Traffic cars may share one paint, so a dent written into it would appear on others too.
    EXPECT_EQ(a.paint->param("bruises"), nullptr);
    const auto* bruises = copy->param_as<std::vector<vec4>>("bruises");
    ASSERT_NE(bruises, nullptr);
    // Three slots, with the first hit in slot 0 and the others left at zero.
    ASSERT_EQ(bruises->size(), 3u);
    const vec4 dent = (*bruises)[0];
    // Points outside the body are pulled onto it: the flank's x of 1.0 becomes 0.916, and the
    // nose's z of 2.3 becomes 2.21.
    EXPECT_NEAR(dent.x, std::clamp(c.point.x, -0.916f, 0.916f), 1e-4f);
    // The dent sits at 0.69 m even for the row using -flank, whose point lies at y = -0.69.
    EXPECT_NEAR(dent.y, 0.69f, 1e-6f);
    EXPECT_NEAR(dent.z, std::clamp(c.point.z, -2.21f, 2.21f), 1e-4f);
    // The depth grows by 0.012 per m/s and stops at 0.195, which is reached at 16.25 m/s; the 20
    // m/s row would otherwise give 0.24.
    EXPECT_NEAR(dent.w, std::min(0.195f, 0.012f * c.closing), 1e-6f);
    EXPECT_EQ((*bruises)[1], vec4(0.0f));
    // A knocked car is not knocked again.
    a.halt(c.point, c.normal, 30.0f);
    // A second hit at 30 m/s would have set 9.5 s, so an unchanged pause shows that the first
    // record stands.
    EXPECT_NEAR(a.value("pause"), c.pause, 1e-5);
  }
}

// A knocked car runs through its pause and then takes 1.23 s to recover. With the subject inside
// about 6 m, the clock stops at the end of the pause; the rows at 5.9 m and 7 m and the later move
// to 6.1 m bracket that distance.
TEST(RoadIncidentsHalt, AKnockedCarWaitsWhileTheSubjectIsNearThenRecovers) {
  struct Case {
    const char* name;
    float closing;
    vec3 subject;  // in the car's frame
    // The huge value in the last row means that the car is not expected to recover while the
    // subject stays put.
    double stays;  // seconds it stays knocked (to within a step)
  };
  const Case cases[] = {
      {"5 m/s, the subject away", 5.0f, {0.0f, 0.0f, 8.0f}, 0.72 + 1.23},
      {"12.9 m/s, the subject away", 12.9f, {7.0f, 0.0f, 0.0f}, 1.7415 + 1.23},
      {"5 m/s, the subject 5.9 m off", 5.0f, {0.0f, 0.0f, 5.9f}, 1e9},
  };
  const float dt = 1.0f / 60.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Actor a;
    a.halt({0.0f, 0.69f, 2.3f}, {0.0f, 0.0f, -1.0f}, c.closing);
    const vec3 subject = a.origin * c.subject;
    double t = 0.0;
    bool knocked = true;
    // The limit of 20 s ends the loop for the row in which the car is held.
    while (knocked && t < 20.0) {
      // Each call advances the car's record by dt and tells whether it is still knocked; the call
      // that ends the recovery also releases the car.
      knocked = road_incidents::stopped(a.car, subject, dt);
      t += dt;
      if (knocked) {
        EXPECT_FLOAT_EQ(a.tail->emission_energy, 2.71f);
        // The lamps follow the record's own clock, so they freeze with it: held at 0.72 s, past
        // the lit 0.39 s of the period, they stay dark.
        EXPECT_EQ(a.blinkers[0]->visible, std::fmod(a.value("time"), 0.76) < 0.39);
      }
    }
    if (c.stays > 100.0) {
      EXPECT_TRUE(knocked);
      EXPECT_NEAR(a.value("time"), 0.72, 1e-6) << "held at the pause";
      // The subject walks off: it recovers within the 1.23 s.
      double more = 0.0;
      while (road_incidents::stopped(a.car, a.origin * vec3(0.0f, 0.0f, 6.1f), dt)) more += dt;
      EXPECT_NEAR(more, 1.23, 2.0 * dt);
    } else {
      // t includes the step that released the car, hence the margin of two steps.
      EXPECT_NEAR(t, c.stays, 2.0 * dt);
    }
    // Released: back where it stood, in its own paint, the lamps dark.
    EXPECT_EQ(road_incidents::record(a.car), nullptr);
    EXPECT_FALSE(a.car.has_meta(city::actor_keys::INCIDENT));
    EXPECT_EQ(a.car.transform, a.origin);
    EXPECT_EQ(a.panel->material_override, a.paint);
    EXPECT_FALSE(a.blinkers[0]->visible);
    EXPECT_FALSE(a.blinkers[1]->visible);
    // Asking again about a released car must be harmless and report that it is free to drive.
    EXPECT_FALSE(road_incidents::stopped(a.car, subject, dt));
  }
}

TEST(RoadIncidentsHalt, ARolledCarLiesOnItsRoofSwungAsideUntilReleased) {
  Actor a;
  a.halt({1.0f, 0.69f, 0.5f}, {-1.0f, 0.0f, 0.0f}, 15.0f);
  const vec3 far_off = a.origin.origin + vec3(50.0f, 0.0f, 0.0f);
  // 1.5 s is enough to finish the roll but well short of the 9.5 s pause, so the car is still down
  // when it is checked.
  for (int i = 0; i < 90; ++i) road_incidents::stopped(a.car, far_off, 1.0f / 60.0f);  // 1.5 s
  // Removes the starting pose, leaving just the roll and the swing that the knock added.
  const engine::Transform3D local = a.origin.inverse() * a.car.transform;
  EXPECT_NEAR(local.basis[1].y, -1.0f, 1e-3f) << "on its roof";
  EXPECT_TRUE(a.pan->visible);
  // Swung by clamp(0.014 × side × closing) = -0.21 rad about the vertical.
  const vec3 nose = local.basis * vec3(0.0f, 0.0f, 1.0f);
  // The heading is read from where the nose points, because the roll leaves that axis level. With
  // side -1 and 15 m/s the swing is 0.014 × -15 = -0.21.
  EXPECT_NEAR(std::atan2(nose.x, nose.z), -0.21f, 1e-3f);
  // The side streets drop the car at once.
  road_incidents::release(a.car);
  // The release comes in the middle of the pause, so the pose must be restored exactly and not by
  // way of the recovery.
  EXPECT_EQ(a.car.transform, a.origin);
  EXPECT_FALSE(a.pan->visible);
  EXPECT_EQ(a.panel->material_override, a.paint);
  EXPECT_EQ(road_incidents::record(a.car), nullptr);
}

TEST(RoadIncidentsContacts, TrafficInTheWayIsKnockedAndThePlayerPushedOutAndRebounded) {
  struct Case {
    const char* name;
    // free means the player is out of the car; any one of the first two being set, or shown being
    // false, must switch contact off.
    bool free, wrecked, shown;
    bool touched;
  };
  const Case cases[] = {
      {"driving into a car standing ahead", false, false, true, true},
      {"on foot", true, false, true, false},
      {"in a wreck", false, true, true, false},
      {"the car is hidden", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    road.park(0.0f, 0.0f, 0.0f);
    std::unique_ptr<engine::Node> made = road.game.coupe->traffic(road.game.town, 0);
    ASSERT_NE(made, nullptr);
    // The scene takes ownership and hands back a plain pointer, which stays usable for the rest of
    // the row.
    engine::Node* car = road.game.add_child(std::move(made));
    const vec3 at = road.game.vehicle->global_position();
    // 4.4 m between centres is slightly less than two sedan half lengths, so the noses overlap by
    // about 0.12 m.
    car->transform = placed(at.x, at.z + 4.4f, engine::PI, at.y);  // facing the player, nose to nose
    car->visible = c.shown;
    road.game.speed = 10.0f;
    road.game.incidents.disabled = c.wrecked;
    // The null entry checks that gaps in the list of cars are skipped.
    road.game.incidents.contacts(road.game, {nullptr, car}, c.free);
    EXPECT_EQ(road_incidents::record(*car) != nullptr, c.touched);
    if (!c.touched) {
      EXPECT_EQ(road.game.vehicle->global_position(), at);
      continue;
    }
    // Closing at 10 m/s: knocked for 1.35 s, the player's car struck once.
    const engine::Dictionary* knocked = road_incidents::record(*car);
    ASSERT_NE(knocked, nullptr);
    EXPECT_NEAR(*knocked->get<double>("pause"), 1.35, 1e-5);
    // The player's own car goes through the same severity rule: (10 - 5) / 24.
    EXPECT_NEAR(road.game.incidents.severity, 5.0f / 24.0f, 1e-5f);
    EXPECT_EQ(dents(road.game), 1);
    // Pushed back by the overlap and bounced backward: 10 - min(1.14 × 10, 10 + 3.4) = -1.4 m/s.
    EXPECT_NEAR(road.game.vehicle->global_position().z, at.z - 0.127f, 1e-3f);
    // The signed speed keeps 0.78 of the rebound, -1.092 m/s, while the velocity checked next
    // holds the full -1.4 m/s.
    EXPECT_NEAR(road.game.speed, 0.78f * -1.4f, 1e-4f);
    EXPECT_NEAR(road.game.vehicle->velocity.z, -1.4f, 1e-4f);
    // Apart now: a second test finds nothing.
    road.game.incidents.contacts(road.game, {car}, false);
    EXPECT_NEAR(road.game.speed, 0.78f * -1.4f, 1e-4f);
  }
}

// Here the hit comes through the physics collider and not the list of traffic cars, so the car has
// to be found from the data attached to the shape that was struck.
TEST(RoadIncidentsContacts, ARunIntoAParkedCarsColliderKnocksThatCar) {
  Road road;
  road.park(0.0f, 0.0f, 0.0f);
  engine::Node* car = road.game.add_child(road.game.coupe->traffic(road.game.town, 1));
  ASSERT_NE(car, nullptr);
  const vec3 at = road.game.vehicle->global_position();
  car->transform = placed(at.x, at.z + 6.0f, QUARTER, at.y);
  // The yard's box for that car names it.
  auto shape = std::make_shared<engine::Dictionary>();
  // This entry links the static box to the car it stands for; without it the run would hit a
  // nameless wall.
  shape->set(city::actor_keys::PARKED, car);
  auto box = std::make_unique<engine::StaticBody>(road.world.physics, "yard", Road::SOLID);
  // The box takes the car's rotation and is raised so that it surrounds the body instead of being
  // centred on the ground.
  box->transform = engine::Transform3D{car->transform.basis, car->transform.origin + vec3(0.0f, 0.73f, 0.0f)};
  box->add_box(vec3(1.87f, 1.42f, 4.5f), {}, engine::DictionaryRef(shape));
  road.game.add_child(std::move(box));
  road.game.speed = 12.0f;
  // The car is less than 6 m off, which 12 m/s covers in half a second, so one second without gas
  // is enough to reach it.
  road.drive(1.0, drive::Controls{});
  const engine::Dictionary* knocked = road_incidents::record(*car);
  ASSERT_NE(knocked, nullptr);
  EXPECT_EQ(*knocked->get<double>("tip"), 0.0) << "a parked car never rolls";
  EXPECT_GT(road.game.incidents.severity, 0.0f);
  // A shape with no data yields no car, as for an ordinary wall. The next check passes the car
  // itself: it must be refused too, since the link is read from a dictionary.
  EXPECT_EQ(road_incidents::parked_car(engine::Variant{}), nullptr);
  EXPECT_EQ(road_incidents::parked_car(engine::Variant{car}), nullptr);
}

// tumble() must move the body as well as turn it, so that it rolls over the ground and does not
// sink in. The 0.982 m on the side is the same for heights 1.5 and 2.01, and lift adds on top:
// upside down, 0.75 + 0.2 = 0.95.
TEST(RoadIncidentsTumble, TheCentreRestsAtHalfTheHeightUprightAndAt0982OnItsSide) {
  struct Case {
    float angle, height, lift;
    float centre_y;
    float up_x, up_y;  // the body's up axis
  };
  const Case cases[] = {
      {0.0f, 1.5f, 0.0f, 0.75f, 0.0f, 1.0f},
      {QUARTER, 1.5f, 0.0f, 0.982f, -1.0f, 0.0f},  // a positive angle lifts the left (+x) side
      {engine::PI, 1.5f, 0.2f, 0.95f, 0.0f, -1.0f},
      {-QUARTER, 2.01f, 0.0f, 0.982f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const engine::Transform3D t = road_incidents::tumble(engine::mat3(1.0f), c.angle, c.height, c.lift);
    // The body's origin is at its underside, so its centre is found half a height up its own axis.
    const vec3 centre = t * vec3(0.0f, c.height * 0.5f, 0.0f);
    EXPECT_NEAR(centre.y, c.centre_y, 1e-5f) << c.angle;
    // The centre must not drift sideways as the body turns, whatever the angle.
    EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
    EXPECT_NEAR(t.basis[1].x, c.up_x, 1e-5f);
    EXPECT_NEAR(t.basis[1].y, c.up_y, 1e-5f);
  }
}

}  // namespace
