// The heads-up layer of the main object: the layout for the screen, taps and holds on the buttons,
// and the order in which an input event finds its taker. One picture of the layer is drawn through
// the desktop backend and saved as /tmp/hud.png.
#include <gtest/gtest.h>

#include "support/offscreen_window.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "drive_fixture.h"
#include "engine/core/clock.h"
#include "engine/data/image_codec.h"
#include "engine/platform/sdl_backend.h"
#include "engine/render/renderer.h"
#include "tests/support/must_run.h"

namespace {

using city_test::World;
using engine::Rect2;
using engine::vec2;

constexpr float NEAR = 0.01f;

void expect_rect(const Rect2& got, const Rect2& want, const std::string& what) {
  EXPECT_NEAR(got.position.x, want.position.x, NEAR) << what << " x";
  EXPECT_NEAR(got.position.y, want.position.y, NEAR) << what << " y";
  EXPECT_NEAR(got.size.x, want.size.x, NEAR) << what << " width";
  EXPECT_NEAR(got.size.y, want.size.y, NEAR) << what << " height";
}

Rect2 rect_of(const engine::Control& c) {
  return {c.position2d, c.size};
}
vec2 centre_of(const engine::Control& c) {
  return c.position2d + c.size * 0.5f;
}

struct Placed {
  const char* key;
  Rect2 rect;
  float font = 0.0f;  // 0: not checked
};

struct LayoutCase {
  const char* name;
  int width, height;
  int zoom, lift;
  bool swapped, analog, on_foot;
  std::vector<Placed> expected;
};

TEST(HeadsUpLayout, ButtonsFollowTheScreenAndTheControlProfile) {
  // clang-format off
  const LayoutCase cases[] = {
      {"portrait 1080 x 2340, arrows",
       1080, 2340, 100, 0, false, false, false,
       {{"left", {69.72f, 2069.52f, 182.6f, 139.44f}, 60.0f},
        {"right", {267.26f, 2069.52f, 182.6f, 139.44f}, 60.0f},
        {"brake", {625.16f, 2069.52f, 182.6f, 139.44f}, 30.0f},
        {"gas", {822.7f, 2069.52f, 182.6f, 139.44f}, 30.0f},
        {"drift", {822.7f, 1910.16f, 182.6f, 139.44f}, 30.0f},
        {"phone", {822.7f, 172.0f, 182.6f, 99.6f}, 30.0f},
        {"board", {822.7f, 284.88f, 182.6f, 99.6f}},
        {"job", {822.7f, 397.76f, 182.6f, 99.6f}},
        {"weather", {78.02f, 578.7f, 182.6f, 99.6f}},
        {"view", {78.02f, 693.24f, 182.6f, 99.6f}}}},
      // A narrower portrait screen scales the layout with its width (zoom 1.66 x 720 / 1080); the
      // controls take 110 % of that and rise by the whole lift x zoom.
      {"narrow portrait, zoom 110 %, lift 55",
       720, 1280, 110, 55, false, false, false,
       {{"left", {51.128f, 1005.3146f, 133.9067f, 102.256f}, 44.0f},
        {"gas", {531.3133f, 1005.3146f, 133.9067f, 102.256f}, 22.0f},
        {"drift", {531.3133f, 888.4507f, 133.9067f, 102.256f}},
        {"phone", {548.4667f, 172.0f, 121.7333f, 66.4f}, 20.0f},
        {"view", {52.0133f, 519.4933f, 121.7333f, 66.4f}}}},
      // Swapped in portrait the column starts lower: no room is left to lift into.
      {"short portrait, swapped, lift 55",
       720, 880, 100, 55, true, false, false,
       {{"left", {416.7733f, 680.3467f, 121.7333f, 92.96f}},
        {"right", {548.4667f, 680.3467f, 121.7333f, 92.96f}},
        {"brake", {46.48f, 680.3467f, 121.7333f, 92.96f}},
        {"drift", {178.1733f, 574.1067f, 121.7333f, 92.96f}}}},
      {"landscape 1280 x 720, arrows, lift 30",
       1280, 720, 100, 30, false, false, false,
       {{"left", {42.0f, 562.0f, 110.0f, 84.0f}, 36.0f},
        {"right", {161.0f, 562.0f, 110.0f, 84.0f}},
        {"brake", {1006.0f, 562.0f, 110.0f, 84.0f}, 18.0f},
        {"gas", {1125.0f, 562.0f, 110.0f, 84.0f}},
        {"drift", {1125.0f, 466.0f, 110.0f, 84.0f}},
        {"phone", {1125.0f, 24.0f, 110.0f, 60.0f}, 18.0f},
        {"board", {1125.0f, 92.0f, 110.0f, 60.0f}},
        {"job", {1125.0f, 160.0f, 110.0f, 60.0f}},
        {"weather", {47.0f, 244.0f, 110.0f, 60.0f}},
        {"view", {47.0f, 312.0f, 110.0f, 60.0f}}}},
      // Swapped in landscape the scale gives way to the height ((480 - 311) / 208) and drift keeps
      // clear of the minimap.
      {"short landscape, swapped, lift 55",
       800, 480, 100, 55, true, false, false,
       {{"left", {577.375f, 376.0f, 89.375f, 68.25f}},
        {"right", {674.0625f, 376.0f, 89.375f, 68.25f}},
        {"brake", {34.125f, 376.0f, 89.375f, 68.25f}},
        {"gas", {130.8125f, 376.0f, 89.375f, 68.25f}},
        {"drift", {170.0f, 299.625f, 89.375f, 68.25f}}}},
      {"analog on foot, portrait 1080 x 2340",
       1080, 2340, 100, 0, false, true, true,
       {{"drift", {822.7f, 2069.52f, 182.6f, 147.74f}, 32.0f},
        {"board", {726.42f, 1913.48f, 278.88f, 147.74f}, 32.0f},
        {"gas", {822.7f, 2069.52f, 182.6f, 147.74f}, 32.0f},
        {"left", {69.72f, 2069.52f, 182.6f, 139.44f}, 60.0f}}},
      {"analog driving, landscape",
       1280, 720, 100, 0, false, true, false,
       {{"view", {47.0f, 244.0f, 110.0f, 60.0f}},
        {"board", {1006.0f, 496.0f, 110.0f, 89.0f}, 19.0f},
        {"brake", {1006.0f, 592.0f, 110.0f, 89.0f}, 19.0f},
        {"drift", {1125.0f, 496.0f, 110.0f, 89.0f}}}},
      {"analog on foot, landscape, swapped",
       1280, 720, 100, 0, true, true, true,
       {{"drift", {42.0f, 592.0f, 110.0f, 89.0f}},
        {"board", {42.0f, 498.0f, 168.0f, 89.0f}},
        {"brake", {42.0f, 592.0f, 110.0f, 89.0f}}}},
  };
  // clang-format on
  World world;
  city::drive& game = world.start();
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    game.handset->zoom = c.zoom;
    game.handset->lift = c.lift;
    game.handset->swapped = c.swapped;
    game.handset->analog = c.analog;
    game.handset->on_foot = c.on_foot;
    world.backend.set_viewport_size(c.width, c.height);
    game.resize();
    for (const Placed& p : c.expected) {
      const engine::Button& b = *game.buttons.at(p.key);
      expect_rect(rect_of(b), p.rect, p.key);
      if (p.font > 0.0f) {
        EXPECT_EQ(b.font_size, p.font) << p.key;
      }
      const float alpha = game.pad->covers(p.key) ? 0.0f : game.handset->button_alpha(p.key);
      EXPECT_EQ(b.modulate.a, alpha) << p.key;
    }
  }
}

TEST(HeadsUpLayout, SpeedLineAndMeterOnAPortraitPhone) {
  World world;
  city::drive& game = world.start();
  world.backend.set_viewport_size(1080, 2340);
  game.resize();
  expect_rect(rect_of(*game.speed_label), {347.44f, 172.0f, 385.12f, 66.4f}, "speed line");
  expect_rect(rect_of(*game.meter), {385.62f, 231.76f, 308.76f, 4.98f}, "meter");
  EXPECT_EQ(game.speed_label->font_size, 37.0f);
  EXPECT_NEAR(game.instruments->scale2d.x, 1.66f, 1e-6f);

  // Landscape: no zoom, 24 px from the top.
  world.backend.set_viewport_size(1280, 720);
  game.resize();
  expect_rect(rect_of(*game.speed_label), {524.0f, 24.0f, 232.0f, 40.0f}, "speed line");
  expect_rect(rect_of(*game.meter), {547.0f, 60.0f, 186.0f, 3.0f}, "meter");
  EXPECT_EQ(game.speed_label->font_size, 22.0f);
}

// Nothing of the layer lies over anything else on phones of every width and on a landscape screen:
// the speed line, the minimap's disc, every shown button and, with the pad in use, the wheel's
// reach (it stands in for the left and right buttons). At 1.66 whatever the width, "Меню" covered
// the speed line on 540 and 720 px wide phones; at 1.0 whatever the height, "Салон" covered the
// left arrow on a phone held sideways (360 px high).
TEST(HeadsUpLayout, NothingOverlapsOnNarrowPhonesOrInLandscape) {
  struct Screen {
    int width, height;
    float zoom;  // of the speed line and the action buttons
  };
  const Screen screens[] = {{540, 1170, 0.83f}, {720, 1280, 1.1067f}, {1080, 2340, 1.66f},
                            {1280, 720, 1.0f},  {800, 360, 0.6545f},  {640, 360, 0.6545f}};
  World world;
  city::drive& game = world.start();
  for (const Screen& screen : screens) {
    for (const bool analog : {false, true}) {
      for (const int lift : {0, 55}) {
        SCOPED_TRACE(testing::Message() << screen.width << " x " << screen.height << (analog ? ", pad" : ", arrows")
                                        << ", lift " << lift);
        game.handset->analog = analog;
        game.handset->lift = lift;
        world.backend.set_viewport_size(screen.width, screen.height);
        game.resize();
        game.physics_step(1.0 / 60.0);  // shows and hides the buttons for the situation
        EXPECT_NEAR(game.hud_zoom, screen.zoom, 1e-3f);

        std::vector<std::pair<std::string, Rect2>> parts{{"speed line", rect_of(*game.speed_label)}};
        const float disc = (city::radar::RADIUS + 3.0f) * game.radar->scale2d.x;
        parts.push_back({"minimap", Rect2(game.radar->position2d - vec2(disc), vec2(2.0f * disc))});
        if (analog) {
          const float reach = city::touch_pad::WHEEL_REACH * game.pad->radius;
          parts.push_back({"pad", Rect2(game.pad->rest - vec2(reach), vec2(2.0f * reach))});
        }
        for (const auto& [key, b] : game.buttons) {
          if (!b->visible || b->modulate.a <= 0.0f) continue;
          if (analog && (key == "left" || key == "right")) continue;  // the pad's place
          parts.push_back({key, rect_of(*b)});
        }
        const Rect2 whole(0.0f, 0.0f, static_cast<float>(screen.width), static_cast<float>(screen.height));
        for (size_t i = 0; i < parts.size(); ++i) {
          const Rect2& r = parts[i].second;
          EXPECT_TRUE(r.position.x >= 0.0f && r.position.y >= 0.0f && r.end().x <= whole.end().x &&
                      r.end().y <= whole.end().y)
              << parts[i].first << " leaves the screen";
          for (size_t j = i + 1; j < parts.size(); ++j) {
            EXPECT_FALSE(r.intersects(parts[j].second)) << parts[i].first << " over " << parts[j].first;
          }
        }
      }
    }
  }
}

TEST(HeadsUpLayout, TinyWindowsNeverCollapseIntoNonsense) {
  World world;
  city::drive& game = world.start();
  const Rect2 gas = rect_of(*game.buttons.at("gas"));
  for (const vec2 size : {vec2(1, 1), vec2(20, 10), vec2(10, 20), vec2(28, 900), vec2(400, 200)}) {
    SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
    game.touches[4] = vec2(3.0f);
    game.tapped["job"] = 1;
    world.backend.set_viewport_size(static_cast<int>(size.x), static_cast<int>(size.y));
    game.resize();
    EXPECT_TRUE(game.touches.empty());
    EXPECT_TRUE(game.tapped.empty());
    for (const auto& [key, b] : game.buttons) {
      const Rect2 r = rect_of(*b);
      EXPECT_TRUE(std::isfinite(r.position.x) && std::isfinite(r.position.y)) << key;
      EXPECT_TRUE(r.size.x >= 0.0f && r.size.y >= 0.0f && std::isfinite(r.size.x)) << key;
      EXPECT_GE(b->font_size, 1.0f) << key;
    }
    EXPECT_GT(game.control_scale, 0.0f);
  }
  // Back at the first size the layout is whole again.
  world.backend.set_viewport_size(1280, 720);
  game.resize();
  expect_rect(rect_of(*game.buttons.at("gas")), gas, "gas");
}

// ---- taps and holds ----

engine::InputEvent touch(engine::EventType type, int finger, vec2 at) {
  engine::InputEvent e;
  e.type = type;
  e.index = finger;
  e.position = at;
  return e;
}

TEST(HeadsUpPointer, AnalogActionButtonsTapWithoutHolding) {
  World world;
  city::drive& game = world.start();
  ASSERT_TRUE(game.handset->analog);
  // The weather button shows with the wheel only where the physics step lets it (it hides it at the
  // start): shown here, a tap on it is a discrete tap like any action button's.
  game.buttons.at("weather")->visible = true;
  const vec2 weather = centre_of(*game.buttons.at("weather"));
  game.input(touch(engine::EventType::touch_press, 2, weather));
  EXPECT_EQ(game.tapped.count("weather"), 1u);
  ASSERT_EQ(game.touches.count(2), 1u);
  EXPECT_EQ(game.touches[2], city::drive::OFF_SCREEN);
  EXPECT_FALSE(game.pressed("weather"));

  // Gas and brake hold even with analog controls; so does the handbrake while driving.
  game.tapped.clear();
  for (const char* key : {"gas", "drift"}) {
    const vec2 at = centre_of(*game.buttons.at(key));
    game.input(touch(engine::EventType::touch_press, 5, at));
    EXPECT_EQ(game.touches[5], at) << key;
    EXPECT_TRUE(game.pressed(key)) << key;
    game.input(touch(engine::EventType::touch_release, 5, at));
    EXPECT_FALSE(game.pressed(key)) << key;
  }
  EXPECT_EQ(game.pad->pedals.count(5), 0u);   // released with the finger
  EXPECT_EQ(game.tapped.count("drift"), 1u);  // drift taps as well as holds
  EXPECT_EQ(game.tapped.count("gas"), 0u);    // a pedal never taps
}

TEST(HeadsUpPointer, HeldButtonCountsOnlyWhileTheFingerIsInside) {
  World world;
  city::drive& game = world.start();
  game.handset->analog = false;
  game.resize();
  const engine::Button& gas = *game.buttons.at("gas");
  game.input(touch(engine::EventType::touch_press, 0, centre_of(gas)));
  EXPECT_TRUE(game.pressed("gas"));
  EXPECT_EQ(game.pad->pedals.at(0), "gas");
  EXPECT_FALSE(game.pressed("brake"));
  // Where the finger is now (the pad moves a slid pedal finger); outside the button it no longer holds.
  game.touches[0] = gas.position2d + gas.size + vec2(1.0f);
  EXPECT_FALSE(game.pressed("gas"));
  game.touches[0] = gas.position2d;  // the top-left corner is inside, the far edges are not
  EXPECT_TRUE(game.pressed("gas"));
  game.touches[0] = gas.position2d + vec2(gas.size.x, 0.0f);
  EXPECT_FALSE(game.pressed("gas"));
}

TEST(HeadsUpPointer, TapsFollowTheActionOrderAndSkipHiddenButtons) {
  World world;
  city::drive& game = world.start();
  // Two buttons over each other: "phone" comes before "view" among the action keys.
  engine::Button& phone = *game.buttons.at("phone");
  engine::Button& view = *game.buttons.at("view");
  view.position2d = phone.position2d;
  view.size = phone.size;
  game.tap_at(centre_of(phone));
  EXPECT_EQ(game.tapped.count("phone"), 1u);
  EXPECT_EQ(game.tapped.size(), 1u);
  game.tapped.clear();
  phone.visible = false;
  game.tap_at(centre_of(phone));
  EXPECT_EQ(game.tapped.count("view"), 1u);
  game.tapped.clear();

  // Steering and pedals never tap.
  for (const char* key : {"left", "right", "brake", "gas"}) game.tap_at(centre_of(*game.buttons.at(key)));
  EXPECT_TRUE(game.tapped.empty());

  // The guided walk turns the job button (shown while the walk runs) into the jobs page of the phone.
  game.radar->walk.active = true;
  game.radar->walk.course = true;
  game.buttons.at("job")->visible = true;
  game.tap_at(centre_of(*game.buttons.at("job")));
  EXPECT_TRUE(game.tapped.empty());
  EXPECT_TRUE(game.handset->visible);
  EXPECT_EQ(game.handset->page, 5);
}

TEST(HeadsUpPointer, MinimapOpensTheMapOnlyWithNoOtherFingerAtWork) {
  World world;
  city::drive& game = world.start();
  const float scale = game.radar->global_transform2d().scale_factor();
  const vec2 centre = game.radar->global_transform2d() * vec2(0.0f);
  const vec2 inside = centre + vec2(city::radar::RADIUS * 0.9f * scale, 0.0f);
  const vec2 outside = centre + vec2(city::radar::RADIUS * 1.1f * scale, 0.0f);

  // A finger holding a button: the touch falls through to the chase camera.
  game.touches[7] = centre_of(*game.buttons.at("gas"));
  game.pointer_down(1, inside);
  EXPECT_FALSE(game.vista->visible);
  EXPECT_EQ(game.chase.fingers.count(1), 1u);
  game.pointer_up(1);
  game.pointer_up(7);

  game.pointer_down(2, outside);
  EXPECT_FALSE(game.vista->visible);
  game.pointer_up(2);
  // A free touch on the disc opens the map and goes no further.
  game.pointer_down(3, inside);
  EXPECT_TRUE(game.vista->visible);
  EXPECT_EQ(game.chase.fingers.count(3), 0u);
}

TEST(HeadsUpPointer, SpeedLineTogglesTheDiagnostics) {
  World world;
  city::drive& game = world.start();
  const vec2 at = centre_of(*game.speed_label);
  game.pointer_down(-1, at);
  EXPECT_TRUE(game.diagnostics);
  EXPECT_EQ(game.speed_label->font_size, std::round(13.0f * game.editor->unit));
  game.pointer_up(-1);
  game.pointer_down(-1, at);
  EXPECT_FALSE(game.diagnostics);
  EXPECT_EQ(game.speed_label->font_size, std::round(22.0f * game.editor->unit));
  // A hidden speed line takes no touch: the finger orbits the camera instead.
  game.speed_label->visible = false;
  game.pointer_down(4, at);
  EXPECT_FALSE(game.diagnostics);
  EXPECT_EQ(game.chase.fingers.count(4), 1u);
}

TEST(HeadsUpPointer, IndoorsAFreeFingerLooksAroundAndLetsGo) {
  World world;
  city::drive& game = world.start();
  game.room->active = true;
  game.pointer_down(3, vec2(640.0f, 400.0f));
  EXPECT_EQ(game.room->touch, 3);
  EXPECT_EQ(game.room->last, vec2(640.0f, 400.0f));
  game.pointer_down(4, vec2(700.0f, 400.0f));  // the look finger is taken: nothing else happens
  EXPECT_EQ(game.room->touch, 3);
  EXPECT_TRUE(game.chase.fingers.empty());
  game.pointer_up(4);
  EXPECT_EQ(game.room->touch, 3);
  game.pointer_up(3);
  EXPECT_EQ(game.room->touch, -2);
}

// ---- the dispatch order ----

engine::InputEvent key(engine::Key k, bool echo = false) {
  engine::InputEvent e;
  e.type = engine::EventType::key;
  e.key = k;
  e.pressed = true;
  e.echo = echo;
  return e;
}

engine::InputEvent mouse(bool pressed, vec2 at, bool emulated = false) {
  engine::InputEvent e;
  e.type = engine::EventType::mouse_button;
  e.button = engine::MouseButton::left;
  e.pressed = pressed;
  e.position = at;
  e.emulated_from_touch = emulated;
  return e;
}

engine::InputEvent wheel(float steps) {
  engine::InputEvent e;
  e.type = engine::EventType::mouse_wheel;
  e.wheel = vec2(0.0f, steps);
  return e;
}

TEST(HeadsUpDispatch, EachEventFindsTheFirstTakerInOrder) {
  using city::drive;
  const vec2 nowhere(640.0f, 400.0f);  // on no button and off the minimap
  auto on = [](const char* key) { return [key](drive& g) { return centre_of(*g.buttons.at(key)); }; };
  struct Case {
    const char* name;
    std::function<void(drive&)> setup;
    std::function<engine::InputEvent(drive&)> event;
    std::function<void(drive&)> check;
  };
  const Case cases[] = {
      {"the layout editor takes keys before anyone",
       [](drive& g) {
         g.editor->visible = true;
         g.handset->visible = true;
       },
       [](drive&) { return key(engine::Key::tab); },
       [](drive& g) {
         EXPECT_TRUE(g.tapped.empty());
         EXPECT_TRUE(g.handset->visible);
       }},
      {"the photo mode takes keys before the map key", [](drive& g) { g.lens->visible = true; },
       [](drive&) { return key(engine::Key::m); },
       [](drive& g) {
         EXPECT_FALSE(g.vista->visible);
         EXPECT_TRUE(g.tapped.empty());
       }},
      {"the map screen takes action keys", [](drive& g) { g.vista->visible = true; },
       [](drive&) { return key(engine::Key::r); }, [](drive& g) { EXPECT_TRUE(g.tapped.empty()); }},
      {"M opens the map", [](drive&) {}, [](drive&) { return key(engine::Key::m); },
       [](drive& g) { EXPECT_TRUE(g.vista->visible); }},
      {"M does nothing indoors", [](drive& g) { g.room->active = true; },
       [](drive&) { return key(engine::Key::m); },
       [](drive& g) {
         EXPECT_FALSE(g.vista->visible);
         EXPECT_TRUE(g.tapped.empty());
       }},
      {"Tab closes the phone instead of tapping", [](drive& g) { g.handset->visible = true; },
       [](drive&) { return key(engine::Key::tab); },
       [](drive& g) {
         EXPECT_FALSE(g.handset->visible);
         EXPECT_TRUE(g.tapped.empty());
       }},
      {"a held Tab's repeat leaves the phone open", [](drive& g) { g.handset->visible = true; },
       [](drive&) { return key(engine::Key::tab, true); }, [](drive& g) { EXPECT_TRUE(g.handset->visible); }},
      {"the phone swallows action keys", [](drive& g) { g.handset->visible = true; },
       [](drive&) { return key(engine::Key::r); },
       [](drive& g) {
         EXPECT_TRUE(g.tapped.empty());
         EXPECT_TRUE(g.handset->visible);
       }},
      {"the phone ignores a mouse press made from a touch", [](drive& g) { g.handset->visible = true; },
       [nowhere](drive&) { return mouse(true, nowhere, true); },
       [](drive& g) { EXPECT_TRUE(g.handset->visible); }},
      {"a touch on the phone chooses (outside it closes)", [](drive& g) { g.handset->visible = true; },
       [nowhere](drive&) { return touch(engine::EventType::touch_press, 0, nowhere); },
       [](drive& g) {
         EXPECT_FALSE(g.handset->visible);
         EXPECT_TRUE(g.chase.fingers.empty());
       }},
      {"a press behind the phone does not reach the buttons",
       [](drive& g) {
         g.handset->visible = true;
         g.handset->hits["stay"] = Rect2(0, 0, 4000, 4000);
       },
       [on](drive& g) { return touch(engine::EventType::touch_press, 0, on("board")(g)); },
       [](drive& g) {
         EXPECT_TRUE(g.tapped.empty());
         EXPECT_TRUE(g.touches.empty());
       }},
      {"an action key taps", [](drive&) {}, [](drive&) { return key(engine::Key::space); },
       [](drive& g) { EXPECT_EQ(g.tapped.count("drift"), 1u); }},
      {"a mouse press made from a touch is dropped", [](drive&) {},
       [on](drive& g) { return mouse(true, on("board")(g), true); },
       [](drive& g) {
         EXPECT_TRUE(g.tapped.empty());
         EXPECT_TRUE(g.touches.empty());
       }},
      {"a touch on a button taps and is recorded", [](drive&) {},
       [on](drive& g) { return touch(engine::EventType::touch_press, 3, on("board")(g)); },
       [](drive& g) {
         EXPECT_EQ(g.tapped.count("board"), 1u);
         EXPECT_EQ(g.touches.count(3), 1u);
       }},
      {"the left mouse button is pointer -1", [](drive& g) { g.buttons.at("job")->visible = true; },
       [on](drive& g) { return mouse(true, on("job")(g)); },
       [](drive& g) {
         EXPECT_EQ(g.tapped.count("job"), 1u);
         EXPECT_EQ(g.touches.count(-1), 1u);
       }},
      {"a touch cancel lets go like a release",
       [](drive& g) {
         g.touches[3] = vec2(1.0f);
         g.chase.fingers[3] = vec2(1.0f);
       },
       [](drive&) { return touch(engine::EventType::touch_cancel, 3, vec2(0.0f)); },
       [](drive& g) {
         EXPECT_TRUE(g.touches.empty());
         EXPECT_TRUE(g.chase.fingers.empty());
       }},
      {"a touch on nothing orbits the camera", [](drive&) {},
       [nowhere](drive&) { return touch(engine::EventType::touch_press, 6, nowhere); },
       [](drive& g) {
         EXPECT_EQ(g.chase.fingers.count(6), 1u);
         EXPECT_TRUE(g.touches.empty());
       }},
      {"nor while bending to a bench", [](drive& g) { g.person->bend = true; },
       [nowhere](drive&) { return touch(engine::EventType::touch_press, 6, nowhere); },
       [](drive& g) { EXPECT_TRUE(g.chase.fingers.empty()); }},
      {"the wheel away brings the camera closer", [](drive&) {}, [](drive&) { return wheel(1.0f); },
       [](drive& g) { EXPECT_NEAR(g.chase.distance, city::chase::DISTANCE - 0.66f, 1e-5f); }},
      {"the wheel towards takes it further", [](drive&) {}, [](drive&) { return wheel(-1.0f); },
       [](drive& g) { EXPECT_NEAR(g.chase.distance, city::chase::DISTANCE + 0.66f, 1e-5f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    drive& game = world.start();
    c.setup(game);
    game.input(c.event(game));
    c.check(game);
  }
}

// The map screen and the phone take every input once open; while they draw nothing, none of the
// player's ways into them opens them, and the car goes on driving. Building a screen lifts this
// (its DRAWS), and these cases then check that each way opens it.
TEST(HeadsUpDispatch, ScreensThatDrawNothingStayClosed) {
  struct Case {
    const char* name;
    std::function<void(city::drive&)> act;
    bool map;     // the map screen, else the phone
    bool always;  // opens whether or not the screen draws yet: the key that opens it closes it too
  };
  const Case cases[] = {
      {"the M key", [](city::drive& g) { g.input(key(engine::Key::m)); }, true, true},
      {"a touch on the minimap",
       [](city::drive& g) {
         g.input(touch(engine::EventType::touch_press, 0, g.radar->global_transform2d() * vec2(0.0f)));
       },
       true, false},
      {"the Tab key", [](city::drive& g) { g.input(key(engine::Key::tab)); }, false, false},
      {"the \"Меню\" button",
       [](city::drive& g) { g.input(touch(engine::EventType::touch_press, 0, centre_of(*g.buttons.at("phone")))); },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    city::drive& game = world.start();
    game.speed = 5.0f;
    game.physics_step(1.0 / 60.0);
    game.speed = 0.0f;  // standing, so the phone may open
    const int64_t counted = game.frames;
    c.act(game);
    game.physics_step(1.0 / 60.0);
    const bool opens = c.always || c.map || city::handset::DRAWS;
    EXPECT_EQ(c.map ? game.vista->visible : game.handset->visible, opens);
    EXPECT_FALSE(c.map ? game.handset->visible : game.vista->visible);
    EXPECT_EQ(game.frames, counted + (opens ? 0 : 1)) << "the step drives on";
    EXPECT_TRUE(game.tapped.empty());
  }
}

// ---- a picture of the layer ----

TEST(HeadsUpPicture, PortraitPhoneDrawnThroughTheDesktopBackend) {
  std::string why;
  std::unique_ptr<engine::SdlBackend> backend = ::test::offscreen_window(1080, 2340, &why);
  if (!backend) CITY_SKIP_MISSING(why);
  if (backend->viewport_width() != 1080 || backend->viewport_height() != 2340)
    CITY_SKIP_MISSING("window size refused");

  auto world = std::make_unique<city_test::BackendWorld>(*backend, city_test::district_folder());
  city::drive& game = *world->game;
  ASSERT_TRUE(game.started);
  game.handset->analog = false;
  game.resize();
  game.instruments->tick(13.9f, 3, 0.62f);  // 50 km/h in third
  game.instruments->set_practice("Дрифт  ·  120 очк.", false);
  game.meter->set_value(50.0f);

  backend->draw(world->tree);
  const engine::Image img = backend->renderer()->read_pixels();
  backend->present();
  const vec2 gas_at = game.buttons.at("gas")->position2d + vec2(12.0f, 70.0f);
  const vec2 brake_at = game.buttons.at("brake")->position2d + vec2(12.0f, 70.0f);
  const vec2 plate_at = game.speed_label->position2d + vec2(30.0f, 60.0f);
  const vec2 sky_at = plate_at - vec2(60.0f, 0.0f);
  world.reset();
  ASSERT_EQ(img.width, 1080);
  engine::save_png(img, "/tmp/hud.png");

  auto pixel = [&](vec2 p) {
    const uint8_t* px = &img.pixels[(static_cast<size_t>(p.y) * img.width + static_cast<size_t>(p.x)) * 4];
    return engine::vec3(px[0], px[1], px[2]);
  };
  // The gas pedal's green plate, the brake's red one, the speed line's dark plate.
  const engine::vec3 gas = pixel(gas_at);
  EXPECT_GT(gas.y, gas.x + 40.0f);
  const engine::vec3 brake = pixel(brake_at);
  EXPECT_GT(brake.x, brake.z);
  const engine::vec3 plate = pixel(plate_at);
  const engine::vec3 sky = pixel(sky_at);
  EXPECT_LT(plate.x + plate.y + plate.z + 200.0f, sky.x + sky.y + sky.z);
}

}  // namespace
