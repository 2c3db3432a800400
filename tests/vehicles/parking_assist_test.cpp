// The parking assist: zone depths from the sweeps and the actors' footprints, the caption and the
// speed cap, the guide lines, what the overlay draws, and the creep in the physics step.
#include "vehicles/parking_assist.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/camera.h"
#include "tests/core/vehicle_road.h"
#include "vehicles/cockpit.h"

namespace {

using city::parking_assist;
using city_test::Road;
using engine::vec2;
using engine::vec3;

// Marks a zone with nothing in it. The tests tell such a zone from a measured one with
// std::isfinite, and a minimum over the zones stays infinite while all of them are clear.
constexpr float INF = engine::INF;

// A car on the test road with obstacles placed in its own frame.
struct Yard {
  // Must stay declared before `assist`: members are initialised in order of declaration, and the
  // constructor reaches the assist through road.game.cabin.
  Road road;
  parking_assist& assist;
  Yard() : assist(*road.game.cabin->assist) {}

  engine::Transform3D car() const { return road.game.vehicle->global_transform(); }
  // A solid box `size` (across, along) whose near face lies `gap` behind the bumper, centred at x.
  void block(float x, float gap, vec2 size) {
    // Behind the car is negative z, and half the block's length is added so that `gap` is counted
    // to its near face, not its centre. With BUMPER at 2.26, a gap of 0.3 and a length of 1, the
    // centre lies at z = -3.06 and the face at -2.56.
    const vec3 centre = car() * vec3(x, 5.0f, -(parking_assist::BUMPER + gap + size.y * 0.5f));
    road.slab(centre, size, Road::SOLID, 10.0f, road.game.heading);
  }
  void measure(float grade = 0.0f) {
    assist.measure(road.game.services().physics, car(), grade, {road.game.vehicle, road.game.person.get()});
    // `nearest` is worked out here from the three zones, because this helper calls the sweeps
    // directly and does not go through the cockpit's render_rear.
    assist.nearest = std::min({assist.depths[0], assist.depths[1], assist.depths[2]});
  }
};

TEST(ParkingAssist, SweepsFindWallsAndBlocksByZone) {
  // Depths are listed by zone index: zone 0 is the car's left, on positive x, and zone 2 its
  // right. The 0.5 m block at x = 0.66 spans 0.41 to 0.91 and so touches zone 0 alone, while the
  // 40 m walls fill all three. The caption and the cap are compared only when some zone is finite.
  // A gap of -0.1 puts the block over the bumper line, and the depth must then read 0, not a
  // negative number.
  struct Case {
    const char* what;
    float x, gap;
    vec2 size;
    std::array<float, 3> depths;
    const char* caption;
    float cap;
  };
  const Case cases[] = {
      {"nothing", 0.0f, 50.0f, vec2(4.0f, 1.0f), {INF, INF, INF}, "", 1.72f},
      {"wall 0.3 m", 0.0f, 0.3f, vec2(40.0f, 1.0f), {0.3f, 0.3f, 0.3f}, "СТОП", 0.426f},
      {"left third 1.24 m", 0.66f, 1.24f, vec2(0.5f, 0.5f), {1.24f, INF, INF}, "1,2 м", 1.075f},
      {"right third 2.5 m", -0.7f, 2.5f, vec2(0.4f, 0.5f), {INF, INF, 2.5f}, "2,5 м", 1.72f},
      {"touching", 0.0f, -0.1f, vec2(40.0f, 1.0f), {0.0f, 0.0f, 0.0f}, "СТОП", 0.42f},
  };
  for (const Case& k : cases) {
    Yard y;
    y.block(k.x, k.gap, k.size);
    y.measure();
    for (size_t j = 0; j < 3; ++j) {
      if (std::isfinite(k.depths[j])) {
        EXPECT_NEAR(y.assist.depths[j], k.depths[j], 0.03f) << k.what << " zone " << j;
      } else {
        EXPECT_FALSE(std::isfinite(y.assist.depths[j])) << k.what << " zone " << j;
      }
    }
    if (std::isfinite(y.assist.nearest)) {
      EXPECT_EQ(parking_assist::caption(y.assist.nearest), k.caption) << k.what;
      EXPECT_NEAR(parking_assist::speed_cap(y.assist.nearest), k.cap, 0.01f) << k.what;
    }
  }
  EXPECT_EQ(parking_assist::tint(0.3f), engine::Color::hex(parking_assist::STOP));
  EXPECT_EQ(parking_assist::tint(1.24f), engine::Color::hex(parking_assist::CLOSE));
  EXPECT_EQ(parking_assist::tint(1.69f), engine::Color::hex(parking_assist::OPEN));
  // The same cap as at contact: it levels off at 0.42 and does not fall to zero, so the car can
  // still creep the last centimetres.
  EXPECT_NEAR(parking_assist::speed_cap(0.1f), 0.42f, 1e-6f);
}

TEST(ParkingAssist, OnASlopeTheSweepsTiltWithTheGrade) {
  // A low kerb 1 m behind: level sweeps pass over it (it stops below their box), tilted ones meet it.
  Yard y;
  const vec3 top = y.car() * vec3(0.0f, 0.05f, -(parking_assist::BUMPER + 1.0f + 0.5f));
  y.road.slab(top, vec2(40.0f, 1.0f), Road::SOLID, 0.1f, y.road.game.heading);
  // Both measurements use the same yard and kerb, so the grade alone accounts for the different
  // result.
  y.measure(0.0f);
  EXPECT_FALSE(std::isfinite(y.assist.nearest));
  y.measure(0.34f);
  EXPECT_TRUE(std::isfinite(y.assist.nearest));
  EXPECT_LT(y.assist.nearest, 3.0f);
}

// The nearest w of a footprint within each zone, by sampling the rectangle densely.
std::array<float, 3> sampled(vec3 centre, vec3 forward, vec2 half) {
  std::array<float, 3> out{INF, INF, INF};
  const vec2 along = glm::normalize(vec2(forward.x, forward.z));
  const vec2 side(-along.y, along.x);
  for (int a = -200; a <= 200; ++a) {
    for (int b = -200; b <= 200; ++b) {
      const vec2 p = vec2(centre.x, centre.z) + along * (half.y * a / 200.0f) + side * (half.x * b / 200.0f);
      // p.y holds the z coordinate, so w is the distance behind the bumper. It goes negative for
      // points ahead of the bumper line, and those count as 0 below.
      const float w = -p.y - parking_assist::BUMPER;
      for (size_t j = 0; j < 3; ++j) {
        if (p.x >= parking_assist::ZONE_FROM[j] && p.x <= parking_assist::ZONE_TO[j] && w <= 3.0f) {
          out[j] = std::min(out[j], std::max(0.0f, w));
        }
      }
    }
  }
  return out;
}

TEST(ParkingAssist, FootprintsCountTheirNearestEdgeInEachZone) {
  struct Case {
    const char* what;
    vec3 centre, forward;
    vec2 half;
  };
  // All positions are in the car's frame. The third row lies crosswise, so its half width of 0.9
  // counts along z: it spans -4.4 to -2.6, which leaves 0.34 m to the bumper at 2.26.
  const Case cases[] = {
      {"pedestrian 2 m behind the middle", vec3(0.0f, 0.0f, -4.26f), vec3(0.0f, 0.0f, 1.0f), vec2(0.31f)},
      {"bus crossing at an angle", vec3(0.4f, 0.0f, -7.5f), vec3(std::cos(0.5f), 0.0f, std::sin(0.5f)),
       vec2(1.3f, 6.0f)},
      {"car over the bumper line", vec3(-1.0f, 0.0f, -3.5f), vec3(1.0f, 0.0f, 0.0f), vec2(0.9f, 2.2f)},
      {"car turned behind on the left", vec3(1.5f, 0.0f, -5.0f), vec3(0.6f, 0.0f, 0.8f), vec2(0.9f, 2.2f)},
  };
  for (const Case& k : cases) {
    parking_assist a;
    a.footprint(k.centre, k.forward, k.half);
    const std::array<float, 3> expected = sampled(k.centre, k.forward, k.half);
    for (size_t j = 0; j < 3; ++j) {
      if (std::isfinite(expected[j])) {
        EXPECT_NEAR(a.depths[j], expected[j], 0.03f) << k.what << " zone " << j;
      } else {
        EXPECT_FALSE(std::isfinite(a.depths[j])) << k.what << " zone " << j;
      }
    }
  }
  parking_assist a;
  a.footprint(vec3(0.0f, 0.0f, -4.26f), vec3(0.0f, 0.0f, 1.0f), vec2(0.31f));
  // The near edge is 4.26 - 0.31 = 3.95 m behind the car's origin, and taking off BUMPER (2.26)
  // leaves 1.69.
  EXPECT_NEAR(a.depths[1], 1.69f, 1e-4f);
  // Out of the watched box: too high, too far aside, too far back, ahead of the car.
  for (const vec3 at :
       {vec3(0.0f, 2.0f, -4.0f), vec3(6.5f, 0.0f, -4.0f), vec3(0.0f, 0.0f, -10.5f), vec3(0.0f, 0.0f, 2.5f)}) {
    // Each position fails on one count only. The high one spans z from -7 to -1, across the bumper
    // line, so its height alone rules it out. The one ahead spans -0.5 to 5.5, where w is negative
    // throughout: clamping without rejecting it first would report contact.
    parking_assist b;
    b.footprint(at, vec3(0.0f, 0.0f, 1.0f), vec2(1.0f, 3.0f));
    EXPECT_FALSE(std::isfinite(std::min({b.depths[0], b.depths[1], b.depths[2]})));
  }
}

TEST(ParkingAssist, RefreshCountsThePedestriansAndTrafficNearTheCar) {
  Yard y;
  // Both lists are emptied so that the one car placed below is the only vehicle that can set
  // `nearest`.
  y.road.game.traffic.clear();
  y.road.game.commute.fleet.clear();
  // A traffic car standing crosswise 1 m behind the bumper.
  engine::Node* other = y.road.game.add<engine::Node>("car");
  engine::Transform3D placed = y.car();
  placed.origin = y.car() * vec3(0.0f, 0.0f, -(parking_assist::BUMPER + 1.0f + 1.0f));
  // The quarter turn points the car's side at the bumper, so its half width, not its half length,
  // shortens the 2 m between the bumper and its centre.
  placed.basis = y.car().basis * engine::basis_from_euler(vec3(0.0f, engine::PI * 0.5f, 0.0f));
  other->set_global_transform(placed);
  y.road.game.traffic = {other};
  city::cockpit& cab = *y.road.game.cabin;
  // Goes through the cockpit, not Yard::measure, so this also covers the gathering of actors and
  // the update of `nearest`.
  cab.render_rear(y.road.game.vehicle, true);
  const vec2 half = city::road_incidents::size_of(*other);
  EXPECT_NEAR(y.assist.nearest, 2.0f - half.x, 0.01f);
  other->visible = false;
  cab.render_rear(y.road.game.vehicle, true);
  EXPECT_FALSE(std::isfinite(y.assist.nearest)) << "hidden actors do not count";
}

TEST(ParkingAssist, GuideLinesAreStraightWithTheWheelStraightAndBendWhenItTurns) {
  Yard y;
  city::cockpit& cab = *y.road.game.cabin;
  cab.render_rear(y.road.game.vehicle, true);  // aims the reversing camera
  const engine::Camera& camera = *cab.rear_eye;
  // Path points are fractions of the glass. They are scaled to 336 by 96 first, since a distance
  // mixing two unequally stretched axes would mean little. The cross product with the unit chord
  // `d` is then the distance from the chord; the two ends must differ, or `d` cannot be
  // normalised.
  const auto bend = [](const std::vector<vec2>& line) {
    // The largest distance of a point from the chord between the first and the last.
    const vec2 a = line.front() * vec2(336.0f, 96.0f), b = line.back() * vec2(336.0f, 96.0f);
    const vec2 d = glm::normalize(b - a);
    float worst = 0.0f;
    for (const vec2& p : line) {
      const vec2 v = p * vec2(336.0f, 96.0f) - a;
      worst = std::max(worst, std::fabs(v.x * d.y - v.y * d.x));
    }
    return worst;
  };
  y.assist.project(y.car(), camera, 0.0f, 0.0f);
  ASSERT_EQ(y.assist.paths[0].size(), 10u);
  EXPECT_LT(bend(y.assist.paths[0]), 0.05f);
  EXPECT_LT(bend(y.assist.paths[1]), 0.05f);
  // The car's left corner shows on the left of the mirrored glass, and the lines close in with depth.
  EXPECT_LT(y.assist.paths[0][0].x, 0.5f);
  EXPECT_GT(y.assist.paths[1][0].x, 0.5f);
  // Point 0 is the nearest to the car and point 9 the farthest, so perspective must make the gap
  // between the lines shrink from one to the other.
  EXPECT_GT(y.assist.paths[1][0].x - y.assist.paths[0][0].x, y.assist.paths[1][9].x - y.assist.paths[0][9].x);
  // 1.97 m apart in the car's frame.
  const vec3 l = city::handling::backing_path(1.12f, 0.0f, parking_assist::HALF);
  const vec3 r = city::handling::backing_path(1.12f, 0.0f, -parking_assist::HALF);
  EXPECT_NEAR(glm::length(l - r), 1.97f, 1e-4f);
  y.assist.project(y.car(), camera, 0.5f, 0.0f);
  EXPECT_GT(bend(y.assist.paths[0]), 1.0f);
  EXPECT_GT(bend(y.assist.paths[1]), 1.0f);
}

TEST(ParkingAssist, TheOverlayDrawsLinesThenBarsAndTheCaption) {
  parking_assist a;
  a.size = vec2(231.0f, 64.0f);
  engine::Canvas nothing;
  a.draw(nothing);
  EXPECT_TRUE(nothing.commands().empty()) << "nothing before the first guide lines";
  for (size_t line = 0; line < 2; ++line) {
    // Two upright lines made by hand, with y from 0.2 to 0.92, so the drawing is tested without a
    // camera or a projection.
    for (size_t i = 0; i < 10; ++i) a.paths[line].push_back(vec2(line == 0 ? 0.3f : 0.7f, 0.2f + 0.08f * i));
  }
  const auto count = [](const engine::Canvas& c, engine::CanvasOp op) {
    size_t n = 0;
    for (const engine::CanvasCommand& k : c.commands()) n += k.op == op;
    return n;
  };
  engine::Canvas open;
  a.draw(open);
  // Two passes over 2 x (9 segments + 3 ticks); no bars, no caption while nothing is near.
  EXPECT_EQ(count(open, engine::CanvasOp::polyline), 2u * 2u * 12u);
  EXPECT_EQ(count(open, engine::CanvasOp::text), 0u);
  // The colour pass of line 0: segments 1 and 2 red, 3 and 4 amber, 5 to 9 green.
  const std::vector<engine::CanvasCommand>& cmds = open.commands();
  const size_t colour_pass = 24;
  const char* expect[] = {parking_assist::STOP,  parking_assist::STOP, parking_assist::CLOSE,
                          parking_assist::CLOSE, parking_assist::OPEN, parking_assist::OPEN,
                          parking_assist::OPEN,  parking_assist::OPEN, parking_assist::OPEN};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(cmds[colour_pass + i].color, engine::Color::hex(expect[i])) << i;
  EXPECT_EQ(cmds[0].color, engine::Color::hex(parking_assist::SHADE));

  a.depths = {1.24f, INF, INF};
  // Set along with the depths because nothing is measured here: the bars are coloured zone by
  // zone, and the caption shows the nearest distance.
  a.nearest = 1.24f;
  engine::Canvas close;
  a.draw(close);
  ASSERT_EQ(count(close, engine::CanvasOp::text), 1u);
  const engine::CanvasCommand& text = close.commands().back();
  EXPECT_EQ(text.text, "1,2 м");
  EXPECT_EQ(text.color, engine::Color::hex(parking_assist::CLOSE));
  EXPECT_EQ(text.font_size, 15.0f);
  // Bars: zone 0 amber, zones 1 and 2 grey.
  std::vector<engine::Color> bars;
  for (const engine::CanvasCommand& k : close.commands()) {
    // Bars are recognised by their stroke width alone, compared exactly. Guide lines drawn at the
    // same width would be counted too, and a changed bar width would leave the list empty.
    if (k.op == engine::CanvasOp::polyline && k.width == 1.65f * 2.0f) bars.push_back(k.color);
  }
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0], engine::Color::hex(parking_assist::CLOSE));
  EXPECT_EQ(bars[1], engine::Color::hex(parking_assist::CLEAR));
  EXPECT_EQ(bars[2], engine::Color::hex(parking_assist::CLEAR));
}

TEST(ParkingAssist, ReversingTowardAWallTheCarCreepsAndStopsShortOfIt) {
  Road road;
  city::drive& game = road.game;
  const vec3 at = game.vehicle->global_position();
  const vec3 f(std::sin(game.heading), 0.0f, std::cos(game.heading));
  // The size is given as 1 by 40 and the slab turned a further quarter turn, so the long side runs
  // across the car's path. The 0.5 is half the thickness, which puts the near face 2.6 m behind
  // the bumper.
  road.slab(at - f * (parking_assist::BUMPER + 2.6f + 0.5f) + vec3(0.0f, 5.0f, 0.0f), {1.0f, 40.0f},
            Road::SOLID, 10.0f, game.heading + engine::PI * 0.5f);
  road.world.backend.set_key_held(engine::Key::s, true);
  // Starts far above any creep speed. If the car never reverses within 0.22 m of the wall, the
  // value stays at 10 and the check after the loop fails, so the check inside the loop cannot pass
  // by never running.
  float slowest_close = 10.0f;
  for (int i = 0; i < 60 * 8; ++i) {
    road.world.clock.advance_seconds(Road::STEP);
    game.physics_step(Road::STEP);
    const city::parking_assist& a = *game.cabin->assist;
    // Speed is negative in reverse; the -0.01 leaves out steps where the car has practically
    // stopped. The limit of 0.43 is the cap's floor of 0.42 with a small margin.
    if (a.visible && a.nearest < 0.22f && game.speed < -0.01f) {
      EXPECT_LE(-game.speed, 0.43f) << i;
      slowest_close = std::min(slowest_close, -game.speed);
    }
  }
  EXPECT_TRUE(game.cabin->assist->visible);
  EXPECT_LT(game.cabin->assist->nearest, 0.36f);
  EXPECT_LE(slowest_close, 0.43f) << "the car came within 0.22 m of the wall at a creep";
  // Arriving at the wall must not count as a crash that disables the car.
  EXPECT_FALSE(game.incidents.disabled);
}

}  // namespace
