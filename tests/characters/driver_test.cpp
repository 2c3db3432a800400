// The player's body against a small physics fixture: a parked car with a door hinge and a steering
// wheel, flat ground with patches of other heights (water, steps, kerbs), walls and posts, and
// bench seats. The car stands turned and away from the origin so that every vehicle-local point
// has to go through the car's frame.
#include "characters/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/town.h"
#include "engine/physics/static_body.h"
#include "tests/characters/figure_fixture.h"

namespace {

using city::driver;
using engine::vec2;
using engine::vec3;
using walker_patch = city::walker::Patch;

constexpr double STEP = 1.0 / 60.0;
constexpr float LEVEL = 10.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

struct Kerbside {
  engine::PhysicsWorld world;
  engine::Node root{"world"};
  engine::CharacterBody* car = nullptr;
  engine::Node* chassis = nullptr;
  engine::Node* model = nullptr;
  engine::Node* hinge = nullptr;
  engine::Node* wheel = nullptr;
  driver* body = nullptr;
  // Ground heights: the last patch holding a point decides, else LEVEL.
  struct Patch {
    vec2 low, high;
    float height;
  };
  std::vector<Patch> patches;
  int probes = 0;

  explicit Kerbside(std::vector<float> benches = {}) {
    car = root.add<engine::CharacterBody>(world, "vehicle", 4u, 17u);
    car->set_box({1.97f, 1.52f, 4.52f}, {0.0f, 0.8f, 0.0f});
    car->set_position({5.0f, LEVEL, -3.0f});
    car->set_rotation_scale({0.0f, 0.6f, 0.0f});
    chassis = car->add<engine::Node>("body");
    model = chassis->add<engine::Node>("coupe");
    hinge = model->add<engine::Node>("hinge");
    hinge->set_position(driver::HINGE);
    wheel = model->add<engine::Node>("helm");
    wheel->set_position({0.36f, 0.62f, 0.35f});
    std::shared_ptr<engine::Resource> r = figure_test::torso_only();
    r->set("benches", std::move(benches));
    const city::town district(r);
    body = root.add<driver>(world);
    body->setup(
        district, car, [this](const vec3& p) { return ground(p); }, hinge, wheel);
  }

  float ground(const vec3& p) {
    ++probes;
    for (auto it = patches.rbegin(); it != patches.rend(); ++it) {
      if (p.x >= it->low.x && p.x <= it->high.x && p.z >= it->low.y && p.z <= it->high.y) return it->height;
    }
    return LEVEL;
  }
  // A vehicle-local point in the world.
  vec3 local(const vec3& p) const { return car->global_transform() * p; }
  vec3 in_car(const vec3& world_point) const { return car->global_transform().inverse() * world_point; }
  // A solid box (layer 1) placed in the car's frame, or in the world's.
  engine::StaticBody* box(const vec3& centre, const vec3& size, bool car_frame = true) {
    auto* b = root.add<engine::StaticBody>(world, "wall", 1u);
    b->transform = car_frame ? car->global_transform() * engine::Transform3D::translated(centre)
                             : engine::Transform3D::translated(centre);
    b->add_box(size);
    return b;
  }
  // A wall along the car's left side whose face lies `x` metres out, from z −0.25 forward (clear of
  // the exit spots behind the door).
  void side_wall(float x) { box({x + 0.25f, 1.5f, 0.9f}, {0.5f, 3.0f, 2.3f}); }
  // The body on foot at a world point, on the ground, facing `yaw`.
  void stand(vec3 at, float yaw) {
    at.y = ground(at);
    body->walking = true;
    body->set_position(at);
    body->set_yaw(yaw);
    body->avatar->visible = true;
  }
  // In the car, seated as the integration leaves it.
  void seat() {
    body->store();
    body->seated(static_cast<float>(STEP), chassis, wheel, false);
  }
  void step(float forward = 0.0f, float turn = 0.0f, bool jump = false, bool toggle = false,
            float stick = driver::NONE) {
    body->step(STEP, forward, turn, jump, toggle, true, stick);
  }
  // Steps with the same controls until the door move ends; the number of steps it took.
  int finish_move() {
    int n = 0;
    while (body->transition > 0.0f && n < 1000) {
      step();
      ++n;
    }
    return n;
  }
};

// Every field of the body and the parts of the scene it moves, for "nothing changed".
std::vector<float> snapshot(const Kerbside& k) {
  const driver& b = *k.body;
  std::vector<float> s{static_cast<float>(b.walking),
                       static_cast<float>(b.running),
                       b.transition,
                       b.approach,
                       b.swing_limit,
                       b.timer,
                       static_cast<float>(b.motorbike),
                       b.street.x,
                       b.street.y,
                       b.street.z,
                       b.initial_angle,
                       b.step_speed,
                       b.incline,
                       b.steering_lean,
                       b.stride_speed,
                       b.road_focus.x,
                       b.road_focus.y,
                       b.pose_time,
                       b.previous_wheel,
                       b.step_probe.x,
                       b.probe_yaw,
                       b.kerb,
                       b.jump_speed,
                       b.air,
                       static_cast<float>(b.nearest),
                       static_cast<float>(b.resting),
                       b.bend,
                       b.at_bench.x,
                       b.bench_yaw,
                       b.return_spot.x,
                       b.return_angle,
                       b.velocity.x,
                       b.velocity.z,
                       static_cast<float>(b.avatar->visible)};
  for (float p : b.foot_patch) s.push_back(p);
  const engine::Transform3D t = b.global_transform();
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) s.push_back(t.basis[c][r]);
    s.push_back(t.origin[c]);
  }
  s.push_back(k.hinge->transform.basis[0][0]);
  return s;
}

// ---- the door ---------------------------------------------------------------------------------

TEST(DriverDoor, TheFirstBlockedTestAngleLimitsTheOpening) {
  // A wall beside the driver door, its face `x` out from the car's middle: the door leaf swung to
  // each test angle reaches 1.28, 1.51, 1.70, 1.85, 1.97, 2.04 and 2.07 m out.
  struct Case {
    float x;
    float opening;
  };
  const Case cases[] = {{1.2f, 0.0f},   {1.4f, 0.21f}, {1.6f, 0.42f},  {1.8f, 0.615f},
                        {1.91f, 0.79f}, {2.0f, 0.96f}, {2.05f, 1.09f}, {2.2f, 1.17f}};
  for (const Case& c : cases) {
    Kerbside k;
    k.side_wall(c.x);
    EXPECT_FLOAT_EQ(k.body->door_space(), c.opening) << c.x;
  }
  Kerbside open;
  EXPECT_FLOAT_EQ(open.body->door_space(), 1.17f);
  // The car's own box never counts, and neither does a wall on the other side.
  open.box({-1.3f, 1.0f, 0.0f}, {0.4f, 2.0f, 5.0f});
  EXPECT_FLOAT_EQ(open.body->door_space(), 1.17f);
}

TEST(DriverDoor, ARefusedMoveLeavesEveryFieldAsItWas) {
  // In the car with a wall that stops the door before 0.615, with a post on both exit spots, and on
  // foot with the same wall, outside the door zone, or with the handle's way blocked.
  struct Case {
    const char* what;
    void (*arrange)(Kerbside&);
  };
  const Case cases[] = {
      {"leaving, door blocked at 0.615",
       [](Kerbside& k) {
         k.side_wall(1.6f);
         k.seat();
       }},
      {"leaving, no exit spot",
       [](Kerbside& k) {
         k.box(driver::CAR_EXIT + vec3(0.0f, 1.0f, 0.0f), {0.3f, 2.0f, 0.3f});
         k.box(driver::OUTSIDE + vec3(0.4f, 1.0f, 0.0f), {0.3f, 2.0f, 0.3f});
         k.seat();
       }},
      {"leaving the motorcycle, its spot taken",
       [](Kerbside& k) {
         k.box(driver::BIKE_EXIT + vec3(0.0f, 1.0f, 0.0f), {0.3f, 2.0f, 0.3f});
         k.seat();
         k.body->motorbike = true;
       }},
      {"leaving onto water",
       [](Kerbside& k) {
         k.patches.push_back({{-100.0f, -100.0f}, {100.0f, 100.0f}, 0.1f});
         k.seat();
       }},
      {"boarding, door blocked at 0.615",
       [](Kerbside& k) {
         k.side_wall(1.6f);
         k.stand(k.local({1.45f, 0.0f, -1.6f}), 0.6f);
       }},
      {"boarding from outside the door zone",
       [](Kerbside& k) {
         k.stand(k.local({4.0f, 0.0f, -0.7f}), 0.6f);
       }},
      {"boarding with a post on the way to the handle",
       [](Kerbside& k) {
         k.box({2.3f, 1.0f, -0.685f}, {0.1f, 2.0f, 0.1f});
         k.stand(k.local({3.1f, 0.0f, -0.685f}), 0.6f);
       }},
      {"boarding while in the air",
       [](Kerbside& k) {
         k.stand(k.local({2.2f, 0.0f, -0.7f}), 0.6f);
         k.body->air = 0.3f;
         k.body->jump_speed = 1.0f;
       }},
  };
  for (const Case& c : cases) {
    Kerbside k;
    c.arrange(k);
    k.body->incline = 0.07f;  // a move would zero it
    const std::vector<float> before = snapshot(k);
    EXPECT_FALSE(k.body->board()) << c.what;
    EXPECT_EQ(snapshot(k), before) << c.what;
  }
  // A tap during a move is ignored as well.
  Kerbside k;
  k.seat();
  ASSERT_TRUE(k.body->board());
  k.step();
  const std::vector<float> moving = snapshot(k);
  EXPECT_FALSE(k.body->board());
  EXPECT_EQ(snapshot(k), moving);
}

TEST(DriverDoor, ExitSpotsAreTriedInOrder) {
  {
    Kerbside k;  // the car: (1.97, 0, -0.61) first
    k.seat();
    ASSERT_TRUE(k.body->board());
    EXPECT_LT(glm::length(k.in_car(k.body->street) - driver::CAR_EXIT), 1e-4f);
    EXPECT_FLOAT_EQ(k.body->street.y, LEVEL);
  }
  {
    Kerbside k;  // that one taken: the handle point
    k.box(driver::CAR_EXIT + vec3(0.25f, 1.0f, 0.0f), {0.2f, 2.0f, 0.2f});
    k.seat();
    ASSERT_TRUE(k.body->board());
    EXPECT_LT(glm::length(k.in_car(k.body->street) - driver::OUTSIDE), 1e-4f);
  }
  {
    Kerbside k;  // the motorcycle: only (1.97, 0, 0.12), even with the handle point free
    k.seat();
    k.body->motorbike = true;
    ASSERT_TRUE(k.body->board());
    EXPECT_LT(glm::length(k.in_car(k.body->street) - driver::BIKE_EXIT), 1e-4f);
  }
  {
    Kerbside k;  // a spot 1.2 m below the car is no exit; one of NaN ground neither
    k.patches.push_back({{-100.0f, -100.0f}, {100.0f, 100.0f}, LEVEL - 1.2f});
    k.seat();
    EXPECT_FALSE(k.body->board());
    k.patches.back().height = NaN;
    EXPECT_FALSE(k.body->board());
    k.patches.back().height = LEVEL + 1.05f;  // within 1.1 m: fine
    EXPECT_TRUE(k.body->board());
  }
}

TEST(DriverDoor, MovesTakeTheirTimeAndEndInTheirPlace) {
  // Boarding from the handle point: 0.3 s of walk, 0.93 s to the seat; from 3 m away about 1.02 s
  // of walk; the motorcycle always 1.15 s.
  struct Case {
    vec3 from;  // vehicle-local
    bool bike;
    double seconds;
  };
  const Case cases[] = {{driver::OUTSIDE, false, 1.23},
                        {driver::OUTSIDE + vec3(2.3f, 0.0f, 1.926f), false, 3.0 / 2.93 + 0.93},
                        {driver::BIKE_EXIT, true, 1.15}};
  for (const Case& c : cases) {
    Kerbside k;
    k.body->motorbike = c.bike;
    k.stand(k.local(c.from), 1.0f);
    ASSERT_TRUE(k.body->reachable()) << c.seconds;
    ASSERT_TRUE(k.body->board()) << c.seconds;
    EXPECT_NEAR(k.body->initial_angle, 1.0f, 1e-5f);
    const int n = k.finish_move();
    EXPECT_NEAR(n * STEP, c.seconds, 1.5 * STEP) << c.seconds;
    EXPECT_FALSE(k.body->walking);
    EXPECT_FALSE(k.body->avatar->visible);
    EXPECT_FLOAT_EQ(k.hinge->transform.basis[0][0], 1.0f);  // the door is shut again
  }
  // Leaving plays the car move backward and ends standing at the exit spot, facing along the car.
  Kerbside k;
  k.seat();
  k.body->running = true;
  ASSERT_TRUE(k.body->board());
  EXPECT_TRUE(k.body->avatar->visible);
  const int n = k.finish_move();
  EXPECT_NEAR(n * STEP, 0.3 + 0.93, 1.5 * STEP);
  EXPECT_TRUE(k.body->walking);
  EXPECT_FALSE(k.body->running);
  EXPECT_LT(glm::length(k.in_car(k.body->global_position()) - driver::CAR_EXIT), 1e-3f);
  EXPECT_NEAR(engine::angle_difference(k.body->yaw(), 0.6f), 0.0f, 1e-4f);
}

TEST(DriverDoor, APartOpenDoorSqueezesTheBodyPastIt) {
  // Leaving through a door that opens to 0.615 or 0.79: beside the free run the body is pushed
  // back along the car by up to |(−0.079, 0, −0.272)| × 1.16 (clamped) or × 1.0.
  const auto path = [](float wall) {
    Kerbside k;
    if (wall > 0.0f) k.side_wall(wall);
    k.seat();
    EXPECT_TRUE(k.body->board());
    std::vector<vec3> at;
    float widest = 0.0f;
    while (k.body->transition > 0.0f) {
      k.step();
      at.push_back(k.in_car(k.body->global_position()));
      widest = std::max(widest, -std::asin(std::clamp(k.hinge->transform.basis[2][0], -1.0f, 1.0f)));
    }
    return std::make_pair(at, widest);
  };
  const auto [free_path, free_open] = path(0.0f);
  EXPECT_NEAR(free_open, 1.17f, 0.01f);
  struct Case {
    float wall, opening, squeeze;
  };
  const float reach = std::hypot(0.079f, 0.272f);
  for (const Case& c : {Case{1.8f, 0.615f, 1.16f}, Case{1.91f, 0.79f, 1.0f}}) {
    const auto [tight, opened] = path(c.wall);
    ASSERT_EQ(tight.size(), free_path.size());
    EXPECT_NEAR(opened, c.opening, 0.01f) << c.wall;
    float most = 0.0f;
    for (size_t i = 0; i < tight.size(); ++i) {
      const vec3 d = tight[i] - free_path[i];
      most = std::max(most, glm::length(d));
      if (glm::length(d) > 1e-4f) {
        EXPECT_LT(d.z, 0.0f) << i;  // back along the car
      }
    }
    EXPECT_NEAR(most, reach * c.squeeze, 0.02f) << c.wall;
  }
}

TEST(DriverDoor, TheApproachIsSweptAndTheHandlePointItselfIsClear) {
  // From the handle point the sweep has no length: clear.
  Kerbside k;
  k.stand(k.local(driver::OUTSIDE), 0.0f);
  EXPECT_TRUE(k.body->clear_approach(k.body->global_position()));
  // A post between the body and the handle: blocked; beside the path: clear.
  Kerbside p;
  p.box({2.3f, 1.0f, -0.685f}, {0.1f, 2.0f, 0.1f});
  EXPECT_FALSE(p.body->clear_approach(p.local({3.1f, 0.0f, -0.685f})));
  EXPECT_TRUE(p.body->clear_approach(p.local({1.47f, 0.0f, -1.6f})));
  // The car itself never blocks the approach; a wall right at the handle does.
  Kerbside w;
  w.box(driver::OUTSIDE + vec3(0.0f, 1.0f, 0.0f), {0.2f, 2.0f, 0.2f});
  EXPECT_FALSE(w.body->clear_approach(w.local({2.5f, 0.0f, -0.7f})));
}

// ---- benches ----------------------------------------------------------------------------------

// A seat record at world (x, LEVEL, z) facing +z (yaw 0).
std::vector<float> seat_at(float x, float z, float yaw = 0.0f) {
  return {x, LEVEL, z, yaw};
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(DriverBench, TheNearestSeatInFrontIsChosen) {
  // Seats 30 m away from the car; the body 0.8 m from seat 0 along x unless a case moves it.
  struct Case {
    const char* what;
    std::vector<float> seats;
    vec3 body;  // offset from (30, LEVEL, 30)
    int nearest;
    void (*extra)(Kerbside&) = nullptr;
  };
  const Case cases[] = {
      {"0.11 m behind the facing line", seat_at(30.0f, 30.0f), {0.8f, 0.0f, -0.11f}, 0},
      {"0.13 m behind it", seat_at(30.0f, 30.0f), {0.8f, 0.0f, -0.13f}, -1},
      {"1.36 m away", seat_at(30.0f, 30.0f), {1.36f, 0.0f, 0.0f}, 0},
      {"1.38 m away", seat_at(30.0f, 30.0f), {1.38f, 0.0f, 0.0f}, -1},
      {"0.63 m above it", {30.0f, LEVEL - 0.63f, 30.0f, 0.0f}, {0.5f, 0.0f, 0.5f}, -1},
      {"two at the same distance: the later",
       joined({seat_at(29.0f, 30.0f), seat_at(31.0f, 30.0f)}),
       {0.0f, 0.0f, 0.2f},
       4},
      {"the nearer of two", joined({seat_at(29.0f, 30.0f), seat_at(31.0f, 30.0f)}), {-0.3f, 0.0f, 0.2f}, 0},
      {"a freed record",
       joined({{driver::NONE, LEVEL, 30.0f, 0.0f}, {engine::INF, LEVEL, 30.0f, 0.0f}, seat_at(31.0f, 30.0f)}),
       {0.5f, 0.0f, 0.2f},
       8},
      {"a broken record tail", {30.0f, LEVEL, 30.0f, 0.0f, 30.5f, LEVEL}, {0.5f, 0.0f, 0.2f}, 0},
      {"a seat walled in",
       seat_at(30.0f, 30.0f),
       {0.8f, 0.0f, 0.5f},
       -1,
       [](Kerbside& k) {
         k.box({30.0f, LEVEL + 1.0f, 29.8f}, {1.6f, 2.0f, 0.2f}, false);
       }},
      {"a seat behind its back",
       seat_at(30.0f, 30.0f),
       {0.8f, 0.0f, 0.5f},
       0,
       [](Kerbside& k) {
         k.box({30.0f, LEVEL + 1.0f, 29.55f}, {1.6f, 2.0f, 0.1f}, false);
       }},
  };
  for (const Case& c : cases) {
    Kerbside k(c.seats);
    if (c.extra != nullptr) c.extra(k);
    k.stand(vec3(30.0f, LEVEL, 30.0f) + c.body, 0.0f);
    k.body->find_bench();
    EXPECT_EQ(k.body->nearest, c.nearest) << c.what;
  }
}

TEST(DriverBench, TheDoorZoneComesBeforeAnySeat) {
  Kerbside k;
  const vec3 spot = k.local({2.0f, 0.0f, -0.7f});
  k.body->benches = seat_at(spot.x + 0.5f, spot.z - 0.2f);
  k.stand(spot, 0.6f);
  k.step(0.0f, 0.0f, false, true);  // a board tap here boards
  EXPECT_GT(k.body->transition, 0.0f);
  EXPECT_FALSE(k.body->resting);
  EXPECT_EQ(k.body->nearest, -1);
}

TEST(DriverBench, SittingDownAndGettingUp) {
  Kerbside k(seat_at(30.0f, 30.0f, 0.5f));
  const vec3 spot(30.6f, LEVEL, 30.3f);
  k.stand(spot, 2.0f);
  k.step();
  ASSERT_EQ(k.body->nearest, 0);
  // Down onto the seat in 0.58 s, ending on it facing its way.
  k.step(0.0f, 0.0f, false, true);
  EXPECT_TRUE(k.body->resting);
  int n = 1;
  while (k.body->bend < 1.0f && n < 100) {
    k.step();
    ++n;
  }
  EXPECT_NEAR(n * STEP, 0.58, 1.5 * STEP);
  EXPECT_LT(glm::length(k.body->global_position() - vec3(30.0f, LEVEL + 0.045f, 30.0f)), 1e-4f);
  EXPECT_NEAR(engine::angle_difference(k.body->yaw(), 0.5f), 0.0f, 1e-4f);
  // Walking controls do nothing on the seat.
  k.step(1.0f, 1.0f, true);
  EXPECT_LT(glm::length(k.body->global_position() - vec3(30.0f, LEVEL + 0.045f, 30.0f)), 1e-4f);
  EXPECT_EQ(k.body->air, 0.0f);
  // Up again; a tap while getting up is ignored; it ends 0.55 m in front of the seat, clear of it,
  // still facing the seat's way (the camera behind the body does not swing round).
  k.step(0.0f, 0.0f, false, true);
  EXPECT_FALSE(k.body->resting);
  k.step(0.0f, 0.0f, false, true);
  EXPECT_FALSE(k.body->resting);
  while (k.body->bend > 0.0f) {
    k.step();
    EXPECT_NEAR(engine::angle_difference(k.body->yaw(), 0.5f), 0.0f, 1e-4f);
  }
  const vec3 front = vec3(30.0f, LEVEL, 30.0f) + vec3(std::sin(0.5f), 0.0f, std::cos(0.5f)) * driver::BENCH_STAND;
  EXPECT_LT(glm::length(k.body->global_position() - front), 1e-4f);
  // A tap while going down gets up again at once, back where the body came from and facing its way.
  k.stand(spot, 2.0f);
  k.step();
  ASSERT_EQ(k.body->nearest, 0);
  k.step(0.0f, 0.0f, false, true);
  for (int i = 0; i < 10; ++i) k.step();
  const float halfway = k.body->bend;
  k.step(0.0f, 0.0f, false, true);
  EXPECT_FALSE(k.body->resting);
  EXPECT_LT(k.body->bend, halfway);
  while (k.body->bend > 0.0f) k.step();
  EXPECT_LT(glm::length(k.body->global_position() - spot), 1e-4f);
  EXPECT_NEAR(engine::angle_difference(k.body->yaw(), 2.0f), 0.0f, 1e-4f);
}

TEST(DriverBench, AnOutsideResetOfTheSeatIndexKeepsTheSeatedBodyWhole) {
  // The indoor scenes and a friend's ride clear `nearest`, and the neighbourhood may free the
  // record itself, while the body sits: it keeps the seat it chose.
  Kerbside k(seat_at(30.0f, 30.0f, 0.5f));
  k.stand({30.6f, LEVEL, 30.3f}, 2.0f);
  k.step();
  k.step(0.0f, 0.0f, false, true);
  for (int i = 0; i < 40; ++i) k.step();
  k.body->nearest = -1;
  k.body->benches[0] = engine::INF;
  for (int i = 0; i < 5; ++i) k.step();
  EXPECT_NEAR(engine::angle_difference(k.body->yaw(), 0.5f), 0.0f, 1e-4f);
  k.step(0.0f, 0.0f, false, true);
  while (k.body->bend > 0.0f) k.step();
  // Up in front of the seat it kept.
  const vec3 front = vec3(30.0f, LEVEL, 30.0f) + vec3(std::sin(0.5f), 0.0f, std::cos(0.5f)) * driver::BENCH_STAND;
  EXPECT_LT(glm::length(k.body->global_position() - front), 1e-4f);
  k.step();
  EXPECT_EQ(k.body->nearest, -1);  // the freed record is not offered again
}

// ---- walking ----------------------------------------------------------------------------------

TEST(DriverWalk, SpeedsTurnsAndTheStick) {
  struct Case {
    const char* what;
    float forward, turn;
    bool running, sprint;
    float stick;
    float speed;  // after 1 s
    float yaw;    // after 1 s, from 0
  };
  const Case cases[] = {
      {"walking", 1.0f, 0.0f, false, false, driver::NONE, 2.0f, 0.0f},
      {"backward", -1.0f, 0.0f, false, false, driver::NONE, -2.0f, 0.0f},
      {"running", 1.0f, 0.0f, true, false, driver::NONE, 4.4f, 0.0f},
      {"shift held", 0.5f, 0.0f, false, true, driver::NONE, 2.2f, 0.0f},
      {"turning left on the spot", 0.0f, 1.0f, false, false, driver::NONE, 0.0f, 2.56f},
      {"the stick ahead runs", 1.0f, 0.0f, false, false, 0.0f, 4.4f, 0.0f},
      {"the stick turns the body first", 1.0f, 1.0f, false, false, -2.0f, 4.4f, -2.0f},
  };
  for (const Case& c : cases) {
    Kerbside k;
    k.stand({30.0f, LEVEL, 30.0f}, 0.0f);
    k.body->running = c.running;
    k.body->sprint = c.sprint;
    for (int i = 0; i < 60; ++i) k.step(c.forward, c.turn, false, false, c.stick);
    EXPECT_NEAR(k.body->step_speed, c.speed, 1e-4f) << c.what;
    EXPECT_NEAR(engine::angle_difference(c.yaw, k.body->yaw()), 0.0f, 1e-3f) << c.what;
    EXPECT_FLOAT_EQ(k.body->global_position().y, LEVEL) << c.what;
  }
  // Speeding up takes 2/11 s; stopping 2/16 s.
  Kerbside k;
  k.stand({30.0f, LEVEL, 30.0f}, 0.0f);
  for (int i = 0; i < 10; ++i) k.step(1.0f);
  EXPECT_NEAR(k.body->step_speed, 10 * 11.0f * STEP, 1e-4f);
  for (int i = 0; i < 60; ++i) k.step(1.0f);
  for (int i = 0; i < 7; ++i) k.step();
  EXPECT_NEAR(k.body->step_speed, 2.0f - 7 * 16.0f * STEP, 1e-4f);
}

TEST(DriverWalk, RefusedStepsUndoTheMove) {
  // Walking east (+x) at 2 m/s from x 0 toward ground that changes at x 1.
  struct Case {
    const char* what;
    float near, far;  // ground before and beyond x = 1
    bool passes;
  };
  const Case cases[] = {
      {"the sea", 1.0f, 0.24f, false},
      {"a low shore", 1.0f, 0.25f, true},
      {"no ground at all", LEVEL, NaN, false},
      {"a drop of 1.7 m", LEVEL, LEVEL - 1.7f, false},
      {"a climb of 1.7 m", LEVEL, LEVEL + 1.7f, false},
      {"a step down of 1.6 m", LEVEL, LEVEL - 1.6f, true},
  };
  for (const Case& c : cases) {
    Kerbside k;
    k.patches.push_back({{-100.0f, 40.0f}, {1.0f, 60.0f}, c.near});
    k.patches.push_back({{1.0f, 40.0f}, {100.0f, 60.0f}, c.far});
    k.stand({0.0f, LEVEL, 50.0f}, engine::PI * 0.5f);
    for (int i = 0; i < 120; ++i) k.step(1.0f);
    const vec3 at = k.body->global_position();
    if (c.passes) {
      EXPECT_GT(at.x, 2.0f) << c.what;
      EXPECT_FLOAT_EQ(at.y, c.far) << c.what;
    } else {
      EXPECT_LE(at.x, 1.0f) << c.what;
      EXPECT_GT(at.x, 1.0f - 2.0f * STEP - 1e-4f) << c.what;  // stopped at the last good spot
      EXPECT_FLOAT_EQ(at.y, c.near) << c.what;
      EXPECT_LT(k.body->step_speed, 2.0f * 11.0f * STEP + 1e-4f) << c.what;  // dropped to 0 each time
    }
  }
  // The world's edges: x −9900 and 13900, z −19900 and 11900.
  struct Edge {
    vec3 from;
    float yaw;
  };
  for (const Edge& e :
       {Edge{{-9899.0f, LEVEL, 0.0f}, -engine::PI * 0.5f}, Edge{{13899.0f, LEVEL, 0.0f}, engine::PI * 0.5f},
        Edge{{0.0f, LEVEL, -19899.0f}, engine::PI}, Edge{{0.0f, LEVEL, 11899.0f}, 0.0f}}) {
    Kerbside k;
    k.stand(e.from, e.yaw);
    for (int i = 0; i < 120; ++i) k.step(1.0f);
    const vec3 at = k.body->global_position();
    EXPECT_TRUE(at.x >= -9900.0f && at.x <= 13900.0f && at.z >= -19900.0f && at.z <= 11900.0f)
        << at.x << " " << at.z;
    EXPECT_LT(glm::length(at - e.from), 1.01f);
  }
}

TEST(DriverWalk, WallsAndTheCarAreSlidAlong) {
  Kerbside k;
  // A wall across the way at 45°: the body slides along it instead of stopping or passing.
  auto* wall = k.root.add<engine::StaticBody>(k.world, "wall", 1u);
  wall->transform = engine::Transform3D{engine::basis_from_euler({0.0f, engine::PI * 0.25f, 0.0f}),
                                        {30.0f, LEVEL + 1.0f, 33.0f}};
  wall->add_box({30.0f, 2.0f, 0.3f});
  k.stand({30.0f, LEVEL, 30.0f}, 0.0f);
  for (int i = 0; i < 180; ++i) k.step(1.0f);
  const vec3 at = k.body->global_position();
  const vec3 normal(std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
  EXPECT_LT(glm::dot(at - vec3(30.0f, LEVEL, 33.0f), normal), -(0.15f + 0.31f) + 0.01f);  // still this side
  EXPECT_LT(at.x, 29.0f);  // slid along it to the left
  EXPECT_GT(at.z, 32.0f);
  // Walking into the car's side stops at its box.
  Kerbside c;
  c.stand(c.local({3.0f, 0.0f, 0.0f}), 0.6f - engine::PI * 0.5f);
  for (int i = 0; i < 120; ++i) c.step(1.0f);
  EXPECT_GT(c.in_car(c.body->global_position()).x, 0.985f + 0.3f);
}

// A bench's seat and legs are not solid (a person must fit standing at the seat point), yet the
// body walking at it stops in front of the seat or at its end, slides along it, and walks out of
// it when a placement put it inside; at the front the seat is offered.
TEST(DriverWalk, BenchesAreMetAsTheBackIs) {
  // One seat at (30, 30) facing +z (its length along x); the body starts at an offset, faces `yaw`
  // and walks for 2 s.
  struct Case {
    const char* what;
    vec2 from;
    float yaw;
    bool offered;  // at the end
    vec2 low, high;  // where it ends, in the seat's frame
  };
  const float x_out = driver::BENCH_HALF_LENGTH + driver::RADIUS, front = driver::BENCH_FRONT + driver::RADIUS;
  const float back = -(driver::BENCH_BACK + driver::RADIUS);
  const Case cases[] = {
      {"straight at the front", {0.2f, 2.5f}, engine::PI, true, {0.15f, front - 0.02f}, {0.25f, front + 0.02f}},
      {"at the front, slanting", {-1.0f, 2.5f}, engine::PI * 0.85f, true, {-0.2f, front - 0.02f}, {1.6f, front + 0.02f}},
      {"along the seat from its end", {2.5f, 0.0f}, -engine::PI * 0.5f, true, {x_out - 0.02f, -0.01f}, {x_out + 0.02f, 0.01f}},
      {"at its back", {0.0f, -2.5f}, 0.0f, false, {-0.01f, back - 0.02f}, {0.01f, back + 0.02f}},
      {"past its front", {2.0f, 0.5f}, -engine::PI * 0.5f, false, {-2.2f, 0.49f}, {-1.4f, 0.51f}},
      {"out of it from inside", {0.0f, 0.0f}, 0.0f, false, {-0.01f, 2.0f}, {0.01f, 5.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kerbside k(seat_at(30.0f, 30.0f, 0.0f));
    k.stand(vec3(30.0f + c.from.x, LEVEL, 30.0f + c.from.y), c.yaw);
    bool entered = false;
    for (int i = 0; i < 120; ++i) {
      const vec3 was = k.body->global_position() - vec3(30.0f, LEVEL, 30.0f);
      k.step(1.0f);
      const vec3 at = k.body->global_position() - vec3(30.0f, LEVEL, 30.0f);
      const auto inside = [&](const vec3& p) { return std::fabs(p.x) < x_out - 0.01f && p.z > back + 0.01f && p.z < front - 0.01f; };
      entered = entered || (inside(at) && !inside(was));
    }
    EXPECT_FALSE(entered);
    const vec3 at = k.body->global_position() - vec3(30.0f, LEVEL, 30.0f);
    EXPECT_GE(at.x, c.low.x);
    EXPECT_LE(at.x, c.high.x);
    EXPECT_GE(at.z, c.low.y);
    EXPECT_LE(at.z, c.high.y);
    EXPECT_EQ(k.body->nearest >= 0, c.offered) << at.x << " " << at.z;
  }
}

TEST(DriverWalk, TheJumpLiftsOnlyTheFigure) {
  Kerbside k;
  k.patches.push_back({{30.2f, -100.0f}, {100.0f, 100.0f}, LEVEL + 0.15f});  // a kerb ahead
  k.stand({30.0f, LEVEL, 30.0f}, engine::PI * 0.5f);
  for (int i = 0; i < 3; ++i) k.step(1.0f);
  k.step(1.0f, 0.0f, true);
  float apex = 0.0f;
  int airborne = 1;
  while (k.body->air > 0.0f && airborne < 200) {
    EXPECT_EQ(k.body->kerb, 0.0f);
    EXPECT_EQ(k.body->incline, 0.0f);
    EXPECT_FALSE(std::isfinite(k.body->foot_patch[0]));
    const float h = k.body->global_position().y;
    EXPECT_TRUE(h == LEVEL || h == LEVEL + 0.15f);  // the body follows the ground, not the jump
    EXPECT_FLOAT_EQ(k.body->avatar->position().y, k.body->air);
    const float before = k.body->jump_speed;
    k.step(1.0f, 0.0f, true);  // taps in the air are ignored
    if (before < 0.0f) {
      EXPECT_LE(k.body->jump_speed, 0.0f);
    }
    apex = std::max(apex, k.body->air);
    ++airborne;
  }
  EXPECT_NEAR(apex, 1.0f, 0.05f);
  EXPECT_NEAR(airborne * STEP, 0.86, 2 * STEP);
  EXPECT_EQ(k.body->jump_speed, 0.0f);
}

TEST(DriverWalk, KerbsAhead) {
  // The ground under the front probes rises by `rise` beyond x = 30.2; the body walks toward it
  // (or backs toward it) until the probes on that side read it.
  struct Case {
    const char* what;
    float rise;
    float forward;
    float kerb;
  };
  const Case cases[] = {
      {"a 0.15 m kerb", 0.15f, 1.0f, 0.15f},        {"a step down", -0.15f, 1.0f, 0.0f},
      {"0.28 m reads as 0.24", 0.28f, 1.0f, 0.24f}, {"0.31 m is no kerb", 0.31f, 1.0f, 0.0f},
      {"standing still", 0.15f, 0.0f, 0.0f},        {"backing onto it", 0.15f, -1.0f, 0.15f},
  };
  for (const Case& c : cases) {
    Kerbside k;
    const bool back = c.forward < 0.0f;
    k.patches.push_back({{30.2f, -100.0f}, {100.0f, 100.0f}, LEVEL + c.rise});
    // Facing +x walking forward, or facing −x backing up, from x 29.7 (or standing at 29.95): once
    // past 29.95 the probes on the kerb's side, 0.35 m out, were last read beyond it.
    k.stand({c.forward == 0.0f ? 29.95f : 29.7f, LEVEL, 30.0f},
            back ? -engine::PI * 0.5f : engine::PI * 0.5f);
    int n = 0;
    do {
      k.step(c.forward);
    } while (k.body->global_position().x < 29.95f && n++ < 200);
    ASSERT_LT(k.body->global_position().x, 30.2f) << c.what;
    EXPECT_FLOAT_EQ(k.body->global_position().y, LEVEL) << c.what;
    EXPECT_NEAR(k.body->kerb, c.kerb, 1e-4f) << c.what;
  }
}

TEST(DriverWalk, TheGroundPatchIsSampledAfterAMoveOrATurn) {
  Kerbside k;
  k.patches.push_back({{30.3f, -100.0f}, {100.0f, 100.0f}, LEVEL + 0.1f});    // ahead
  k.patches.push_back({{-100.0f, 30.05f}, {30.3f, 100.0f}, NaN});             // unreadable behind right
  k.patches.push_back({{-100.0f, -100.0f}, {30.3f, 29.95f}, LEVEL - 0.05f});  // lower behind left
  k.stand({30.0f, LEVEL, 30.0f}, engine::PI * 0.5f);
  k.body->sample_walkway();
  // Facing +x the body's left (+x side) is −z; the probes lie 0.118 m to either side, 0.35 m
  // behind and ahead.
  const walker_patch& p = k.body->foot_patch;
  EXPECT_FLOAT_EQ(p[0], 0.0f);  // right, behind: NaN reads level
  EXPECT_NEAR(p[1], 0.1f, 1e-5f);
  EXPECT_NEAR(p[2], -0.05f, 1e-5f);
  EXPECT_NEAR(p[3], 0.1f, 1e-5f);
  // Within 0.167 m and 0.24 rad: not sampled again.
  const int probes = k.probes;
  k.body->set_position({30.1f, LEVEL, 30.0f});
  k.body->sample_walkway();
  k.body->set_yaw(engine::PI * 0.5f + 0.2f);
  k.body->sample_walkway();
  EXPECT_EQ(k.probes, probes);
  k.body->set_yaw(engine::PI * 0.5f + 0.25f);
  k.body->sample_walkway();
  EXPECT_EQ(k.probes, probes + 4);
}

TEST(DriverWalk, AVisiblePedestrianInTheWayStopsTheBody) {
  Kerbside k;
  std::vector<city::walker*> people;
  auto* someone = k.root.add<city::walker>("pedestrian");
  people.push_back(someone);
  k.body->pedestrians = &people;
  someone->set_position({30.0f, LEVEL, 31.2f});
  k.stand({30.0f, LEVEL, 30.0f}, 0.0f);
  for (int i = 0; i < 120; ++i) k.step(1.0f);
  EXPECT_LT(k.body->global_position().z, 31.2f - 0.33f - 0.44f + 0.1f);
  EXPECT_EQ(k.body->step_speed, 0.0f);
  // Walking away from it is fine; a hidden pedestrian does not count.
  for (int i = 0; i < 30; ++i) k.step(-1.0f);
  EXPECT_LT(k.body->step_speed, -0.5f);
  someone->visible = false;
  for (int i = 0; i < 200; ++i) k.step(1.0f);
  EXPECT_GT(k.body->global_position().z, 32.0f);
}

// ---- in the vehicle ---------------------------------------------------------------------------

TEST(DriverSeat, TheSeatedFigureIsPosedAtMostFpsTimesASecond) {
  Kerbside k;
  k.seat();
  const float dt = static_cast<float>(STEP);
  // At 30 a second: every other step at 60 steps a second.
  int posed = 0;
  for (int i = 0; i < 60; ++i) {
    k.body->seated(dt, k.chassis, k.wheel, false, 0.0f, 0.0f, 30.0f);
    if (k.body->pose_time == 0.0f) ++posed;
  }
  EXPECT_NEAR(posed, 30, 1);
  // The wheel turning by 0.034 rad re-poses at once; by less it waits.
  k.body->seated(dt, k.chassis, k.wheel, false, 0.0f, 0.0f, 5.0f);
  k.wheel->set_rotation_scale({0.0f, 0.0f, 0.02f});
  k.body->seated(dt, k.chassis, k.wheel, false, 0.0f, 0.0f, 5.0f);
  EXPECT_GT(k.body->pose_time, 0.0f);
  k.wheel->set_rotation_scale({0.0f, 0.0f, 0.036f});
  k.body->seated(dt, k.chassis, k.wheel, false, 0.0f, 0.0f, 5.0f);
  EXPECT_EQ(k.body->pose_time, 0.0f);
  // With fps 0 every step; the cockpit view hides the figure and forgets the last pose, so leaving
  // it poses at once.
  for (int i = 0; i < 3; ++i) {
    k.body->seated(dt, k.chassis, k.wheel, false, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(k.body->pose_time, 0.0f);
  }
  k.body->seated(dt, k.chassis, k.wheel, true, 0.0f, 0.0f, 5.0f);
  EXPECT_FALSE(k.body->avatar->visible);
  EXPECT_EQ(k.body->previous_wheel, engine::INF);
  k.body->seated(dt, k.chassis, k.wheel, false, 0.0f, 0.0f, 5.0f);
  EXPECT_TRUE(k.body->avatar->visible);
  EXPECT_EQ(k.body->pose_time, 0.0f);
  // The body sits at the seat of the leaning body node.
  k.chassis->set_rotation_scale({0.05f, 0.0f, -0.04f});
  k.body->seated(dt, k.chassis, k.wheel, false);
  const vec3 seat = k.chassis->global_transform() * driver::SEAT;
  EXPECT_LT(glm::length(k.body->global_position() - seat), 1e-5f);
  EXPECT_FALSE(k.body->walking);
  EXPECT_TRUE(k.body->reachable());  // in the vehicle the board button is always at hand
}

TEST(DriverSeat, StorePutsEverythingAway) {
  Kerbside k(seat_at(30.0f, 30.0f));
  k.stand({30.5f, LEVEL, 30.5f}, 0.0f);
  k.body->running = true;
  k.step(1.0f, 0.3f);
  k.step(0.0f, 0.0f, false, true);  // onto the bench
  ASSERT_TRUE(k.body->resting);
  k.body->air = 0.4f;
  k.body->jump_speed = 1.0f;
  k.body->kerb = 0.1f;
  k.body->avatar->landing = 0.5f;
  k.hinge->set_rotation_scale({0.0f, -0.5f, 0.0f});
  k.body->store();
  EXPECT_FALSE(k.body->walking || k.body->running || k.body->resting);
  EXPECT_EQ(k.body->nearest, -1);
  for (float v :
       {k.body->bend, k.body->transition, k.body->step_speed, k.body->jump_speed, k.body->air, k.body->kerb,
        k.body->stride_speed, k.body->steering_lean, k.body->incline, k.body->pose_time}) {
    EXPECT_EQ(v, 0.0f);
  }
  EXPECT_EQ(k.body->previous_wheel, engine::INF);
  EXPECT_FALSE(std::isfinite(k.body->step_probe.x));
  EXPECT_FALSE(std::isfinite(k.body->foot_patch[0]));
  EXPECT_FALSE(k.body->avatar->visible);
  EXPECT_EQ(k.body->avatar->position(), vec3(0.0f));
  EXPECT_FLOAT_EQ(k.hinge->transform.basis[0][0], 1.0f);
  EXPECT_EQ(k.body->avatar->landing, 0.0f);
}

}  // namespace
