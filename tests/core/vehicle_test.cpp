// The vehicle integration of the main object: grip by weather, the reverse timer, the collision
// response, ground following with wheel lifts, the return to the start, and the motorcycle's limits.
#include "tests/core/vehicle_road.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using city::drive;
using city_test::Road;
using engine::vec3;

float travelled_from(const vec3& from, const drive& game) {
  const vec3 at = game.vehicle->global_position();
  return glm::length(engine::vec2(at.x - from.x, at.z - from.z));
}

TEST(VehicleGrip, WeatherSetsTheGripAndTheBrakingDistance) {
  struct Case {
    int weather;
    float speed;
    float grip;
  };
  const Case cases[] = {
      {0, 20.0f, 1.0f}, {1, 5.0f, 0.79f}, {1, 19.0f, 0.695f}, {1, -24.0f, 0.6f},
      {1, 30.0f, 0.6f}, {2, 10.0f, 0.58f}, {3, 10.0f, 0.33f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(drive::weather_grip(c.weather, c.speed), c.grip, 1e-5f) << c.weather << " at " << c.speed;
  }

  // The same stop from 15 m/s takes longer on every worse road.
  float previous = 0.0f;
  for (int weather = 0; weather < 4; ++weather) {
    Road road;
    road.game.climate = weather;
    road.game.speed = 15.0f;
    const vec3 from = road.game.vehicle->global_position();
    for (int i = 0; i < 600 && road.game.speed > 0.0f; ++i) road.drive(Road::STEP, Road::brake());
    EXPECT_EQ(road.game.speed, 0.0f) << weather;
    const float distance = travelled_from(from, road.game);
    EXPECT_GT(distance, previous + 1.0f) << "weather " << weather;
    previous = distance;
  }
}

TEST(VehicleReverse, BrakeAtRestWaitsThenBacksOffSlowlyThenFaster) {
  struct Case {
    double seconds;
    bool handbrake;
    float timer;
    float low, high;  // speed range at the end
  };
  const Case cases[] = {
      {0.3, false, 0.3f, 0.0f, 0.0f},          // still waiting
      {1.2, false, 1.2f, -1.74f, -1.65f},      // backing at 1.72 m/s
      {4.5, false, 4.0f, -7.0f, -6.0f},        // the timer stops at 4 s, the cap reaches 7 m/s
      {1.2, true, 0.0f, 0.0f, 0.0f},           // the handbrake never reverses
  };
  for (const Case& c : cases) {
    Road road;
    road.drive(c.seconds, Road::brake(c.handbrake));
    EXPECT_NEAR(road.game.reverse_time, c.timer, 0.02f) << c.seconds << " s, handbrake " << c.handbrake;
    EXPECT_GE(road.game.speed, c.low) << c.seconds;
    EXPECT_LE(road.game.speed, c.high) << c.seconds;
  }
}

TEST(VehicleReverse, RollingBackwardKeepsReverseOrBrakesToAHalt) {
  Road road;
  // Already rolling backward, the brake keeps reverse engaged at once.
  road.game.speed = -3.0f;
  road.drive(Road::STEP, Road::brake());
  EXPECT_GE(road.game.reverse_time, drive::REVERSE_ENGAGE);
  EXPECT_LT(road.game.speed, -1.0f);

  // Both pedals released: braked to a halt, not coasting (coasting would still roll at -3.9 m/s).
  road.game.speed = -5.0f;
  road.drive(0.5, drive::Controls{});
  EXPECT_EQ(road.game.speed, 0.0f);
  EXPECT_EQ(road.game.reverse_time, 0.0f);
}

TEST(VehicleCollision, SpeedKeptFallsWithTheAngleOfTheHit) {
  struct Case {
    float angle;  // between the path and the wall's normal, rad
    float kept;   // share of the speed kept
  };
  const Case cases[] = {
      {0.0f, 0.28f},                           // head on: 10 m/s leaves 2.8 m/s
      {engine::PI / 3.0f, 0.61f},              // severity 0.5
      {80.0f * engine::PI / 180.0f, 0.825f},   // a scrape
  };
  for (const Case& c : cases) {
    Road road;
    road.park(0.0f, 0.0f, 0.0f);
    // A wall across +z, just beyond the box's nearest corner when the car heads `angle` off it.
    const float half_w = drive::CAR_BOX.x * 0.5f, half_l = drive::CAR_BOX.z * 0.5f;
    const float reach = half_l * std::cos(c.angle) + half_w * std::sin(c.angle);
    const vec3 at = road.game.vehicle->global_position();
    road.slab(at + vec3(0.0f, 5.0f, reach + 0.05f + 0.5f), {40.0f, 1.0f}, Road::SOLID, 10.0f);
    road.park(0.0f, 0.0f, c.angle);
    road.game.speed = 10.0f;
    // Coast up to the wall; the step that meets it keeps `kept` of the speed it came with, less
    // the coasting of that step (2.19 + 0.0023 v² m/s²).
    float ratio = 1.0f;
    for (int i = 0; i < 60 && ratio > 0.97f; ++i) {
      road.game.drift = 0.3f;  // sliding sideways into it
      const float coming = road.game.speed;
      const float coasted = coming - (2.19f + 0.0023f * coming * coming) * static_cast<float>(Road::STEP);
      road.drive(Road::STEP, drive::Controls{});
      ratio = road.game.speed / coasted;
    }
    EXPECT_NEAR(ratio, c.kept, 0.03f) << "angle " << c.angle;
    EXPECT_EQ(road.game.drift, 0.0f);
    EXPECT_EQ(road.game.respawns, 0);
  }
}

TEST(VehicleCollision, AWallAheadStopsTheCarWithoutPassingThrough) {
  Road road;
  road.wall_ahead(3.0f);
  const vec3 from = road.game.vehicle->global_position();
  road.drive(3.0, Road::gas());
  EXPECT_LT(travelled_from(from, road.game), 3.05f);
  EXPECT_LT(road.game.speed, 1.0f);
}

// Only a new contact is a hit; a contact that goes on keeps what the slide makes of the motion. A
// car pressed against a railing at a shallow angle with the gas held drives on along it, and one
// pushing into a wall head-on stays there without being hit again every step.
TEST(VehicleCollision, AContactThatGoesOnIsOneHit) {
  struct Case {
    const char* name;
    float angle;   // of the heading off the wall's line, rad
    float coming;  // m/s
    double seconds;
    float low, high;  // speed range at the end
    float peak;       // the fastest the car goes once it has hit
  };
  const Case cases[] = {
      // 52 s held at a 2.4 degree railing when every step of the scrape was a new hit.
      {"grazing a railing at 2.4 degrees", 2.4f * engine::PI / 180.0f, 15.0f, 4.0, 15.0f, 25.0f, 25.0f},
      // Pressed into the wall at 6 degrees, the car grinds down to what the gas makes up for.
      {"scraping along a wall at 6 degrees", 6.0f * engine::PI / 180.0f, 15.0f, 3.0, 9.0f, 16.0f, 16.0f},
      {"gas held head-on against a wall", engine::PI * 0.5f, 10.0f, 3.0, -0.01f, 0.3f, 2.9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    road.park_beside_wall(c.angle);
    road.game.speed = c.coming;
    float peak = 0.0f;
    const int steps = static_cast<int>(std::lround(c.seconds / Road::STEP));
    for (int i = 0; i < steps; ++i) {
      drive::Controls gas = Road::gas();
      road.game.integrate(Road::STEP, gas);
      if (road.game.hits > 0) peak = std::max(peak, road.game.speed);
    }
    EXPECT_EQ(road.game.hits, 1);
    EXPECT_LE(road.game.since_contact, drive::CONTACT_GAP) << "still against the wall";
    EXPECT_GE(road.game.speed, c.low);
    EXPECT_LE(road.game.speed, c.high);
    EXPECT_LE(peak, c.peak);
    EXPECT_EQ(road.game.respawns, 0);
  }
}

// A wall hit strikes the car once per contact: head-on at 80 km/h it is wrecked at once, dented and
// stopped dead; a scrape along a wall that goes on, the car steered into it with the gas held, is a
// single strike however long it lasts.
TEST(VehicleCollision, AWallStrikesTheCarOncePerContact) {
  struct Case {
    const char* name;
    float angle;  // of the heading off the wall's line, rad
    float coming;
    float turn;  // held steering, toward the wall when negative
    bool wrecked;
  };
  const Case cases[] = {
      {"head-on at 80 km/h", engine::PI * 0.5f, 80.0f / 3.6f, 0.0f, true},
      {"steered along a wall at 25 degrees", 25.0f * engine::PI / 180.0f, 20.0f, -1.0f, false},
      {"pressed along a wall at 40 degrees", 40.0f * engine::PI / 180.0f, 16.0f, -0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    road.park_beside_wall(c.angle);
    road.game.speed = c.coming;
    int strikes = 0;
    float cooldown = 0.0f;
    for (int i = 0; i < static_cast<int>(std::lround(3.0 / Road::STEP)); ++i) {
      drive::Controls gas = Road::gas();
      gas.turn = c.turn;
      road.game.integrate(Road::STEP, gas);
      if (road.game.incidents.cooldown > cooldown) ++strikes;
      cooldown = road.game.incidents.cooldown;
    }
    EXPECT_EQ(strikes, 1);
    EXPECT_EQ(road.game.hits, 1);
    EXPECT_EQ(road.game.incidents.disabled, c.wrecked);
    int dents = 0;
    for (const engine::vec4& d : road.game.coupe->damage) dents += d.w > 0.0f ? 1 : 0;
    EXPECT_EQ(dents, 1);
    if (c.wrecked) {
      EXPECT_EQ(road.game.speed, 0.0f);
    }
  }
}

TEST(VehicleGround, TheCarRidesOnTheGroundAndItsWheelsFeelSteps) {
  struct Case {
    float step;  // height of a slab under the left wheels only
    float left, right;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f},
      {0.1f, 0.1f, 0.0f},
      {0.3f, 0.18f, 0.0f},  // clamped
      {0.6f, 0.0f, 0.0f},   // a kerb face this high is ignored
  };
  for (const Case& c : cases) {
    Road road(3.0f);
    road.park(0.0f, 0.0f, 0.0f);  // heading +z: the car's left is world +x
    const vec3 at = road.game.vehicle->global_position();
    if (c.step > 0.0f) road.slab(vec3(at.x + 2.0f, 3.0f + c.step, at.z), {2.6f, 10.0f}, Road::GROUND);
    road.drive(Road::STEP, drive::Controls{});
    EXPECT_NEAR(road.game.vehicle->global_position().y, 3.02f, 1e-3f);
    EXPECT_NEAR(road.game.front, 3.0f, 1e-3f);
    // Wheels in the order right-rear, right-front, left-rear, left-front.
    EXPECT_NEAR(road.game.lifts[0], c.right, 1e-3f) << c.step;
    EXPECT_NEAR(road.game.lifts[1], c.right, 1e-3f) << c.step;
    EXPECT_NEAR(road.game.lifts[2], c.left, 1e-3f) << c.step;
    EXPECT_NEAR(road.game.lifts[3], c.left, 1e-3f) << c.step;
  }
}

TEST(VehicleGround, UphillTheFrontAxleRidesHigher) {
  Road road(1.0f);
  road.park(0.0f, 0.0f, 0.0f);
  const vec3 at = road.game.vehicle->global_position();
  // A ramp rising 0.1 m per metre toward +z.
  auto ramp = std::make_unique<engine::StaticBody>(road.world.physics, "ramp", Road::GROUND);
  ramp->transform.basis = engine::basis_from_euler(vec3(-std::atan(0.1f), 0.0f, 0.0f));
  ramp->transform.origin = vec3(at.x, 2.0f - 1.0f, at.z);
  ramp->add_box(vec3(20.0f, 2.0f, 40.0f));
  road.game.add_child(std::move(ramp));
  road.drive(Road::STEP, drive::Controls{});
  EXPECT_NEAR(road.game.front - road.game.rear, 0.28f, 0.02f);  // 0.1 × the 2.8 m wheelbase
  EXPECT_NEAR(road.game.vehicle->global_position().y, (road.game.front + road.game.rear) * 0.5f + 0.02f, 1e-4f);
}

TEST(VehicleRespawn, OutOfTheWorldOrInTheSeaTheCarReturnsToTheStart) {
  struct Case {
    const char* what;
    vec3 at;
    float ground;  // height of a slab laid there; below 0 none
    bool back;
  };
  const Case cases[] = {
      {"on the street", drive::START + vec3(50.0f, 0.0f, 0.0f), -1.0f, false},
      {"beyond the west edge", vec3(-9950.0f, 0.0f, -686.0f), 5.0f, true},
      {"beyond the north edge", vec3(-490.0f, 0.0f, 11950.0f), 5.0f, true},
      {"over open water", vec3(3000.0f, 0.0f, 3000.0f), -1.0f, true},
      {"on a shore below sea level", vec3(3000.0f, 0.0f, 3000.0f), 0.2f, true},
      {"on a shore just above it", vec3(3000.0f, 0.0f, 3000.0f), 0.3f, false},
  };
  for (const Case& c : cases) {
    Road road;
    if (c.ground >= 0.0f) road.slab(vec3(c.at.x, c.ground, c.at.z), {200.0f, 200.0f}, Road::GROUND);
    road.game.park_vehicle(c.at, 0.5f);
    road.game.speed = 3.0f;
    road.drive(Road::STEP, drive::Controls{});
    const vec3 now = road.game.vehicle->global_position();
    const float from_start = glm::length(engine::vec2(now.x - drive::START.x, now.z - drive::START.z));
    EXPECT_EQ(road.game.respawns, c.back ? 1 : 0) << c.what;
    if (c.back) {
      EXPECT_LT(from_start, 0.01f) << c.what;
      EXPECT_EQ(road.game.speed, 0.0f) << c.what;
      EXPECT_NEAR(road.game.heading, drive::HEADING, 1e-6f) << c.what;
      EXPECT_NEAR(now.y, 1.0f, 1e-3f) << c.what;  // settled on the start street
    } else {
      EXPECT_GT(from_start, 1.0f) << c.what;
    }
  }
}

TEST(VehicleSafety, BrokenStateNeverReachesTheTransforms) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Road road;
  road.game.speed = nan;
  road.game.drift = nan;
  road.game.heading = nan;
  road.game.front = nan;
  road.drive(0.5, Road::gas());
  const engine::Transform3D placed = road.game.vehicle->global_transform();
  EXPECT_TRUE(engine::finite(placed.origin));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine::finite(placed.basis[i]));
  EXPECT_TRUE(engine::finite(road.game.camera->global_position()));
  EXPECT_TRUE(std::isfinite(road.game.speed));
}

TEST(VehicleMotorcycle, SwapsOnlyAtRestAndReversesNoFasterThanItsLimit) {
  Road road;
  road.game.speed = 5.0f;
  EXPECT_FALSE(road.game.motorcycle(true));  // moving
  EXPECT_FALSE(road.game.riding());
  road.game.speed = 0.0f;
  ASSERT_TRUE(road.game.motorcycle(true));
  EXPECT_TRUE(road.game.riding());
  EXPECT_FALSE(road.game.coupe->visible);
  EXPECT_EQ(road.game.vehicle_box, drive::MOTO_BOX);
  EXPECT_TRUE(road.game.motorcycle(true));  // already on it

  road.drive(5.0, Road::brake());
  EXPECT_GE(road.game.speed, -drive::MOTO_REVERSE - 1e-4f);
  EXPECT_LT(road.game.speed, -2.3f);
  EXPECT_EQ(road.game.lifts, (std::array<float, 4>{}));

  road.game.speed = 0.0f;
  ASSERT_TRUE(road.game.motorcycle(false));
  EXPECT_EQ(road.game.vehicle_box, drive::CAR_BOX);
  EXPECT_TRUE(road.game.coupe->visible);
}

TEST(VehicleMotorcycle, LeanDiveAndPitchPoseTheBodyAndAResetSettlesThem) {
  Road road;
  ASSERT_TRUE(road.game.motorcycle(true));
  city::moto& bike = *road.game.moto;
  ASSERT_TRUE(bike.built);
  EXPECT_TRUE(bike.visible);
  // Up to speed, then a left turn: the machine leans left and the body rolls with it.
  road.drive(3.0, Road::gas());
  drive::Controls left = Road::gas();
  left.turn = 1.0f;
  road.drive(1.0, left);
  EXPECT_LT(bike.roll, -0.3f);
  EXPECT_FLOAT_EQ(road.game.body_roll, bike.roll);
  EXPECT_GT(bike.fork->transform.basis[2][0], 0.0f);  // the fork turned left
  // The rider sits on the seat with the machine.
  const vec3 seat = road.game.body->global_transform() * city::moto::SEAT;
  EXPECT_LT(glm::length(road.game.person->global_position() - seat), 1e-3f);
  // Braking dives the fork: the body drops and pitches nose down.
  road.drive(0.4, Road::brake());
  EXPECT_GT(bike.dive, 0.03f);
  EXPECT_FLOAT_EQ(road.game.body_height, -0.5f * bike.dive);
  EXPECT_NEAR(road.game.body_pitch, std::atan2(road.game.rear - road.game.front + bike.dive, drive::MOTO_BASE), 1e-6f);
  EXPECT_GT(road.game.body_pitch, 0.0f);
  EXPECT_FLOAT_EQ(bike.rear->emission_energy, city::moto::LAMP_BRAKING);

  road.park(0.0f, 0.0f, drive::HEADING);
  EXPECT_EQ(bike.roll, 0.0f);
  EXPECT_EQ(bike.dive, 0.0f);
  EXPECT_EQ(bike.dive_rate, 0.0f);
  EXPECT_EQ(bike.prior_speed, 0.0f);
  EXPECT_EQ(bike.sliders->position(), vec3(0.0f));
  EXPECT_EQ(road.game.body_roll, 0.0f);
  EXPECT_EQ(road.game.body_height, 0.0f);
}

}  // namespace
