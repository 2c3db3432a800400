// The bus stop controller on a synthetic straight path: the bay profile, one stop's timeline on a
// stepped clock (arrival, doors, dwell, merge, departure), the merge test's limits, the bus driven
// by the ring into its bay and out again, the stop signs, and the rider's boarding and alighting.
#include "vehicles/transit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "characters/walker.h"
#include "engine/physics/character_body.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/standard_material.h"
#include "vehicles/actor_keys.h"
#include "vehicles/boulevard.h"

namespace city {
namespace {

using engine::vec3;

constexpr float STEP = 1.0f / 60.0f;
constexpr float FAR = std::numeric_limits<float>::infinity();

// A straight path along +x at height 5, one point every 10 m. The bus travels toward -x, so its
// right, where the bays lie, is -z.
engine::Curve3D straight_path() {
  engine::Curve3D path(boulevard::SPACING);
  for (int k = 0; k <= 190; ++k) path.add_point(vec3(10.0f * static_cast<float>(k), 5.0f, 0.0f));
  return path;
}

// The ring with its nine vehicles (the bus is vehicle 3, with two door leaves), all far from the
// stops unless a case moves them, and the player's car out of the way.
struct Stop {
  engine::PhysicsWorld physics;
  engine::Curve3D path = straight_path();
  boulevard ring;
  std::vector<std::unique_ptr<engine::Node>> owned;
  std::vector<engine::Node*> cars;
  std::array<engine::Node*, 2> leaves{};
  engine::CharacterBody player{physics, "player"};
  engine::CharacterBody walker_body{physics, "person"};
  std::vector<walker*> nobody;
  std::vector<engine::Node*> no_fleet;
  std::vector<std::shared_ptr<engine::StandardMaterial>> lamps;

  Stop() {
    ring.world.vehicle = &player;
    ring.world.pedestrians = &nobody;
    ring.world.fleet = &no_fleet;
    ring.world.physics = &physics;
    player.visible = false;
    player.transform.origin = vec3(-500.0f, 5.0f, -500.0f);
    walker_body.transform.origin = vec3(-500.0f, 5.0f, -400.0f);
    ring.lay_out(path, {}, {}, {}, nullptr);
    for (int i = 0; i < boulevard::COUNT; ++i) {
      auto car = std::make_unique<engine::Node>("car");
      lamps.push_back(std::make_shared<engine::StandardMaterial>());
      car->set_meta(actor_keys::BRAKE_LIGHTS, std::static_pointer_cast<engine::Material>(lamps.back()));
      if (i == 3) {
        car->set_meta(actor_keys::COACH, true);
        for (engine::Node*& leaf : leaves) leaf = car->add_child(std::make_unique<engine::Node>("leaf"));
        car->set_meta(actor_keys::LEAVES, std::vector<engine::Node*>{leaves[0], leaves[1]});
        std::vector<engine::Node*> blinkers;
        for (int k = 0; k < 2; ++k) blinkers.push_back(car->add_child(std::make_unique<engine::Node>("blinker")));
        car->set_meta(actor_keys::BLINKERS, blinkers);
      }
      ring.add_car(car.get(), i, boulevard::COUNT);
      cars.push_back(car.get());
      owned.push_back(std::move(car));
    }
    // Everyone but the bus well away from both stops.
    for (size_t i = 0; i < cars.size(); ++i) {
      if (i != 3) ring.offsets[i] = 1000.0f + 60.0f * static_cast<float>(i);
    }
  }
  transit& bus() { return ring.transit; }
  // Stands the bus in the bay of `site`, facing its travel (-x).
  void stand_at(float site) {
    engine::Node* coach = cars[3];
    coach->transform.origin = transit::lane(path, site);
    coach->transform.basis = engine::mat3(vec3(0.0f, 0.0f, 1.0f), vec3(0.0f, 1.0f, 0.0f), vec3(-1.0f, 0.0f, 0.0f));
    ring.offsets[3] = site;
    ring.speeds[3] = 0.0f;
  }
  // One allowance step of the bus standing at `at`.
  float hold(float at, float speed = 0.0f, const engine::Node* subject = nullptr) {
    return bus().allowance(ring, cars, at, speed, subject, STEP);
  }
};

// ---- the bays ---------------------------------------------------------------------------------

TEST(TransitBay, ProfileEasesIntoTheBayAndOut) {
  struct Case {
    float at, bay;
  };
  const float half = transit::BAY * 0.5f;  // smoothstep's midpoint, 24 m from the stop
  for (const Case& c : {Case{408.0f, 4.65f}, Case{404.0f, 4.65f}, Case{412.0f, 4.65f}, Case{384.0f, half},
                        Case{432.0f, half}, Case{452.0f, 0.0f}, Case{364.0f, 0.0f}, Case{453.5f, 0.0f},
                        Case{199.0f, 4.65f}, Case{223.0f, half}, Case{175.0f, half}, Case{155.0f, 0.0f},
                        // 300 belongs to the alighting stop, 101 m away; 301 to the boarding stop.
                        Case{300.0f, 0.0f}, Case{301.0f, 0.0f}, Case{0.0f, 0.0f}, Case{3000.0f, 0.0f}}) {
    EXPECT_NEAR(transit::lateral(c.at), c.bay, 1e-4f) << c.at;
  }
  EXPECT_EQ(transit::lateral(std::nanf("")), 0.0f);
  // The profile never leaves 0..BAY and falls monotonically away from the stop point.
  float last = transit::BAY;
  for (float d = 0.0f; d <= 50.0f; d += 0.5f) {
    const float b = transit::lateral(transit::PICKUP + d);
    EXPECT_LE(b, last + 1e-6f);
    last = b;
  }
}

TEST(TransitBay, LaneLiesToTheRightOfTravelOnPathAndRing) {
  Stop s;
  const vec3 in_bay = transit::lane(s.path, transit::PICKUP);
  EXPECT_NEAR(in_bay.x, 408.0f, 1e-3f);
  EXPECT_NEAR(in_bay.z, -4.65f, 1e-3f);
  EXPECT_NEAR(in_bay.y, 5.0f, 1e-3f);
  EXPECT_NEAR(transit::lane(s.path, 384.0f).z, -2.325f, 1e-3f);
  // Sampled on the ring, the lane follows the return half instead of stopping at the path's end.
  const float back = s.ring.inbound + 500.0f;
  EXPECT_LT(glm::length(transit::lane(s.ring.route, back) - s.ring.at(back)), 1e-4f);
  EXPECT_NEAR(transit::lane(s.ring.route, back).z, 4.0f, 1e-3f);
}

// ---- one stop ---------------------------------------------------------------------------------

TEST(TransitStop, TimelineArrivesOpensDwellsClosesAndLeaves) {
  Stop s;
  transit& t = s.bus();
  // Approaching: the distance to the stop point; far away or past it: free.
  EXPECT_EQ(s.hold(470.0f, 10.8f), FAR);
  EXPECT_NEAR(s.hold(430.0f, 8.0f), 22.0f, 1e-4f);
  EXPECT_EQ(t.berth, 0.0f);
  // Not yet at rest: too far from the point, or still too fast.
  EXPECT_NEAR(s.hold(408.2f, 0.1f), 0.2f, 1e-4f);
  EXPECT_NEAR(s.hold(408.1f, 0.4f), 0.1f, 1e-4f);
  EXPECT_EQ(t.berth, 0.0f);
  EXPECT_EQ(s.hold(407.9f, 0.4f), 0.0f);  // a little past the point still brakes to a halt
  EXPECT_EQ(t.berth, 0.0f);
  // At rest within 0.16 m below 0.3 m/s: arrived.
  s.stand_at(transit::PICKUP);
  EXPECT_EQ(s.hold(408.1f, 0.25f), 0.0f);
  EXPECT_EQ(t.berth, transit::PICKUP);
  EXPECT_FALSE(t.boarding);
  // Step the stop on: door opening and allowance at each moment of the timeline.
  struct Moment {
    float time, door;
    bool standing;
  };
  const std::vector<Moment> moments{{0.2f, 0.0f, true},  {0.67f, 0.5f, true}, {1.1f, 1.0f, true},
                                    {3.0f, 1.0f, true},  {5.36f, 0.5f, true}, {5.8f, 0.0f, true},
                                    {6.18f, 0.0f, true}, {6.22f, 0.0f, false}};
  for (const Moment& m : moments) {
    float answer = 0.0f;
    while (t.elapsed + 0.5f * STEP < m.time && !t.departing) answer = s.hold(408.1f);
    EXPECT_NEAR(t.door, m.door, 0.02f) << m.time;
    EXPECT_EQ(answer == 0.0f, m.standing) << m.time;
    if (m.time == 1.1f) {
      // Open: the leaves pushed 0.079 m out of the right side and slid 0.948 m apart.
      EXPECT_NEAR(s.leaves[0]->transform.origin.x, -1.189f, 1e-4f);
      EXPECT_NEAR(s.leaves[0]->transform.origin.z, -0.948f, 1e-4f);
      EXPECT_NEAR(s.leaves[1]->transform.origin.z, 0.948f, 1e-4f);
    }
  }
  EXPECT_TRUE(t.departing);
  EXPECT_EQ(s.leaves[0]->transform.origin, vec3(-1.11f, 0.0f, -0.322f));
  EXPECT_EQ(s.leaves[1]->transform.origin, vec3(-1.11f, 0.0f, 0.322f));
  // Leaving: free while within a metre past the point, then the stop is forgotten.
  EXPECT_EQ(s.hold(407.2f, 2.0f), FAR);
  EXPECT_EQ(t.berth, transit::PICKUP);
  EXPECT_EQ(s.hold(406.9f, 2.0f), FAR);
  EXPECT_EQ(t.berth, 0.0f);
  EXPECT_FALSE(t.departing);
  EXPECT_EQ(t.elapsed, 0.0f);
}

TEST(TransitStop, MergeWaitsForTheLaneBesideTheBay) {
  struct Case {
    const char* what;
    float ring_behind;     // a ring car this far behind the bus (negative: ahead), or NaN for none
    float ring_speed;      // its speed (its cruise of 10.3 m/s counts once it moves)
    vec3 player;           // the player's car relative to the bus: along its travel, to its left, up
    float player_closing;  // m/s the player's car comes up behind at
    bool merges;
  };
  const float none = std::nanf("");
  const vec3 away(0.0f, 0.0f, 500.0f);
  for (const Case& c : std::vector<Case>{
           {"nothing near", none, 0.0f, away, 0.0f, true},
           {"ring car standing 10 m behind", 10.0f, 0.0f, away, 0.0f, false},
           {"ring car at cruise 41.7 m behind", 41.7f, 10.3f, away, 0.0f, false},
           {"ring car at cruise 41.9 m behind", 41.9f, 10.3f, away, 0.0f, true},
           {"ring car 11.9 m ahead", -11.9f, 0.0f, away, 0.0f, false},
           {"ring car 12 m ahead", -12.0f, 0.0f, away, 0.0f, true},
           {"player stopped 8 m behind beside the bay", none, 0.0f, vec3(-8.0f, 4.65f, 0.0f), 0.0f, false},
           {"player stopped 10 m behind", none, 0.0f, vec3(-10.0f, 4.65f, 0.0f), 0.0f, true},
           {"player 6.9 m to the left", none, 0.0f, vec3(-8.0f, 6.9f, 0.0f), 0.0f, true},
           {"player 2.1 m above", none, 0.0f, vec3(-8.0f, 4.65f, 2.1f), 0.0f, true},
           {"player 11 m ahead", none, 0.0f, vec3(11.0f, 4.65f, 0.0f), 0.0f, false},
           {"player 12.5 m ahead", none, 0.0f, vec3(12.5f, 4.65f, 0.0f), 0.0f, true},
           {"player at 5 m/s, 19.5 m behind", none, 0.0f, vec3(-19.5f, 4.65f, 0.0f), 5.0f, false},
           {"player at 5 m/s, 20.5 m behind", none, 0.0f, vec3(-20.5f, 4.65f, 0.0f), 5.0f, true},
       }) {
    Stop s;
    s.stand_at(transit::PICKUP);
    EXPECT_EQ(s.hold(408.0f), 0.0f);  // arrived
    if (!std::isnan(c.ring_behind)) {
      s.ring.offsets[0] = transit::PICKUP + c.ring_behind;
      s.ring.speeds[0] = c.ring_speed;
    }
    // The bus faces -x with its left at +z.
    s.player.visible = true;
    s.player.transform.origin = s.cars[3]->transform.origin + vec3(-c.player.x, c.player.z, c.player.y);
    s.player.velocity = vec3(-c.player_closing, 0.0f, 0.0f);
    EXPECT_EQ(s.bus().clear_to_merge(s.ring, s.cars, transit::PICKUP, nullptr), c.merges) << c.what;
    // The same body as the subject is judged alike; a hidden player's car, when not the subject, is not.
    EXPECT_EQ(s.bus().clear_to_merge(s.ring, s.cars, transit::PICKUP, &s.player), c.merges) << c.what;
    s.player.visible = false;
    EXPECT_EQ(s.bus().clear_to_merge(s.ring, s.cars, transit::PICKUP, nullptr), std::isnan(c.ring_behind) || c.merges)
        << c.what;
    // In the live map tab only the subject counts.
    s.player.visible = true;
    s.ring.world.survey_only = true;
    EXPECT_EQ(s.bus().clear_to_merge(s.ring, s.cars, transit::PICKUP, nullptr), std::isnan(c.ring_behind) || c.merges)
        << c.what;
  }
}

TEST(TransitStop, RingDrivesTheBusIntoItsBayAndOutAgain) {
  Stop s;
  s.ring.offsets[3] = 520.0f;
  s.ring.speeds[3] = 10.8f;
  engine::Node* bus = s.cars[3];
  const std::vector<engine::Node*> blinkers = actor_keys::nodes(*bus, actor_keys::BLINKERS);
  ASSERT_EQ(blinkers.size(), 2u);
  bool right = false, left = false, rested = false, left_before_leaving = false;
  float least_door_at_rest = 1.0f, most_door = 0.0f;
  double clock = 0.0;
  for (int k = 0; k < 60 * 40 && s.ring.offsets[3] > 340.0f; ++k, clock += STEP) {
    s.ring.update(clock, STEP, s.cars, &s.player, vec3(400.0f, 10.0f, 0.0f), 1.0f);
    const transit& t = s.bus();
    if (t.berth != 0.0f && !rested) {
      rested = true;
      // At rest within 0.16 m of the stop point, fully in the bay, facing along the road.
      EXPECT_NEAR(s.ring.offsets[3], transit::PICKUP, transit::ARRIVED);
      EXPECT_NEAR(bus->transform.origin.z, -transit::BAY, 1e-3f);
      EXPECT_NEAR(bus->transform.basis[2].x, -1.0f, 1e-3f);
      least_door_at_rest = t.door;
    }
    most_door = std::max(most_door, t.door);
    right = right || blinkers[0]->visible;
    if (blinkers[1]->visible) {
      left = true;
      if (t.berth != 0.0f && t.elapsed < 5.3f) left_before_leaving = true;
    }
  }
  EXPECT_TRUE(rested);
  EXPECT_EQ(least_door_at_rest, 0.0f);
  EXPECT_EQ(most_door, 1.0f);
  EXPECT_TRUE(right);
  EXPECT_TRUE(left);
  EXPECT_FALSE(left_before_leaving);
  // Gone on past the stop: back on the ring line, stop state cleared, doors shut.
  EXPECT_LE(s.ring.offsets[3], 340.0f);
  EXPECT_NEAR(bus->transform.origin.z, 0.0f, 1e-3f);
  EXPECT_EQ(s.bus().berth, 0.0f);
  EXPECT_EQ(s.bus().door, 0.0f);
}

TEST(TransitStop, SignsStandBesideBothBaysWithPoleBodies) {
  Stop s;
  const transit& t = s.bus();
  ASSERT_NE(t.signs, nullptr);
  ASSERT_EQ(t.poles.size(), 2u);
  EXPECT_EQ(t.signs->visibility_range_end, transit::SIGN_SIGHT);
  // Each pole 2.85 m past its stop point and 3.61 m beyond the bay lane, its body 0.85 m up.
  for (size_t k = 0; k < 2; ++k) {
    const float site = k == 0 ? transit::PICKUP : transit::EXIT;
    const vec3 p = t.poles[k]->transform.origin;
    EXPECT_NEAR(p.x, site - 2.85f, 1e-3f);
    EXPECT_NEAR(p.z, -(transit::BAY + 3.61f), 1e-3f);
    EXPECT_NEAR(p.y, 5.85f, 1e-3f);
  }
  const auto* mesh = dynamic_cast<const engine::MeshInstance*>(t.signs);
  ASSERT_NE(mesh, nullptr);
  ASSERT_NE(mesh->mesh, nullptr);
  EXPECT_FALSE(mesh->mesh->empty());
  // The ray at sign height hits the pole's body from the road.
  engine::RayQuery q;
  q.from = vec3(405.15f, 6.5f, 0.0f);
  q.to = vec3(405.15f, 6.5f, -20.0f);
  q.mask = 1;
  const engine::RayHit hit = s.physics.intersect_ray(q);
  ASSERT_TRUE(hit.hit);
  EXPECT_NEAR(hit.point.z, -(transit::BAY + 3.61f) + 0.055f, 0.02f);
  // In the live map tab the ring makes no signs.
  boulevard survey;
  survey.world.survey_only = true;
  survey.lay_out(s.path, {}, {}, {}, nullptr);
  EXPECT_EQ(survey.transit.signs, nullptr);
  EXPECT_TRUE(survey.transit.poles.empty());
}

// ---- the rider --------------------------------------------------------------------------------

struct Rider : Stop {
  walker figure{"rider"};
  street_people::Pedestrian state;
  transit::surroundings world;

  Rider() {
    state.at = transit::PICKUP;
    state.margin = 7.45f;
    world.path = &path;
    world.vehicle = &player;
    world.person = &walker_body;
    world.walking = true;
    world.camera = vec3(-2000.0f, 10.0f, 0.0f);  // far: no ground probes
  }
  // Arrives at `site` and runs the stop for `seconds`, the ring's allowance before the rider on each
  // step; `between` runs before each step. Answers the last step's `ride`.
  template <class F>
  bool stop(float site, float seconds, F&& between) {
    stand_at(site);
    bool placed = false;
    for (float time = 0.0f; time < seconds; time += STEP) {
      between(bus().elapsed);
      hold(site);
      placed = bus().ride(world, figure, state, STEP);
    }
    return placed;
  }
  bool stop(float site, float seconds) {
    return stop(site, seconds, [](float) {});
  }
  vec3 pavement(float site) const { return vec3(site, 5.0f, -7.45f); }
};

TEST(TransitRider, BoardsAtOneStopAndGetsOffAtTheOther) {
  Rider r;
  transit& t = r.bus();
  // Waiting, before the decision: the street pedestrians keep the rider.
  EXPECT_FALSE(r.stop(transit::PICKUP, 1.1f));
  // The way is free: it steps off the pavement toward the bus.
  EXPECT_TRUE(r.stop(transit::PICKUP, 0.3f));
  EXPECT_TRUE(t.boarding);
  EXPECT_LT(glm::length(r.figure.transform.origin - r.pavement(transit::PICKUP)), 1e-3f);
  EXPECT_TRUE(r.figure.visible);
  // Halfway up: between pavement and bus, raised toward the bus's floor.
  r.stop(transit::PICKUP, 1.15f);
  EXPECT_FALSE(t.aboard);
  const vec3 halfway = r.figure.transform.origin;
  EXPECT_GT(halfway.z, -7.4f);
  EXPECT_LT(halfway.z, -4.7f);
  EXPECT_GT(halfway.y, 5.0f);
  // Aboard at 3.72 s; its state handed back for after the ride.
  r.state.sign = -1.0f;
  r.state.next = 3.0f;
  r.state.activity = 2;
  r.state.hold = 1.0f;
  EXPECT_TRUE(r.stop(transit::PICKUP, 1.2f));
  EXPECT_TRUE(t.aboard);
  EXPECT_EQ(r.state.at, transit::PICKUP);
  EXPECT_EQ(r.state.sign, 1.0f);
  EXPECT_EQ(r.state.next, 12.0f);
  EXPECT_EQ(r.state.activity, 0);
  EXPECT_EQ(r.state.hold, 0.0f);
  // Standing inside, seen through the open doors; hidden once they close.
  const vec3 inside = r.cars[3]->transform * vec3(0.02f, 0.457f, 0.0f);
  EXPECT_LT(glm::length(r.figure.transform.origin - inside), 1e-3f);
  EXPECT_TRUE(r.figure.visible);
  EXPECT_TRUE(r.stop(transit::PICKUP, 1.9f));
  EXPECT_FALSE(r.figure.visible);
  EXPECT_TRUE(r.stop(transit::PICKUP, 1.0f));
  ASSERT_TRUE(t.departing);
  EXPECT_EQ(r.hold(400.0f, 5.0f), FAR);  // gone on: the stop is forgotten
  EXPECT_EQ(t.berth, 0.0f);

  // Riding along, hidden in the bus wherever it goes.
  r.cars[3]->transform.origin = vec3(300.0f, 5.0f, 0.0f);
  EXPECT_TRUE(t.ride(r.world, r.figure, r.state, STEP));
  EXPECT_FALSE(r.figure.visible);
  EXPECT_LT(glm::length(r.figure.transform.origin - vec3(300.0f, 5.457f, 0.02f)), 1e-3f);

  // The other stop: down onto the pavement by 3.72 s, then the street pedestrians take over.
  r.stop(transit::EXIT, 3.8f);
  EXPECT_FALSE(t.aboard);
  EXPECT_EQ(r.state.at, transit::EXIT);
  EXPECT_EQ(r.state.sign, 1.0f);
  EXPECT_LT(glm::length(r.figure.transform.origin - r.pavement(transit::EXIT)), 1e-3f);
  EXPECT_TRUE(r.figure.visible);
  EXPECT_FALSE(r.stop(transit::EXIT, 0.1f));
  // Facing the pavement as it stepped down (yaw toward -z).
  EXPECT_LT(r.figure.transform.basis[2].z, -0.9f);
}

TEST(TransitRider, PlayerInTheWayMakesTheRiderMissThisBus) {
  struct Case {
    const char* what;
    bool walking;        // the player on foot (else driving)
    vec3 body;           // the player's body
    vec3 car;            // the player's car (shown)
    bool free_step;      // one step of the decision window with the way free
    bool boards;
  };
  // The boarding path runs from (408, 5, -7.45) to the bus's middle near (408, 5.46, -4.63).
  const vec3 on_path(408.5f, 5.2f, -6.0f), away(-500.0f, 5.0f, -400.0f);
  for (const Case& c : std::vector<Case>{
           {"nobody near", true, away, away, false, true},
           {"on foot on the path", true, on_path, away, false, false},
           {"on foot 1.1 m off the path", true, vec3(409.1f, 5.2f, -6.0f), away, false, false},
           {"on foot 1.3 m off the path", true, vec3(409.3f, 5.2f, -6.0f), away, false, true},
           {"on foot, own car within 2.85 m", true, away, vec3(410.5f, 5.2f, -6.0f), false, false},
           {"on foot, own car 3 m off", true, away, vec3(411.0f, 5.2f, -6.0f), false, true},
           {"driving within 2.85 m", false, away, vec3(410.5f, 5.2f, -6.0f), false, false},
           {"driving, body on the path", false, on_path, away, false, true},
           {"on foot on the path but one free step", true, on_path, away, true, true},
       }) {
    Rider r;
    r.world.walking = c.walking;
    r.player.visible = true;
    r.player.transform.origin = c.car;
    bool freed = false;
    r.stop(transit::PICKUP, 4.0f, [&](float elapsed) {
      const bool window = elapsed >= 1.15f && elapsed < 1.42f;
      const bool free_now = c.free_step && window && !freed && elapsed > 1.3f;
      if (free_now) freed = true;
      r.walker_body.transform.origin = free_now ? away : c.body;
    });
    EXPECT_EQ(r.bus().aboard, c.boards) << c.what;
    if (!c.boards) {
      // Still waiting on the pavement, left to the street pedestrians.
      EXPECT_FALSE(r.bus().ride(r.world, r.figure, r.state, STEP)) << c.what;
      EXPECT_EQ(r.state.at, transit::PICKUP) << c.what;
    }
  }
}

TEST(TransitRider, BlockedAtTheOtherStopRidesOnAndASidestepMissesTheBus) {
  {
    Rider r;
    r.bus().aboard = true;
    r.walker_body.transform.origin = vec3(199.0f, 5.2f, -6.0f);
    r.stop(transit::EXIT, 6.0f);
    EXPECT_TRUE(r.bus().aboard);
    EXPECT_FALSE(r.bus().boarding);
    EXPECT_FALSE(r.figure.visible);
  }
  {
    Rider r;
    r.state.duration = 0.4f;  // sidestepping when the bus comes and through the decision
    r.stop(transit::PICKUP, 2.0f);
    r.state.duration = 0.0f;
    r.stop(transit::PICKUP, 3.0f);
    EXPECT_FALSE(r.bus().aboard);
  }
  {
    Rider r;
    r.state.offset = vec3(0.3f, 0.0f, 0.0f);  // stepped aside
    r.stop(transit::PICKUP, 4.0f);
    EXPECT_FALSE(r.bus().aboard);
  }
  {
    // Without a bus the rider walks as anyone; short of the stop, it is not picked up.
    Rider r;
    r.state.at = transit::PICKUP - 1.0f;
    r.stop(transit::PICKUP, 4.0f);
    EXPECT_FALSE(r.bus().aboard);
    r.bus().coach = nullptr;
    EXPECT_FALSE(r.bus().ride(r.world, r.figure, r.state, STEP));
  }
}

TEST(TransitRider, LiveMapTabKeepsTheStepAndTheGaitInTheState) {
  Rider r;
  r.world.survey_only = true;
  float most_lift = 0.0f;
  bool moving = false;
  r.stop(transit::PICKUP, 3.8f, [&](float) {
    most_lift = std::max(most_lift, r.state.lift);
    moving = moving || r.state.moving;
  });
  EXPECT_TRUE(r.bus().aboard);
  EXPECT_TRUE(moving);
  EXPECT_NEAR(most_lift, 0.457f, 0.01f);
  EXPECT_GE(r.state.stride, 0.0f);
  EXPECT_LT(r.state.stride, 1.0f);
}

}  // namespace
}  // namespace city
