// The cockpit view on the main object: the reversing hold, the mirrors' render requests (one a tick),
// the wings freed on a memory warning, the wiper cycle, the dashboard's readings, the navigation text
// and the physics step's wiring. Time is the fixed step; nothing here reads a clock.
#include "vehicles/cockpit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/furnish.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/render_target.h"
#include "maps/radar.h"
#include "tests/core/vehicle_road.h"
#include "vehicles/parking_assist.h"

namespace {

using city::cockpit;
using city_test::Road;
using engine::vec2;
using engine::vec3;

constexpr double STEP = 1.0 / 60.0;

// The cockpit of a game on the test road, ticked by hand.
struct Cabin {
  Road road;
  cockpit& cab;
  Cabin() : cab(*road.game.cabin) {}

  void tick(float speed, bool driving = true, bool memory_ok = true, bool reduced = false, int weather = 0,
            double dt = STEP) {
    cab.tick(dt, road.game.vehicle, speed, 0.0f, weather, driving, memory_ok, reduced);
  }
  // Which mirrors asked to be drawn since the last look (the frame then draws them).
  struct Drawn {
    bool rear = false;
    int wings = 0;
  };
  Drawn drawn() {
    Drawn d;
    d.rear = cab.rear->wants_draw();
    cab.rear->mark_drawn();
    for (engine::RenderTarget* w : cab.wings) {
      if (w->wants_draw()) ++d.wings;
      w->mark_drawn();
    }
    return d;
  }
};

TEST(Cockpit, TheReversingHoldStartsOnTheRequestAndEndsAfterItsTime) {
  Cabin c;
  // At a standstill the brake's reverse request starts parking mode at 0.36 s, before the car moves.
  c.road.game.reverse_time = 0.35f;
  c.tick(0.0f);
  EXPECT_FALSE(c.cab.assist->visible);
  EXPECT_FALSE(c.cab.frame->visible);
  c.road.game.reverse_time = 0.36f;
  c.tick(0.0f);
  EXPECT_TRUE(c.cab.assist->visible);
  EXPECT_TRUE(c.cab.frame->visible) << "the chase view shows the frame in parking mode";
  EXPECT_TRUE(c.drawn().rear) << "the switch renders the reversing camera at once";
  EXPECT_FALSE(c.cab.dash->visible);
  EXPECT_TRUE(c.cab.wings.empty()) << "no wings outside the cockpit view";
  // Released at rest: parking mode lasts 1.15 s after the last request.
  c.road.game.reverse_time = 0.0f;
  for (int i = 0; i < 68; ++i) c.tick(0.0f);  // 1.133 s
  EXPECT_TRUE(c.cab.assist->visible);
  for (int i = 0; i < 2; ++i) c.tick(0.0f);  // 1.167 s
  EXPECT_FALSE(c.cab.assist->visible);
  EXPECT_FALSE(c.cab.frame->visible);

  // Backing faster than 0.05 m/s holds it too; 0.03 m/s forward ends it at once.
  c.tick(-0.06f);
  EXPECT_TRUE(c.cab.assist->visible);
  c.tick(0.03f);
  EXPECT_FALSE(c.cab.assist->visible);
  // In the cockpit view the switch turns the mirror back into the normal one at once.
  c.cab.enabled = true;
  c.tick(-0.06f);
  c.drawn();
  c.tick(0.03f);
  EXPECT_TRUE(c.drawn().rear);
  EXPECT_TRUE(c.cab.frame->visible);
  EXPECT_FLOAT_EQ(c.cab.rear_eye->fov, cockpit::REAR_FOV);
  // Leaving the car ends it.
  c.tick(-0.06f);
  c.tick(-0.06f, false);
  EXPECT_FALSE(c.cab.assist->visible);
  EXPECT_FALSE(c.cab.frame->visible);
  EXPECT_FALSE(c.cab.dash->visible);
}

TEST(Cockpit, NoParkingModeOnTheMotorcycleOrInAWreck) {
  for (int kind = 0; kind < 2; ++kind) {
    Cabin c;
    if (kind == 0) {
      ASSERT_TRUE(c.road.game.motorcycle(true));
    } else {
      c.road.game.incidents.disabled = true;
    }
    c.road.game.reverse_time = 1.0f;
    c.tick(-0.3f);
    EXPECT_FALSE(c.cab.assist->visible) << kind;
    EXPECT_FALSE(c.cab.frame->visible) << kind;
    // Backing faster than 0.55 m/s shows the plain rear view, without the assist.
    c.tick(-0.6f);
    EXPECT_FALSE(c.cab.assist->visible) << kind;
    EXPECT_TRUE(c.cab.frame->visible) << kind;
    EXPECT_TRUE(c.drawn().rear) << kind;
    EXPECT_FLOAT_EQ(c.cab.rear_eye->fov, cockpit::REAR_FOV) << kind;
  }
}

TEST(Cockpit, ATickRendersAtMostOneMirrorButTheOneThatFirstShowsTheWings) {
  Cabin c;
  c.cab.enabled = true;
  c.tick(10.0f);
  const Cabin::Drawn first = c.drawn();
  EXPECT_TRUE(first.rear);
  EXPECT_EQ(first.wings, 2) << "both wings at their first showing";
  ASSERT_EQ(c.cab.lenses.size(), 2u);
  EXPECT_TRUE(c.cab.lenses[0]->visible);
  int rear = 0, wings = 0;
  double last_rear = c.cab.driving_time;
  double widest = 0.0;
  for (int i = 1; i < 180; ++i) {
    c.tick(10.0f);
    const Cabin::Drawn d = c.drawn();
    EXPECT_LE(int(d.rear) + d.wings, 1) << "tick " << i;
    if (d.rear) {
      ++rear;
      widest = std::max(widest, c.cab.driving_time - last_rear);
      last_rear = c.cab.driving_time;
    }
    wings += d.wings;
  }
  // The rear view every 0.075 s (every fifth step at 60 a second), the wings in between.
  EXPECT_NEAR(rear, 36, 1);
  EXPECT_NEAR(widest, 5 * STEP, 1e-6);
  EXPECT_GE(wings, 40);

  // In reduced mode at a standstill the rear view refreshes every 0.19 s.
  c.drawn();
  last_rear = -1.0;
  std::vector<double> gaps;
  for (int i = 0; i < 120; ++i) {
    c.tick(0.0f, true, true, true);
    if (c.drawn().rear) {
      if (last_rear >= 0.0) gaps.push_back(c.cab.driving_time - last_rear);
      last_rear = c.cab.driving_time;
    }
  }
  ASSERT_GE(gaps.size(), 3u);
  for (double g : gaps) EXPECT_NEAR(g, 12 * STEP, 1e-6);
}

TEST(Cockpit, WingsFreedOnAMemoryWarningComeBackAfterTheLowMemoryPeriod) {
  Cabin c;
  c.cab.enabled = true;
  c.tick(5.0f);
  ASSERT_EQ(c.cab.wings.size(), 2u);
  c.road.game.memory_warning();
  EXPECT_TRUE(c.cab.wings.empty());
  EXPECT_TRUE(c.cab.lenses.empty());
  for (int i = 0; i < 30; ++i) c.tick(5.0f, true, false);
  EXPECT_TRUE(c.cab.wings.empty()) << "not during the low-memory period";
  c.drawn();
  c.tick(5.0f);
  ASSERT_EQ(c.cab.wings.size(), 2u);
  EXPECT_EQ(c.drawn().wings, 2);
  // The side mirrors switched off in the phone: none shown, none rendered.
  c.cab.side_enabled = false;
  c.tick(5.0f);
  EXPECT_FALSE(c.cab.lenses[0]->visible);
  int wings = 0;
  for (int i = 0; i < 30; ++i) {
    c.tick(5.0f);
    wings += c.drawn().wings;
  }
  EXPECT_EQ(wings, 0);
}

// Seconds of one sweep and of the rest after it at a steady speed and weather.
struct Cycle {
  double sweep = 0.0, rest = 0.0;
};
Cycle wiper_cycle(Cabin& c, float speed, int weather) {
  constexpr double dt = 1.0 / 240.0;
  c.cab.enabled = true;
  std::vector<double> starts, ends;
  bool moving = false;
  for (int i = 0; i < 240 * 10; ++i) {
    c.tick(speed, true, true, false, weather, dt);
    const bool now = c.cab.wiper_phase > 0.0f;
    if (now && !moving) starts.push_back(c.cab.driving_time);
    if (!now && moving) ends.push_back(c.cab.driving_time);
    moving = now;
  }
  Cycle cycle;
  if (starts.size() >= 3 && ends.size() >= 2) {
    cycle.sweep = ends[1] - starts[1];
    cycle.rest = starts[2] - ends[1];
  }
  return cycle;
}

TEST(Cockpit, WipersSweepInRainAndSnowWithRestsThatShrinkWithSpeed) {
  struct Case {
    float speed;
    int weather;
    double sweep, rest;
  };
  const Case cases[] = {
      {0.0f, 2, 1.0 / 0.83, 1.82},  // snow at a standstill
      {0.0f, 1, 1.0 / 0.83, 0.48},  // rain at a standstill
      {25.0f, 1, 1.0 / 1.31, 0.0},  // rain at speed: back to back
  };
  for (const Case& k : cases) {
    Cabin c;
    const Cycle cycle = wiper_cycle(c, k.speed, k.weather);
    EXPECT_NEAR(cycle.sweep, k.sweep, 0.01) << k.speed << " " << k.weather;
    EXPECT_NEAR(cycle.rest, k.rest, 0.01) << k.speed << " " << k.weather;
  }
  // Mid-sweep the blades stand at -1.382 rad; a sweep under way finishes in the dry; ice starts none.
  Cabin c;
  c.cab.enabled = true;
  c.tick(0.0f, true, true, false, 1, 0.5 / 0.83);
  const vec3 x = c.cab.wipers[0]->transform.basis * vec3(1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(std::atan2(x.y, x.x), -1.382f, 0.01f);
  c.tick(0.0f, true, true, false, 0, 0.4 / 0.83);
  EXPECT_GT(c.cab.wiper_phase, 0.85f);
  c.tick(0.0f, true, true, false, 0, 0.2 / 0.83);
  EXPECT_EQ(c.cab.wiper_phase, 0.0f);
  for (int i = 0; i < 240; ++i) c.tick(0.0f, true, true, false, 3);
  EXPECT_EQ(c.cab.wiper_phase, 0.0f) << "ice does not start the wipers";
}

TEST(Cockpit, TheDashboardReadsGearSpeedStyleAndSteering) {
  Cabin c;
  c.cab.enabled = true;
  c.road.game.powertrain.gear = 2;
  c.road.game.powertrain.revs = 0.5f;
  c.road.game.coupe->body_style = 3;
  c.cab.tick(STEP, c.road.game.vehicle, 10.0f, 0.5f, 0, true);
  EXPECT_TRUE(c.cab.dash->visible);
  EXPECT_EQ(c.cab.readout->text, "D2  36");
  EXPECT_EQ(c.cab.drive_mode->text, "4 × 4");
  const engine::StandardMaterialRef leather =
      c.cab.finishes.at({std::string(city::dashboard::LEATHER), false});
  EXPECT_EQ(leather->albedo, city::furnish::color("34363b"));
  // The wheel turns 0.87 x steer; the speed needle 2.25 - 4.5 x 10 / 28; the rev needle 1.83 - 1.71.
  const auto turn = [](const engine::Node* n) {
    const vec3 x = n->transform.basis * vec3(1.0f, 0.0f, 0.0f);
    return std::atan2(x.y, x.x);
  };
  EXPECT_NEAR(turn(c.cab.wheel), 0.435f, 1e-4f);
  EXPECT_NEAR(turn(c.cab.needles[0]), 2.25f - 4.5f * 10.0f / 28.0f, 1e-4f);
  EXPECT_NEAR(turn(c.cab.needles[1]), 1.83f - 1.71f, 1e-4f);
  // The left indicator blinks while steering left past 0.31.
  int on = 0;
  for (int i = 0; i < 60; ++i) {
    c.cab.tick(STEP, c.road.game.vehicle, -3.0f, 0.5f, 0, true);
    on += c.cab.indicators[0]->visible;
    EXPECT_FALSE(c.cab.indicators[1]->visible);
  }
  EXPECT_GT(on, 15);
  EXPECT_LT(on, 45);
  c.road.game.powertrain.gear = 0;
  c.cab.tick(STEP, c.road.game.vehicle, -3.0f, 0.0f, 0, true);
  EXPECT_EQ(c.cab.readout->text, "R  11");
  // Every dashboard piece lies on render layer 2, which the mirrors leave out.
  EXPECT_EQ(c.cab.readout->layers, cockpit::DASH_LAYER);
  EXPECT_EQ(c.cab.rear_eye->cull_mask & cockpit::DASH_LAYER, 0u);
}

TEST(Cockpit, NavigationShowsCompassCourierAndRouteForms) {
  struct Case {
    const char* what;
    cockpit::Course course;
    vec2 car;
    const char* title;
    const char* text;
  };
  const auto heading = [](float degrees) {
    cockpit::Course k;
    const float a = glm::radians(degrees);
    k.nose = vec2(std::sin(a), -std::cos(a));  // clockwise from north (-z) toward east (+x)
    return k;
  };
  const auto route = [](float metres) {
    cockpit::Course k;
    k.route = {vec2(0.0f, -10.0f), vec2(0.0f, -500.0f)};
    k.distances = {metres - 10.0f, metres - 500.0f};
    k.goal = vec2(0.0f, -metres);
    k.nose = vec2(0.0f, -1.0f);
    k.metres = metres;
    return k;
  };
  const auto nose_of = [](vec2 nose) {
    cockpit::Course k;
    k.nose = nose;
    return k;
  };
  cockpit::Course courier;
  courier.mission = true;
  courier.checkpoint = vec2(30.0f, 40.0f);
  const Case cases[] = {
      {"north", heading(0.0f), vec2(0.0f), "ZUVENTA", "С  000°"},
      {"350", heading(350.0f), vec2(0.0f), "ZUVENTA", "С  350°"},
      {"359.6", heading(359.6f), vec2(0.0f), "ZUVENTA", "С  000°"},
      {"east", heading(90.0f), vec2(0.0f), "ZUVENTA", "В  090°"},
      {"south-west", heading(225.0f), vec2(0.0f), "ZUVENTA", "ЮЗ  225°"},
      {"route 900", route(900.0f), vec2(0.0f), "Маршрут", "900 м"},
      {"route 1234", route(1234.0f), vec2(0.0f), "Маршрут", "1.2 км"},
      {"courier", courier, vec2(0.0f), "Курьер", "50 м"},
      // A heading that is not a number, or infinite, points where a zero one does.
      {"zero heading", nose_of(vec2(0.0f)), vec2(0.0f), "ZUVENTA", "Ю  180°"},
      {"NaN heading", nose_of(vec2(NAN, -1.0f)), vec2(0.0f), "ZUVENTA", "Ю  180°"},
      {"infinite heading", nose_of(vec2(INFINITY, 0.0f)), vec2(0.0f), "ZUVENTA", "Ю  180°"},
  };
  for (const Case& k : cases) {
    const cockpit::Guidance g = cockpit::navigation(k.course, k.car);
    EXPECT_EQ(g.title, k.title) << k.what;
    EXPECT_EQ(g.distance, k.text) << k.what;
  }
  // The pointer: a target to the right turns it clockwise (negative about z), north when none.
  cockpit::Course right = route(900.0f);
  right.route = {vec2(100.0f, 0.0f)};
  right.distances = {800.0f};
  EXPECT_NEAR(cockpit::navigation(right, vec2(0.0f)).pointer, -engine::PI * 0.5f, 1e-4f);
  EXPECT_NEAR(cockpit::navigation(heading(90.0f), vec2(0.0f)).pointer, engine::PI * 0.5f, 1e-4f);
  // Within 24 m of the route's points the pointer looks at the goal itself.
  cockpit::Course near_end = route(30.0f);
  near_end.route = {vec2(-50.0f, 0.0f)};
  near_end.distances = {10.0f};
  near_end.goal = vec2(50.0f, 0.0f);
  EXPECT_NEAR(cockpit::navigation(near_end, vec2(0.0f)).pointer, -engine::PI * 0.5f, 1e-4f);

  // Through the minimap: the courier job's next checkpoint, on the screen's labels.
  Cabin c;
  c.cab.enabled = true;
  city::radar& r = *c.road.game.radar;
  r.mission = true;
  const vec3 car = c.road.game.vehicle->global_position();
  r.checkpoints = {car + vec3(0.0f, 0.0f, 1500.0f)};
  r.checkpoint = 0;
  c.tick(0.0f);
  EXPECT_EQ(c.cab.guidance->text, "Курьер");
  EXPECT_EQ(c.cab.distance_text->text, "1.5 км");
}

TEST(Cockpit, LayoutPlacesTheFrameTheWingsAndThePillarsByScreenShape) {
  struct Case {
    vec2 screen;
    float factor, top;
    engine::Rect2 frame;
    vec2 wing_size;
    float left_x, right_x, wing_y, pillar_x;
  };
  const Case cases[] = {
      {vec2(1280, 720), 1.0f, 24.0f, engine::Rect2(519.5f, 106.0f, 241.0f, 74.0f), vec2(142, 71), 176.0f,
       1280.0f - 176.0f - 142.0f, 720.0f * 0.436f, 0.995f},
      {vec2(1080, 2340), 1.66f, 172.0f,
       engine::Rect2(std::max((1080.0f - 241.0f * 1.66f) * 0.5f, 185.0f * 1.66f), 172.0f + 99.0f * 1.66f,
                     241.0f * 1.66f, 74.0f * 1.66f),
       vec2(201, 101), 42.0f, 1080.0f - 42.0f - 201.0f, 2340.0f * 0.455f, 0.359f},
      // A narrow portrait phone scales the heads-up layer below 1 and keeps the portrait places.
      {vec2(540, 1170), 0.83f, 172.0f,
       engine::Rect2(std::max((540.0f - 241.0f * 0.83f) * 0.5f, 185.0f * 0.83f), 172.0f + 99.0f * 0.83f,
                     241.0f * 0.83f, 74.0f * 0.83f),
       vec2(201, 101), 42.0f, 540.0f - 42.0f - 201.0f, 1170.0f * 0.455f, 0.359f},
  };
  for (const Case& k : cases) {
    Cabin c;
    c.cab.enabled = true;
    c.tick(1.0f);  // makes the wings
    c.cab.resize(k.screen, k.factor, k.top);
    const engine::Rect2 frame(c.cab.frame->position2d, c.cab.frame->size);
    EXPECT_NEAR(frame.position.x, k.frame.position.x, 0.01f) << k.screen.x;
    EXPECT_NEAR(frame.position.y, k.frame.position.y, 0.01f) << k.screen.x;
    EXPECT_NEAR(frame.size.x, k.frame.size.x, 0.01f) << k.screen.x;
    EXPECT_EQ(c.cab.assist->size, frame.size - vec2(10.0f)) << k.screen.x;
    ASSERT_EQ(c.cab.lenses.size(), 2u);
    const vec2 left = c.cab.lenses[0]->position2d + frame.position;
    const vec2 right = c.cab.lenses[1]->position2d + frame.position;
    EXPECT_EQ(c.cab.lenses[0]->size, k.wing_size) << k.screen.x;
    EXPECT_NEAR(left.x, k.left_x, 0.01f) << k.screen.x;
    EXPECT_NEAR(right.x, k.right_x, 0.01f) << k.screen.x;
    EXPECT_NEAR(left.y, k.wing_y, 0.01f) << k.screen.x;
    ASSERT_NE(c.cab.pillars[1], nullptr);
    EXPECT_NEAR(c.cab.pillars[1]->position().x, k.pillar_x, 1e-5f) << k.screen.x;
  }
}

TEST(Cockpit, ThePhysicsStepTicksItAndTellsThePageAndParkingResetsIt) {
  Road road(1.0f, {}, true);
  city::drive& game = road.game;
  const auto steps = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / STEP)); ++i) {
      road.world.clock.advance_seconds(STEP);
      game.physics_step(STEP);
    }
  };
  // The view button: the dashboard is shown, the body hidden.
  game.tapped["view"] = 1;
  steps(0.2);
  EXPECT_TRUE(game.cabin->dash->visible);
  EXPECT_FALSE(game.body->visible);
  EXPECT_TRUE(game.cabin->frame->visible);
  EXPECT_EQ(game.cabin->wings.size(), 2u);
  game.tapped["view"] = 1;
  steps(0.2);
  EXPECT_FALSE(game.cabin->dash->visible);
  EXPECT_FALSE(game.cabin->frame->visible);
  // Holding the brake: parking mode, the page's "rear" is "true".
  road.world.backend.set_key_held(engine::Key::s, true);
  steps(0.6);
  EXPECT_TRUE(game.cabin->assist->visible);
  EXPECT_TRUE(game.cabin->frame->visible);
  const auto& attrs = road.world.page.body;
  ASSERT_TRUE(attrs.count("data-rear"));
  EXPECT_EQ(attrs.at("data-rear"), "true");
  // Parking the car hides the assist and the frame and forgets the distance.
  game.cabin->assist->nearest = 1.0f;
  game.park_vehicle(city::drive::START, city::drive::HEADING);
  EXPECT_FALSE(game.cabin->assist->visible);
  EXPECT_FALSE(game.cabin->frame->visible);
  EXPECT_FALSE(std::isfinite(game.cabin->assist->nearest));
  EXPECT_EQ(game.cabin->last_render, -1.0);
}

}  // namespace
