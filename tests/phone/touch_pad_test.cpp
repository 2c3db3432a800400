// The touch pad on a portrait phone: the wheel's accumulation, hub and reversal, the joystick's dead
// zone and grab reach, the pedal fingers, the other held fingers, when the pad is shown, and what
// reaches the physics step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "core/drive_fixture.h"

namespace {

using city::touch_pad;
using city_test::World;
using engine::EventType;
using engine::vec2;

constexpr float PI = engine::PI;

engine::InputEvent touch(EventType type, int finger, vec2 at) {
  engine::InputEvent e;
  e.type = type;
  e.index = finger;
  e.position = at;
  e.pressed = type == EventType::touch_press;
  return e;
}

vec2 centre_of(const engine::Control& c) {
  return c.position2d + c.size * 0.5f;
}

// The game on a 1080 x 2340 phone with the pad shown.
struct Phone {
  World world;
  city::drive& game;
  touch_pad& pad;

  explicit Phone(bool on_foot = false, bool analog = true) : game(world.start()), pad(*game.pad) {
    world.backend.set_viewport_size(1080, 2340);
    game.handset->analog = analog;
    game.handset->on_foot = on_foot;
    game.resize();
    game.pad->refresh();
  }
  void down(int finger, vec2 at) { game.input(touch(EventType::touch_press, finger, at)); }
  void move(int finger, vec2 at) { game.input(touch(EventType::touch_drag, finger, at)); }
  void up(int finger) { game.input(touch(EventType::touch_release, finger, vec2(0.0f))); }
  // A point at `turn` radians clockwise from 12 o'clock, `reach` radii from the pad's centre.
  vec2 at(float turn, float reach = 0.6f) const {
    return pad.centre + vec2(std::sin(turn), -std::cos(turn)) * (reach * pad.radius);
  }
  // Circles the finger from `from` to `to` (radians clockwise from 12 o'clock) in 10 degree steps.
  void circle(int finger, float from, float to) {
    const int n = static_cast<int>(std::ceil(std::fabs(to - from) / (PI / 18.0f)));
    for (int i = 1; i <= n; ++i)
      move(finger, at(from + (to - from) * static_cast<float>(i) / static_cast<float>(n)));
  }
};

TEST(TouchPadLayout, StandsOverTheArrowsAndCoversWhatItReplaces) {
  Phone phone;
  // Control scale 1.66: the arrows span x 69.72 to 449.86 with their lower edge at 2208.96.
  EXPECT_NEAR(phone.pad.radius, 152.72f, 1e-3f);
  EXPECT_NEAR(phone.pad.rest.x, 259.79f, 1e-2f);
  EXPECT_NEAR(phone.pad.rest.y, 2208.96f - 152.72f, 1e-2f);
  EXPECT_EQ(phone.pad.centre, phone.pad.rest);
  EXPECT_TRUE(phone.pad.visible);
  EXPECT_EQ(phone.pad.modulate.a, phone.game.handset->button_alpha("left"));

  struct Case {
    bool analog, on_foot;
    const char* covered;  // of left, right, brake, gas
  };
  const Case cases[] = {{true, false, "left right"},
                        {true, true, "left right brake gas"},
                        {false, false, ""},
                        {false, true, ""}};
  for (const Case& c : cases) {
    phone.game.handset->analog = c.analog;
    phone.game.handset->on_foot = c.on_foot;
    phone.game.resize();
    std::string covered;
    for (const char* key : {"left", "right", "brake", "gas", "drift", "board"}) {
      if (!phone.pad.covers(key)) continue;
      covered += covered.empty() ? key : std::string(" ") + key;
      EXPECT_EQ(phone.game.buttons.at(key)->modulate.a, 0.0f) << key;
      EXPECT_FALSE(phone.game.pressed(key)) << key;
    }
    EXPECT_EQ(covered, c.covered) << c.analog << c.on_foot;
    EXPECT_EQ(phone.pad.foot, c.on_foot);
  }
}

TEST(TouchPadWheel, CirclingAccumulatesToTheLockAndTurnsBackAtOnce) {
  Phone phone;
  touch_pad& pad = phone.pad;
  phone.down(1, phone.at(0.0f));
  ASSERT_EQ(pad.finger, 1);
  EXPECT_EQ(phone.game.touches.at(1), city::drive::OFF_SCREEN);  // the pad's finger holds no button
  EXPECT_EQ(pad.axis, vec2(0.0f));

  // A third of a turn clockwise: the angle follows the finger around the centre.
  phone.circle(1, 0.0f, PI / 3.0f);
  EXPECT_NEAR(pad.angle, PI / 3.0f, 1e-4f);
  const float f = (PI / 3.0f) / touch_pad::LOCK;
  EXPECT_NEAR(pad.axis.x, f * (0.66f + 0.34f * f), 1e-5f);
  // One and a half turns in all: at the stop, full right.
  phone.circle(1, PI / 3.0f, 3.0f * PI);
  EXPECT_FLOAT_EQ(pad.angle, touch_pad::LOCK);
  EXPECT_FLOAT_EQ(pad.axis.x, 1.0f);
  // Circling back turns it down at once, without unwinding the extra turn first.
  phone.circle(1, 3.0f * PI, 3.0f * PI - PI / 6.0f);
  EXPECT_NEAR(pad.angle, touch_pad::LOCK - PI / 6.0f, 1e-4f);
  EXPECT_LT(pad.axis.x, 1.0f);
  // And all the way round the other way to the other stop.
  phone.circle(1, 3.0f * PI - PI / 6.0f, 0.0f);
  EXPECT_FLOAT_EQ(pad.angle, -touch_pad::LOCK);
  EXPECT_FLOAT_EQ(pad.axis.x, -1.0f);

  // Letting go springs it back straight.
  phone.up(1);
  EXPECT_EQ(pad.finger, -2);
  EXPECT_EQ(pad.angle, 0.0f);
  EXPECT_EQ(pad.axis, vec2(0.0f));
}

TEST(TouchPadWheel, TheHubAndJumpsThroughItChangeNothing) {
  Phone phone;
  touch_pad& pad = phone.pad;
  phone.down(1, phone.at(PI / 2.0f));  // 3 o'clock
  phone.circle(1, PI / 2.0f, PI / 2.0f + PI / 4.0f);
  const float held = pad.angle;
  ASSERT_NEAR(held, PI / 4.0f, 1e-4f);
  // Into the hub and out on the far side: the wheel keeps its angle, the far side starts afresh.
  phone.move(1, phone.at(0.0f, 0.1f));
  EXPECT_EQ(pad.angle, held);
  EXPECT_FALSE(pad.last.has_value());
  phone.move(1, phone.at(-PI / 2.0f));
  EXPECT_EQ(pad.angle, held);
  // Jumps between two samples: below 0.76 pi they count, from 0.76 pi on they are ignored.
  struct Jump {
    float sweep;
    bool counts;
  };
  for (const Jump j :
       {Jump{0.74f * PI, true}, Jump{-0.74f * PI, true}, Jump{0.78f * PI, false}, Jump{-0.9f * PI, false}}) {
    phone.up(1);
    phone.down(1, phone.at(0.0f));
    phone.move(1, phone.at(j.sweep));
    const float want = j.counts ? std::clamp(j.sweep, -touch_pad::LOCK, touch_pad::LOCK) : 0.0f;
    EXPECT_NEAR(pad.angle, want, 1e-4f) << j.sweep / PI;
  }
}

TEST(TouchPadWheel, TakesAFingerOnlyWithinItsReach) {
  Phone phone;
  const float r = phone.pad.radius;
  for (const float reach : {1.18f, 1.2f}) {
    phone.down(3, phone.pad.rest + vec2(reach * r, 0.0f));
    EXPECT_EQ(phone.pad.finger == 3, reach < touch_pad::WHEEL_REACH) << reach;
    phone.up(3);
  }
  // A second finger on a held wheel is refused, and a finger elsewhere still presses a button.
  phone.down(1, phone.at(0.0f));
  phone.down(2, phone.pad.rest);
  EXPECT_EQ(phone.pad.finger, 1);
  EXPECT_EQ(phone.game.touches.count(2), 0u);
  const vec2 drift = centre_of(*phone.game.buttons.at("drift"));
  phone.down(4, drift);
  EXPECT_TRUE(phone.game.pressed("drift"));
}

TEST(TouchPadStick, DeadZoneFullThrowAndGrabReach) {
  // The output for a finger at each share of the radius from the stick's centre.
  struct Case {
    float reach, length;
  };
  const Case cases[] = {{0.0f, 0.0f},   {0.05f, 0.0f},  {0.105f, 0.0f},
                        {0.445f, 0.5f}, {0.785f, 1.0f}, {2.0f, 1.0f}};
  for (const Case& c : cases) {
    for (const vec2 way : {vec2(1.0f, 0.0f), vec2(0.6f, -0.8f)}) {
      const vec2 out = touch_pad::stick_axis(way * (c.reach * 100.0f), 100.0f);
      EXPECT_NEAR(glm::length(out), c.length, 1e-5f) << c.reach;
      if (c.length > 0.0f) {
        EXPECT_NEAR(glm::dot(glm::normalize(out), way), 1.0f, 1e-5f) << c.reach;
      }
    }
  }

  Phone phone(true);
  touch_pad& pad = phone.pad;
  ASSERT_TRUE(pad.foot);
  const float r = pad.radius;
  // 1.3 radii from rest is taken; the stick comes 0.36 radii toward the finger.
  phone.down(1, pad.rest + vec2(0.0f, -1.3f * r));
  ASSERT_EQ(pad.finger, 1);
  EXPECT_NEAR(pad.centre.x, pad.rest.x, 1e-3f);
  EXPECT_NEAR(pad.centre.y, pad.rest.y - 0.36f * r, 1e-3f);
  EXPECT_NEAR(pad.axis.y, -1.0f, 1e-5f);  // (1.3 - 0.36) radii off the new centre: full up
  phone.move(1, pad.centre + vec2(0.05f * r, 0.0f));
  EXPECT_EQ(pad.axis, vec2(0.0f));
  phone.up(1);
  EXPECT_EQ(pad.centre, pad.rest);
  EXPECT_EQ(pad.axis, vec2(0.0f));
  // 1.4 radii is out of reach; a finger right on the centre moves nothing and gives zero.
  EXPECT_FALSE(pad.down(2, pad.rest + vec2(1.4f * r, 0.0f)));
  phone.down(2, pad.rest);
  ASSERT_EQ(pad.finger, 2);
  EXPECT_EQ(pad.centre, pad.rest);
  EXPECT_EQ(pad.axis, vec2(0.0f));
}

TEST(TouchPadPedals, AGasFingerSlidesOntoTheBrakeAndLetsGoBeyondItsGrace) {
  Phone phone;
  city::drive& game = phone.game;
  const engine::Button& gas = *game.buttons.at("gas");
  const engine::Button& brake = *game.buttons.at("brake");
  phone.down(5, centre_of(gas));
  ASSERT_EQ(phone.pad.pedals.at(5), "gas");
  EXPECT_TRUE(game.pressed("gas"));
  const float middle = centre_of(brake).y;
  const float brake_right = brake.position2d.x + brake.size.x;
  // 3 px inside the brake is still within the gas pedal's grace: gas stays held at its centre.
  phone.move(5, vec2(brake_right - 3.0f, middle));
  EXPECT_EQ(phone.pad.pedals.at(5), "gas");
  EXPECT_EQ(game.touches.at(5), centre_of(gas));
  // More than 4 px inside the brake switches to braking.
  phone.move(5, vec2(brake_right - 5.0f, middle));
  EXPECT_EQ(phone.pad.pedals.at(5), "brake");
  EXPECT_TRUE(game.pressed("brake"));
  EXPECT_FALSE(game.pressed("gas"));
  // 0.32 of the pedal's height above it lets go; coming back holds it again.
  const float grace = touch_pad::PEDAL_GRACE * brake.size.y;
  phone.move(5, vec2(centre_of(brake).x, brake.position2d.y - grace + 1.0f));
  EXPECT_TRUE(game.pressed("brake"));
  phone.move(5, vec2(centre_of(brake).x, brake.position2d.y - grace - 1.0f));
  EXPECT_FALSE(game.pressed("brake"));
  EXPECT_EQ(game.touches.at(5), city::drive::OFF_SCREEN);
  phone.move(5, centre_of(brake));
  EXPECT_TRUE(game.pressed("brake"));
  phone.up(5);
  EXPECT_EQ(phone.pad.pedals.count(5), 0u);
}

TEST(TouchPadPedals, LiftingTheSteeringFingerKeepsTheGasFinger) {
  Phone phone;
  city::drive& game = phone.game;
  const vec2 gas = centre_of(*game.buttons.at("gas"));
  phone.down(5, gas);
  phone.down(1, phone.at(0.0f));
  ASSERT_EQ(phone.pad.finger, 1);
  phone.up(1);
  EXPECT_EQ(phone.pad.finger, -2);
  phone.pad.refresh();  // the next frame finds the wheel's finger gone: still only that one lets go
  phone.move(5, gas + vec2(2.0f, 0.0f));
  EXPECT_EQ(phone.pad.pedals.at(5), "gas");
  EXPECT_TRUE(game.pressed("gas"));
  EXPECT_TRUE(game.read_controls().throttle);
}

TEST(TouchPadFingers, ArrowsFollowTheFingerAndTheHandbrakeLetsGoOutsideItsGrace) {
  {
    Phone phone(false, false);
    city::drive& game = phone.game;
    EXPECT_FALSE(phone.pad.visible);
    phone.down(1, centre_of(*game.buttons.at("left")));
    EXPECT_TRUE(game.pressed("left"));
    phone.move(1, centre_of(*game.buttons.at("right")));
    EXPECT_FALSE(game.pressed("left"));
    EXPECT_TRUE(game.pressed("right"));
    EXPECT_FLOAT_EQ(game.read_controls().turn, -1.0f);  // right
  }
  Phone phone;
  city::drive& game = phone.game;
  const engine::Button& drift = *game.buttons.at("drift");
  phone.down(2, centre_of(drift));
  ASSERT_TRUE(game.pressed("drift"));
  phone.move(2, drift.position2d - vec2(11.0f, 0.0f));  // within 12 px of it: still held
  EXPECT_TRUE(game.pressed("drift"));
  phone.move(2, drift.position2d - vec2(13.0f, 0.0f));
  EXPECT_EQ(game.touches.at(2), city::drive::OFF_SCREEN);
  phone.move(2, centre_of(drift));  // a let-go handbrake does not come back
  EXPECT_FALSE(game.pressed("drift"));
}

TEST(TouchPadOutput, TheWheelSteersThroughTheControlsWhileItsFingerIsHeld) {
  Phone phone;
  city::drive& game = phone.game;
  phone.down(1, phone.at(0.0f));
  phone.circle(1, 0.0f, PI);
  EXPECT_FLOAT_EQ(game.read_controls().turn, -1.0f);  // clockwise steers right
  // The keys add to it, clamped.
  phone.world.backend.set_key_held(engine::Key::a, true);
  EXPECT_FLOAT_EQ(game.read_controls().turn, 0.0f);
  phone.world.backend.set_key_held(engine::Key::a, false);
  // A finger that left the touches gives nothing, and the next frame frees the pad.
  game.touches.erase(1);
  EXPECT_FLOAT_EQ(game.read_controls().turn, 0.0f);
  game.pad->refresh();
  EXPECT_EQ(phone.pad.finger, -2);
}

TEST(TouchPadShown, OnlyWhileItCanBeUsedAndAHeldPadLetsGoWhenHidden) {
  struct Case {
    const char* name;
    std::function<void(city::drive&, bool)> set;
  };
  const Case cases[] = {
      {"arrow buttons", [](city::drive& g, bool on) { g.handset->analog = !on; }},
      {"left button hidden", [](city::drive& g, bool on) { g.buttons.at("left")->visible = !on; }},
      {"phone", [](city::drive& g, bool on) { g.handset->visible = on; }},
      {"layout editor", [](city::drive& g, bool on) { g.editor->visible = on; }},
      {"map screen", [](city::drive& g, bool on) { g.vista->visible = on; }},
      {"photo mode", [](city::drive& g, bool on) { g.lens->visible = on; }},
      {"friend's car", [](city::drive& g, bool on) { g.party.driver = on ? 7 : 0; }},
      {"door move", [](city::drive& g, bool on) { g.person->transition = on; }},
      {"bench bend", [](city::drive& g, bool on) { g.person->bend = on; }},
  };
  Phone phone;
  for (const Case& c : cases) {
    phone.down(1, phone.at(0.0f));
    phone.circle(1, 0.0f, PI / 2.0f);
    ASSERT_EQ(phone.pad.finger, 1) << c.name;
    c.set(phone.game, true);
    phone.pad.refresh();
    EXPECT_FALSE(phone.pad.visible) << c.name;
    EXPECT_EQ(phone.pad.finger, -2) << c.name;
    EXPECT_EQ(phone.pad.angle, 0.0f) << c.name;
    EXPECT_FALSE(phone.pad.down(2, phone.pad.rest)) << c.name;
    c.set(phone.game, false);
    phone.pad.refresh();
    EXPECT_TRUE(phone.pad.visible) << c.name;
    phone.up(1);
  }
}

TEST(TouchPadShown, OpeningThePhoneClearsTheControlsAndStraightensTheWheel) {
  Phone phone;
  phone.down(1, phone.at(0.0f));
  phone.circle(1, 0.0f, PI / 2.0f);
  phone.down(2, centre_of(*phone.game.buttons.at("gas")));
  phone.game.handset->open();
  EXPECT_EQ(phone.pad.finger, -2);
  EXPECT_EQ(phone.pad.angle, 0.0f);
  EXPECT_EQ(phone.pad.axis, vec2(0.0f));
  EXPECT_TRUE(phone.pad.pedals.empty());
  EXPECT_TRUE(phone.game.touches.empty());
  phone.pad.refresh();
  EXPECT_FALSE(phone.pad.visible);
}

TEST(TouchPadDrawing, RedrawsOnlyWhenItsStateChangesAndTurnsWithTheWheel) {
  Phone phone;
  touch_pad& pad = phone.pad;
  pad.update();
  const uint64_t drawn = pad.redraw_count();
  for (int i = 0; i < 5; ++i) {
    pad.refresh();
    pad.update();
  }
  EXPECT_EQ(pad.redraw_count(), drawn);
  phone.down(1, phone.at(0.0f));
  phone.circle(1, 0.0f, PI / 2.0f);
  pad.update();
  EXPECT_EQ(pad.redraw_count(), drawn + 1);
  // The wheel is drawn turned by its angle and scaled with the pad around its centre.
  ASSERT_FALSE(pad.commands().empty());
  const engine::CanvasCommand& body = pad.commands().front();
  const float u = pad.radius / touch_pad::RADIUS;
  EXPECT_NEAR(body.transform.x.x, u * std::cos(pad.angle), 1e-4f);
  EXPECT_NEAR(body.transform.x.y, u * std::sin(pad.angle), 1e-4f);
  EXPECT_NEAR(body.to_screen(vec2(0.0f)).x, pad.centre.x, 1e-3f);
  EXPECT_NEAR(body.to_screen(vec2(0.0f)).y, pad.centre.y, 1e-3f);
  // On foot the puck sits at the stick's output.
  Phone foot(true);
  foot.down(1, foot.pad.rest);
  foot.move(1, foot.pad.centre + vec2(foot.pad.radius, 0.0f));
  foot.pad.update();
  const float puck = foot.pad.centre.x + 0.61f * foot.pad.radius;
  bool found = false;
  for (const engine::CanvasCommand& c : foot.pad.commands()) {
    if (c.op == engine::CanvasOp::disc && std::fabs(c.to_screen(c.center).x - puck) < 1e-2f) found = true;
  }
  EXPECT_TRUE(found);
}

}  // namespace
