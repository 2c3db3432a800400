// The main object's fixed physics step: keys into controls, requests, button captions, the camera
// rig around the integration, the page state, and the drive test's lines and exit codes.
#include "tests/core/vehicle_road.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using city::drive;
using city_test::Road;
using engine::Key;
using engine::vec3;

void steps(Road& road, double seconds) {
  const int n = static_cast<int>(std::lround(seconds / Road::STEP));
  for (int i = 0; i < n; ++i) {
    road.world.clock.advance_seconds(Road::STEP);
    road.game.physics_step(Road::STEP);
  }
}

std::string caption(const drive& game, const char* key) {
  const engine::Button* b = game.buttons.at(key);
  return b->visible ? b->text() : "(hidden)";
}

TEST(PhysicsStep, HeldKeysDriveAndSteerTheCar) {
  struct Case {
    std::vector<Key> keys;
    float speed_low, speed_high;
    int turn;  // sign of the heading change
  };
  const Case cases[] = {
      {{}, 0.0f, 0.0f, 0},
      {{Key::w}, 10.0f, 25.0f, 0},
      {{Key::up, Key::a}, 5.0f, 25.0f, 1},
      {{Key::w, Key::right}, 5.0f, 25.0f, -1},
      {{Key::down}, -2.2f, -1.6f, 0},  // reversing after the wait, slowly
  };
  for (const Case& c : cases) {
    Road road;
    for (Key k : c.keys) road.world.backend.set_key_held(k, true);
    const vec3 from = road.game.vehicle->global_position();
    steps(road, 2.0);
    EXPECT_GE(road.game.speed, c.speed_low) << c.keys.size();
    EXPECT_LE(road.game.speed, c.speed_high) << c.keys.size();
    const float turned = engine::angle_difference(drive::HEADING, road.game.heading);
    if (c.turn == 0) {
      EXPECT_NEAR(turned, 0.0f, 1e-4f);
    } else {
      EXPECT_GT(turned * static_cast<float>(c.turn), 0.2f);
    }
    const vec3 moved = road.game.vehicle->global_position() - from;
    // Forward along the heading, backward against it.
    const vec3 f(std::sin(drive::HEADING), 0.0f, std::cos(drive::HEADING));
    if (road.game.speed > 1.0f) {
      EXPECT_GT(glm::dot(moved, f), 5.0f);
    } else if (road.game.speed < -1.0f) {
      EXPECT_LT(glm::dot(moved, f), -0.5f);
    }
    EXPECT_EQ(road.game.frames, 120);
  }
}

TEST(PhysicsStep, OnFootTheCarStaysAndTheRequestsAreConsumed) {
  Road road;
  road.game.speed = 6.0f;
  road.game.person->walking = true;
  road.world.backend.set_key_held(Key::w, true);
  const vec3 from = road.game.vehicle->global_position();
  road.game.tapped["weather"] = 1;
  road.game.tapped["view"] = 1;
  steps(road, 1.0);
  EXPECT_EQ(road.game.speed, 0.0f);
  EXPECT_EQ(road.game.vehicle->global_position(), from);
  EXPECT_TRUE(road.game.tapped.empty());
  EXPECT_FALSE(road.game.cabin->enabled);
  EXPECT_EQ(caption(road.game, "gas"), "Вперёд");
  EXPECT_EQ(caption(road.game, "drift"), "Прыжок");
}

TEST(PhysicsStep, TheJoystickWalksRelativeToTheHeadingItFroze) {
  Road road;
  drive& game = road.game;
  game.person->set_rotation_scale(vec3(0.0f, 0.4f, 0.0f));
  game.person->walking = true;
  // The first step on foot swaps the profile after the controls are read; the next one freezes the
  // body's heading for the joystick.
  steps(road, Road::STEP);
  ASSERT_TRUE(game.handset->on_foot);
  EXPECT_FALSE(game.pad->look);
  steps(road, Road::STEP);
  ASSERT_TRUE(game.pad->foot);
  EXPECT_TRUE(game.pad->look);
  EXPECT_NEAR(game.pad->direction, 0.4f, 1e-5f);
  // The body turns; the reference stays while the stick is used or at rest.
  game.person->set_rotation_scale(vec3(0.0f, 1.5f, 0.0f));
  steps(road, 0.5);
  EXPECT_NEAR(game.pad->direction, 0.4f, 1e-5f);
  // The car's door is looked for from the reference heading too.
  game.face_car();
  const vec3 door = game.vehicle->global_transform() * vec3(1.7f, 0.0f, 0.0f) - game.person->global_position();
  EXPECT_NEAR(game.chase.yaw, engine::wrap_angle(std::atan2(door.x, door.z) - 0.4f), 1e-4f);
  // Keys while the stick rests let go of it; the next step freezes the body's new heading.
  road.world.backend.set_key_held(Key::w, true);
  steps(road, Road::STEP);
  EXPECT_FALSE(game.pad->look);
  road.world.backend.set_key_held(Key::w, false);
  steps(road, Road::STEP);
  EXPECT_TRUE(game.pad->look);
  EXPECT_NEAR(game.pad->direction, 1.5f, 1e-5f);
  // Back in the car (or with arrow buttons) the reference is not in use.
  game.person->walking = false;
  steps(road, Road::STEP);
  EXPECT_FALSE(game.pad->look);
}

TEST(PhysicsStep, ResetReturnsTheCarToTheStartAlsoDuringARace) {
  for (bool race : {false, true}) {
    Road road;
    road.world.backend.set_key_held(Key::w, true);
    steps(road, 1.0);
    ASSERT_GT(road.game.speed, 3.0f);
    road.game.party.race.active = race;
    road.game.tapped["reset"] = 1;
    road.game.tapped["board"] = 1;  // dropped in a race, and refused while moving anyway
    road.world.backend.set_key_held(Key::w, false);
    steps(road, Road::STEP);
    const vec3 at = road.game.vehicle->global_position();
    EXPECT_NEAR(at.x, drive::START.x, 1e-3f) << race;
    EXPECT_NEAR(at.z, drive::START.z, 1e-3f) << race;
    EXPECT_EQ(road.game.speed, 0.0f) << race;
    EXPECT_FALSE(road.game.person->walking);
    EXPECT_TRUE(road.game.tapped.empty());
  }
}

TEST(PhysicsStep, CaptionsFollowTheSituation) {
  Road road;
  road.game.handset->analog = false;
  road.world.clock.advance_seconds(1.0);
  steps(road, Road::STEP);
  // At rest at the start with button controls.
  EXPECT_EQ(caption(road.game, "brake"), "Тормоз / R");
  EXPECT_EQ(caption(road.game, "job"), "Курьер");
  EXPECT_EQ(caption(road.game, "weather"), "Сухо");
  EXPECT_EQ(caption(road.game, "board"), "Из авто");
  EXPECT_EQ(caption(road.game, "phone"), "Меню");
  EXPECT_EQ(caption(road.game, "view"), "Салон");

  // P at rest steps the weather, and the caption with it.
  const char* names[] = {"Дождь", "Снег", "Лёд", "Сухо"};
  for (const char* name : names) {
    road.game.tapped["weather"] = 1;
    steps(road, Road::STEP);
    steps(road, Road::STEP);
    EXPECT_EQ(caption(road.game, "weather"), name);
  }

  // Reversing: the brake becomes "Назад"; moving hides the job and weather buttons and the board.
  road.world.backend.set_key_held(Key::s, true);
  steps(road, 1.0);
  EXPECT_EQ(caption(road.game, "brake"), "Назад");
  EXPECT_EQ(caption(road.game, "job"), "(hidden)");
  EXPECT_EQ(caption(road.game, "weather"), "(hidden)");
  EXPECT_EQ(caption(road.game, "phone"), "Пауза");
  const int weather = road.game.climate;
  road.game.tapped["weather"] = 1;
  steps(road, Road::STEP);
  EXPECT_EQ(road.game.climate, weather);  // not while moving

  // C toggles the cockpit view; the body is hidden in it.
  road.game.tapped["view"] = 1;
  steps(road, Road::STEP);
  EXPECT_TRUE(road.game.cabin->enabled);
  EXPECT_FALSE(road.game.body->visible);
  EXPECT_EQ(caption(road.game, "view"), "Сзади");
}

TEST(PhysicsStep, AWreckReadsRepairAndTheBoardButtonRepairsIt) {
  Road road;
  road.game.cabin->enabled = true;
  const engine::Transform3D car = road.game.vehicle->global_transform();
  road.game.incidents.strike(road.game, car * vec3(0.0f, 0.69f, 2.26f), car.basis * vec3(0.0f, 0.0f, -1.0f), 21.0f);
  ASSERT_TRUE(road.game.incidents.disabled);
  EXPECT_FALSE(road.game.cabin->enabled);
  road.world.backend.set_key_held(Key::w, true);
  steps(road, 0.5);
  road.world.frame(Road::STEP);
  EXPECT_EQ(road.game.speed, 0.0f);
  EXPECT_EQ(caption(road.game, "board"), "Ремонт");
  EXPECT_EQ(caption(road.game, "view"), "(hidden)");
  EXPECT_EQ(road.game.speed_text(), "Авария · Ремонт");
  EXPECT_FALSE(road.game.instruments->visible);
  EXPECT_FALSE(road.game.motorcycle(true)) << "no swap in a wreck";
  // "view" does nothing in a wreck; "board" repairs.
  road.game.tapped["view"] = 1;
  steps(road, Road::STEP);
  EXPECT_FALSE(road.game.cabin->enabled);
  road.world.backend.set_key_held(Key::w, false);
  road.game.tapped["board"] = 1;
  steps(road, Road::STEP);
  road.world.frame(Road::STEP);
  EXPECT_FALSE(road.game.incidents.disabled);
  EXPECT_EQ(caption(road.game, "board"), "Из авто");
  EXPECT_EQ(road.game.speed_text(), "");
  EXPECT_FALSE(road.game.person->walking) << "the tap repaired, it did not get out";
}

TEST(PhysicsStep, ChaseCameraFollowsBehindAndCockpitSitsAtTheWheel) {
  Road road;
  road.world.backend.set_key_held(Key::w, true);
  steps(road, 2.0);
  road.world.backend.set_key_held(Key::a, true);  // a turn leans the body
  steps(road, 0.1);
  road.world.backend.set_key_held(Key::a, false);
  const drive& game = road.game;
  const vec3 car = game.vehicle->global_position();
  const vec3 f(std::sin(game.heading), 0.0f, std::cos(game.heading));
  const vec3 eye = game.camera->global_position();
  EXPECT_LT(glm::dot(eye - car, f), -6.5f);  // behind, 7.2 m and more with speed
  EXPECT_GE(eye.y, car.y + 3.29f);
  // The view axis (-z) points ahead of the car, at a point in front of it.
  const vec3 view = -(game.camera->global_transform().basis * vec3(0.0f, 0.0f, 1.0f));
  EXPECT_GT(glm::dot(glm::normalize(car + f * 2.7f + vec3(0.0f, 1.22f, 0.0f) - eye), view), 0.995f);
  EXPECT_NEAR(game.camera->fov, 58.0f + 0.35f * game.chase.lens_speed, 1e-3f);
  EXPECT_FLOAT_EQ(game.camera->near, 0.05f);

  road.game.cabin->enabled = true;
  road.world.backend.set_key_held(Key::a, true);
  steps(road, Road::STEP);
  EXPECT_GT(std::fabs(game.body_roll), 0.002f);
  const vec3 at = game.vehicle->global_position();
  const vec3 f2(std::sin(game.heading), 0.0f, std::cos(game.heading));
  const vec3 left(std::cos(game.heading), 0.0f, -std::sin(game.heading));
  const vec3 head = at + left * 0.33f + f2 * 0.137f + vec3(0.0f, 1.265f + 0.38f * game.body_height, 0.0f);
  EXPECT_LT(glm::length(game.camera->global_position() - head), 1e-3f);
  EXPECT_NEAR(game.camera->fov, 58.0f + 0.089f * game.chase.lens_speed, 1e-3f);
  // It looks ahead along the car, turned about the world's z axis by 0.42 × the body roll.
  const engine::mat3 basis = game.camera->global_transform().basis;
  const vec3 ahead = -(basis * vec3(0.0f, 0.0f, 1.0f));
  EXPECT_GT(glm::dot(engine::vec2(ahead.x, ahead.z), engine::vec2(f2.x, f2.z)), 0.98f);
  const engine::mat3 unrolled = engine::basis_from_euler(vec3(0.0f, 0.0f, -0.42f * game.body_roll)) * basis;
  EXPECT_NEAR((unrolled * vec3(1.0f, 0.0f, 0.0f)).y, 0.0f, 1e-4f);  // level once the lean is taken out
}

TEST(PhysicsStep, WebPageLearnsTheSignedSpeedEveryTwelveSteps) {
  Road road(1.0f, {}, true);
  road.world.backend.set_key_held(Key::s, true);
  steps(road, 1.5);
  ASSERT_LT(road.game.speed, -1.0f);
  EXPECT_EQ(road.world.page.body["data-mode"], "drive");
  EXPECT_EQ(road.world.page.body["data-speed"], "-6");  // -1.72 m/s
  EXPECT_EQ(road.world.page.body["data-quarters"], std::to_string(road.game.quarters.size()));
  // Only changes are sent again.
  size_t sends = 0;
  for (const auto& entry : road.world.page.attribute_log) sends += entry.first == "data-climate" ? 1 : 0;
  EXPECT_EQ(sends, 1u);
}

// ---- the player on foot ------------------------------------------------------------------------

// A wall along the car's left side whose face lies `x` metres out (in the car's frame), from just
// behind the door forward: it limits the door's opening and leaves the exit spot behind it free.
void door_wall(Road& road, float x) {
  const engine::Transform3D car = road.game.vehicle->global_transform();
  road.slab(car * vec3(x + 0.25f, 3.0f, 0.9f), {0.5f, 2.3f}, Road::SOLID, 3.0f, road.game.heading);
}

// Steps until the door move that a board tap starts has ended.
void board_and_wait(Road& road) {
  road.game.tapped["board"] = 1;
  steps(road, Road::STEP);
  for (int i = 0; i < 300 && road.game.person->transition > 0.0f; ++i) steps(road, Road::STEP);
}

vec3 car_local(const drive& game, const vec3& world_point) {
  return game.vehicle->global_transform().inverse() * world_point;
}

TEST(PhysicsStepOnFoot, ABoardTapThatStartsNoMoveSaysWhy) {
  Road road;
  door_wall(road, 1.6f);  // the door opens only 0.42 rad
  steps(road, Road::STEP);
  // In the car at rest: "Слева мало места" in the readout's practice line for 1.8 s.
  road.game.tapped["board"] = 1;
  steps(road, Road::STEP);
  EXPECT_FALSE(road.game.person->walking);
  EXPECT_EQ(road.game.person->transition, 0.0f);
  road.world.frame(Road::STEP);
  EXPECT_EQ(road.game.practice_text(), "Слева мало места");
  road.world.clock.advance_seconds(1.9);
  road.world.frame(Road::STEP);
  EXPECT_NE(road.game.practice_text(), "Слева мало места");
  // On foot in the door zone: "Подойди ближе к двери" on the speed line; the caption reads "Сесть".
  drive& game = road.game;
  vec3 spot = game.vehicle->global_transform() * vec3(1.45f, 0.0f, -1.6f);
  spot.y = game.vehicle->global_position().y;
  game.person->walking = true;
  game.person->set_position(spot);
  game.person->set_yaw(game.heading);
  steps(road, Road::STEP);
  EXPECT_EQ(caption(game, "board"), "Сесть");
  game.tapped["board"] = 1;
  steps(road, Road::STEP);
  EXPECT_TRUE(game.person->walking);
  EXPECT_EQ(game.person->transition, 0.0f);
  road.world.frame(Road::STEP);
  EXPECT_EQ(game.speed_text(), "Подойди ближе к двери");
}

TEST(PhysicsStepOnFoot, OutOfTheCarAndBackThroughTheDoor) {
  Road road;
  drive& game = road.game;
  steps(road, Road::STEP);
  // The figure sits at the seat of the car's body node.
  EXPECT_LT(glm::length(game.person->global_position() - game.body->global_transform() * city::driver::SEAT),
            1e-4f);
  EXPECT_TRUE(game.person->avatar->visible);
  game.tapped["view"] = 1;  // the cockpit view hides it
  steps(road, Road::STEP);
  EXPECT_FALSE(game.person->avatar->visible);
  game.tapped["view"] = 1;
  steps(road, Road::STEP);
  EXPECT_TRUE(game.person->avatar->visible);
  // Out: the move starts in the tap's step, the buttons go, then the player stands at the exit spot.
  game.tapped["board"] = 1;
  steps(road, Road::STEP);
  EXPECT_GT(game.person->transition, 0.0f);
  EXPECT_EQ(caption(game, "board"), "(hidden)");
  EXPECT_EQ(caption(game, "gas"), "(hidden)");
  EXPECT_EQ(game.door_notice_until, 0);
  for (int i = 0; i < 300 && game.person->transition > 0.0f; ++i) steps(road, Road::STEP);
  ASSERT_TRUE(game.person->walking);
  // (on the ground: the car rides 0.02 m above it)
  EXPECT_LT(glm::length(car_local(game, game.person->global_position()) + vec3(0.0f, 0.02f, 0.0f) -
                        city::driver::CAR_EXIT),
            1e-3f);
  steps(road, 0.5);
  EXPECT_EQ(caption(game, "board"), "Сесть");
  EXPECT_EQ(caption(game, "drift"), "Прыжок");
  // The car cannot drive off while the player is out.
  road.world.backend.set_key_held(Key::w, true);
  steps(road, 0.5);
  road.world.backend.set_key_held(Key::w, false);
  EXPECT_EQ(game.speed, 0.0f);
  EXPECT_GT(game.person->step_speed, 0.0f);
  steps(road, 0.5);
  // Back in: the camera leaves the follow view for the door view and returns to the chase view.
  board_and_wait(road);
  EXPECT_FALSE(game.person->walking);
  EXPECT_EQ(caption(game, "board"), "Из авто");
  steps(road, 1.0);
  EXPECT_LT(game.walk_view, 0.01f);
}

TEST(PhysicsStepOnFoot, KeysWalkRunJumpAndResetPutsThePlayerBack) {
  Road road(1.0f, {}, true);
  drive& game = road.game;
  game.handset->profiles[1].analog = false;  // the arrow buttons on foot: the view button runs
  board_and_wait(road);
  ASSERT_TRUE(game.person->walking);
  steps(road, Road::STEP);
  EXPECT_EQ(caption(game, "view"), "Бег");
  EXPECT_EQ(caption(game, "gas"), "Вперёд");
  EXPECT_EQ(caption(game, "brake"), "Назад");
  road.world.backend.set_key_held(Key::w, true);
  steps(road, 1.0);
  EXPECT_NEAR(game.person->step_speed, 2.0f, 1e-4f);
  road.world.backend.set_key_held(Key::left_shift, true);  // Shift runs while held
  steps(road, 0.5);
  EXPECT_NEAR(game.person->step_speed, 4.4f, 1e-4f);
  road.world.backend.set_key_held(Key::left_shift, false);
  steps(road, 0.5);
  EXPECT_NEAR(game.person->step_speed, 2.0f, 1e-4f);
  game.tapped["view"] = 1;  // the run toggle
  steps(road, 0.5);
  EXPECT_TRUE(game.person->running);
  EXPECT_EQ(caption(game, "view"), "Шаг");
  EXPECT_NEAR(game.person->step_speed, 4.4f, 1e-4f);
  road.world.backend.set_key_held(Key::w, false);
  // Space jumps: the figure rises, the page learns the height in centimetres.
  game.tapped["drift"] = 1;
  steps(road, 0.4);
  EXPECT_GT(game.person->air, 0.5f);
  EXPECT_GT(std::stoi(road.world.page.body["data-height"]), 30);
  EXPECT_EQ(road.world.page.body["data-mode"], "walk");
  steps(road, 0.6);
  EXPECT_EQ(game.person->air, 0.0f);
  // R: back at the start in the car, the figure seated.
  game.tapped["reset"] = 1;
  steps(road, Road::STEP);
  EXPECT_FALSE(game.person->walking);
  EXPECT_FALSE(game.person->running);
  EXPECT_EQ(game.person->step_speed, 0.0f);
  EXPECT_LT(glm::length(game.person->global_position() - game.body->global_transform() * city::driver::SEAT),
            1e-4f);
  EXPECT_EQ(caption(game, "board"), "Из авто");
}

TEST(PhysicsStepOnFoot, ThroughANarrowDoorTheCameraLooksFromHighBehind) {
  // The door view's eye at the move's middle (sin(π × transition) = 1): 4.86 m left, 2.35 m up
  // and 2.3 m back, or the car's point (2.12, 3.54, -4.18) when the door cannot open fully.
  for (const float wall : {0.0f, 1.91f}) {
    Road road;
    if (wall > 0.0f) door_wall(road, wall);
    road.game.tapped["board"] = 1;
    vec3 eye(0.0f);
    float best = 1.0f;
    for (int i = 0; i < 120; ++i) {
      steps(road, Road::STEP);
      const float gap = std::fabs(road.game.person->transition - 0.5f);
      if (gap < best) {
        best = gap;
        eye = car_local(road.game, road.game.camera->global_position());
      }
    }
    ASSERT_LT(best, 0.02f);
    const vec3 expected = wall > 0.0f ? vec3(2.12f, 3.54f, -4.18f) : vec3(4.86f, 2.35f, -2.3f);
    EXPECT_LT(glm::length(eye - expected), 0.15f) << wall << ": " << eye.x << ", " << eye.y << ", " << eye.z;
    EXPECT_LT(road.game.person->swing_limit, wall > 0.0f ? 1.0f : 1.2f);
  }
}

TEST(DriveTest, LinesAndExitCodes) {
  struct Case {
    const char* what;
    float wall_ahead;   // m, 0 none
    float wall_behind;  // m behind the start, 0 none
    int code;
    size_t lines;
  };
  const Case cases[] = {
      {"open street", 0.0f, 0.0f, 0, 3},
      {"a wall ahead", 2.0f, 0.0f, 2, 1},
      {"a wall behind", 0.0f, 2.0f, 3, 3},
  };
  for (const Case& c : cases) {
    Road road(1.0f, {"--verify"});
    ASSERT_TRUE(road.game.self_test);
    if (c.wall_ahead > 0.0f) road.wall_ahead(c.wall_ahead);
    if (c.wall_behind > 0.0f) {
      road.game.reset_drive(drive::START, drive::HEADING + engine::PI);
      road.wall_ahead(c.wall_behind);
      road.game.respawn();
    }
    for (int i = 0; i < 400 && !road.world.loop.exit_requested(); ++i) {
      road.world.clock.advance_seconds(Road::STEP);
      road.world.loop.iterate(2.0 + i * Road::STEP);
    }
    EXPECT_TRUE(road.world.loop.exit_requested()) << c.what;
    EXPECT_EQ(road.world.loop.exit_code(), c.code) << c.what;
    std::vector<std::string> lines;
    for (const std::string& line : road.world.lines) {
      if (line.rfind("DRIVE ", 0) == 0) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), c.lines) << c.what;
    EXPECT_EQ(lines[0].rfind("DRIVE 57 (", 0), 0u) << lines[0];
    if (c.lines == 3) {
      EXPECT_EQ(lines[1].rfind("DRIVE 185 (", 0), 0u) << lines[1];
      EXPECT_EQ(lines[2].rfind("DRIVE 340 (", 0), 0u) << lines[2];
    }
  }
  EXPECT_EQ(drive::drive_line(57, vec3(-486.5f, 1.02f, -685.25f), 7.1925f),
            "DRIVE 57 (-486.500, 1.020, -685.250) 7.193");
}

TEST(DriveTest, PlayerPedalsAreLeftAloneOutsideTheTestModes) {
  Road road;
  drive::Controls c;
  c.brake = true;
  road.game.frames = 10;
  road.game.test_pedals(c);
  EXPECT_TRUE(c.brake);
  EXPECT_FALSE(c.throttle);
  road.game.self_test = true;
  road.game.test_pedals(c);
  EXPECT_TRUE(c.throttle);
  EXPECT_FALSE(c.brake);
  road.game.frames = drive::VERIFY_GAS;
  road.game.test_pedals(c);
  EXPECT_FALSE(c.throttle);
  EXPECT_TRUE(c.brake);
}

}  // namespace

namespace {

// The player's car nose to nose with ring vehicle `k`, 4.4 m between their centres (their bodies
// overlap by 0.1 m), at `speed` toward it.
engine::Node& nose_to_nose(Road& road, size_t k, float speed) {
  steps(road, 1.0 / 60.0);  // the ring places its vehicles
  engine::Node& car = *road.game.traffic.at(k);
  car.visible = true;
  const engine::Transform3D at = car.global_transform();
  const vec3 ahead = glm::normalize(vec3(at.basis[2].x, 0.0f, at.basis[2].z));
  const vec3 spot = at.origin + ahead * 4.4f;
  road.game.reset_drive(vec3(spot.x, 0.0f, spot.z), std::atan2(-ahead.x, -ahead.z));
  road.game.speed = speed;
  return car;
}

}  // namespace

// The physics step tests every step for contacts with traffic: driving into a ring vehicle standing
// ahead knocks it.
TEST(PhysicsStep, DrivingIntoARingVehicleKnocksIt) {
  Road road;
  engine::Node& car = nose_to_nose(road, 0, 10.0f);
  steps(road, 1.0 / 60.0);
  EXPECT_NE(city::road_incidents::record(car), nullptr);
  EXPECT_GT(road.game.incidents.severity, 0.0f);
}

// A ring vehicle knocked by the player stands where it stopped while he stays within 6 m; he can
// always get away from it: reverse away, or drive on, pushing it aside, also with a wall right
// behind his car.
TEST(PhysicsStep, AKnockedCarNeverPinsThePlayer) {
  struct Case {
    const char* name;
    bool wall_behind;
    Key pedal;
    float least;  // metres the car must get from where it stood, along its heading (negative: back)
  };
  const Case cases[] = {
      {"reversing away", false, Key::s, -2.0f},
      {"driving on into it", false, Key::w, 1.5f},
      {"driving on with a wall behind", true, Key::w, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Road road;
    engine::Node& car = nose_to_nose(road, 0, 6.0f);
    steps(road, 1.0);
    ASSERT_NE(city::road_incidents::record(car), nullptr);
    if (c.wall_behind) road.wall_ahead(-city::drive::CAR_BOX.z - 0.55f);
    const vec3 from = road.game.vehicle->global_position();
    const vec3 f(std::sin(road.game.heading), 0.0f, std::cos(road.game.heading));
    road.world.backend.set_key_held(c.pedal, true);
    steps(road, 4.0);
    const float moved = glm::dot(road.game.vehicle->global_position() - from, f);
    if (c.least > 0.0f) {
      EXPECT_GT(moved, c.least);
    } else {
      EXPECT_LT(moved, c.least);
    }
    EXPECT_FALSE(road.game.incidents.disabled);
  }
}
