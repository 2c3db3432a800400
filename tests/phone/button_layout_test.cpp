// The layout editor: where its bounds and toolbar stand on each screen, opening from the controls
// page over see-through buttons, dragging a control with the ghost clamped to the bounds, the fit
// test (the 3 px gap, the pad's grab reach, the minimap, the toolbar), what "Отмена", "Сброс",
// "Готово", Escape and focus loss save, saved places applied all or none at layout time, fingers
// that are not the drag's, and the drawing of a refused ghost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "support/phone_page.h"

namespace {

using city::button_layout;
using city_test::World;
using engine::EventType;
using engine::Rect2;
using engine::vec2;

engine::InputEvent touch(EventType type, int finger, vec2 at) {
  engine::InputEvent e;
  e.type = type;
  e.index = finger;
  e.position = at;
  e.pressed = type == EventType::touch_press;
  return e;
}

vec2 middle(const Rect2& r) { return r.position + r.size * 0.5f; }

// The game on a screen of the given size with the editor arranged for the live profile.
struct Editing {
  World world;
  city::drive& game;
  button_layout& editor;

  explicit Editing(vec2 screen = {1080, 2340}, bool analog = true, bool foot = false, bool web = false)
      : game(world.start({}, city_test::district_folder(), web)), editor(*game.editor) {
    world.backend.set_viewport_size(static_cast<int>(screen.x), static_cast<int>(screen.y));
    game.handset->analog = analog;
    game.handset->on_foot = foot;
    game.resize();
  }
  // Opens the editor from the controls page's "Расстановка", as the player does.
  void open() {
    game.handset->open();
    game.handset->open_page(city::handset::CONTROLS);
    city_test::draw_page(*game.handset);
    game.handset->trigger("layout");
  }
  void down(int finger, vec2 at) { game.input(touch(EventType::touch_press, finger, at)); }
  void move(int finger, vec2 at) { game.input(touch(EventType::touch_drag, finger, at)); }
  void up(int finger, vec2 at) { game.input(touch(EventType::touch_release, finger, at)); }
  Rect2 draft(const std::string& key) const {
    for (const button_layout::Control& c : editor.draft) {
      if (c.key == key) return c.rect;
    }
    return {};
  }
  // Drags `key` by one finger from its middle until its corner stands at `corner`, and lets go.
  void drop(const std::string& key, vec2 corner, int finger = 0) {
    const Rect2 from = draft(key);
    const vec2 grab = middle(from) - from.position;
    down(finger, middle(from));
    move(finger, (middle(from) + corner + grab) * 0.5f);
    move(finger, corner + grab);
    up(finger, corner + grab);
  }
  // The toolbar's third i (0 "Отмена", 1 "Сброс", 2 "Готово").
  void chip(int i) {
    const Rect2& bar = editor.bar;
    const vec2 at(bar.position.x + bar.size.x * (static_cast<float>(i) + 0.5f) / 3.0f, middle(bar).y);
    down(5, at);
    up(5, at);
  }
  Rect2 button(const char* key) const {
    const engine::Button& b = *game.buttons.at(key);
    return {b.position2d, b.size};
  }
};

TEST(ButtonLayoutArrange, BoundsAndToolbarFollowTheScreen) {
  struct Case {
    vec2 screen;
    const char* mode;
    bool compact;
  };
  const Case cases[] = {
      {{1080, 2340}, "pad_tall", false},  // the toolbar across the middle, at the clamp's top
      {{740, 1600}, "pad_tall", true},    // lower than 1650 px: docked beside the minimap
      {{1080, 1600}, "pad_tall", true},   // with room for more than 1.18 times its size
      {{1280, 720}, "pad_wide", false},
      {{40, 100}, "pad_tall", false},  // no room beside the minimap: the toolbar that is not docked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << " x " << c.screen.y);
    Editing e(c.screen);
    const button_layout& ed = e.editor;
    const float u = e.game.hud_zoom;
    const bool portrait = c.screen.y > c.screen.x;
    const float top = portrait ? 172.0f : 24.0f;
    EXPECT_EQ(ed.mode, c.mode);
    EXPECT_EQ(ed.compact, c.compact);
    EXPECT_FLOAT_EQ(ed.unit, u);
    EXPECT_NEAR(ed.bounds.position.x, 26.0f * u, 1e-3f);
    EXPECT_NEAR(ed.bounds.position.y, top, 1e-3f);
    EXPECT_NEAR(ed.bounds.size.x, c.screen.x - 52.0f * u, 1e-3f);
    EXPECT_NEAR(ed.bounds.size.y, c.screen.y - top - (portrait ? 58.0f : 14.0f), 1e-3f);
    EXPECT_NEAR(ed.bar.size.x, 314.0f * ed.bar_unit, 1e-3f);
    EXPECT_NEAR(ed.bar.size.y, 51.0f * ed.bar_unit, 1e-3f);
    EXPECT_NEAR(ed.panel.position.y, ed.bar.position.y - 42.0f * ed.bar_unit, 1e-3f);
    EXPECT_NEAR(ed.panel.size.x, ed.bar.size.x + 20.0f * ed.bar_unit, 1e-3f);
    if (c.compact) {
      // Between the minimap's right edge and the job button, its scale capped at 1.18.
      const float left = e.game.radar->position2d.x + 71.0f * u;
      const float right = e.button("job").position.x;
      EXPECT_NEAR(ed.bar_unit, std::min(1.18f, (right - left - 22.0f) / 334.0f), 1e-5f);
      EXPECT_LE(ed.bar_unit, 1.18f);
      if (c.screen.x == 1080.0f) {
        EXPECT_FLOAT_EQ(ed.bar_unit, 1.18f);
      }
      EXPECT_NEAR(middle(ed.bar).x, (left + right) * 0.5f, 1e-3f);
      EXPECT_NEAR(ed.bar.position.y, top + 246.0f, 1e-3f);
      EXPECT_GT(ed.bar.position.x, left);
      EXPECT_LT(ed.bar.end().x, right);
    } else {
      EXPECT_FLOAT_EQ(ed.bar_unit, u);
      EXPECT_NEAR(middle(ed.bar).x, c.screen.x * 0.5f, 1e-3f);
      const float expected = portrait ? std::clamp(c.screen.y * 0.46f, 893.0f, 935.0f) : top + 142.0f;
      EXPECT_NEAR(ed.bar.position.y, expected, 1e-3f);
    }
    // The defaults are where the main object's layout put the controls, the pad as its square.
    ASSERT_EQ(ed.defaults.size(), button_layout::keys(c.mode).size());
    const city::touch_pad& pad = *e.game.pad;
    EXPECT_EQ(ed.defaults[0].rect, Rect2(pad.rest - vec2(pad.radius), vec2(2.0f * pad.radius)));
    EXPECT_EQ(ed.defaults[1].rect, e.button("brake"));
  }
}

TEST(ButtonLayoutArrange, EachProfileHasItsLayout) {
  struct Case {
    bool analog, foot;
    vec2 screen;
    const char* mode;
    size_t controls;
  };
  const Case cases[] = {{false, false, {1280, 720}, "wide", 10}, {false, true, {1080, 2340}, "foot_tall", 10},
                        {true, false, {1080, 2340}, "pad_tall", 8}, {true, true, {1280, 720}, "foot_pad_wide", 5}};
  for (const Case& c : cases) {
    Editing e(c.screen, c.analog, c.foot);
    EXPECT_EQ(e.editor.mode, c.mode);
    EXPECT_EQ(e.editor.defaults.size(), c.controls) << c.mode;
  }
}

TEST(ButtonLayoutOpen, FromTheControlsPageOverSeeThroughButtonsWithTheGamePaused) {
  Editing e({1080, 2340}, true, false, true);
  e.open();
  EXPECT_TRUE(e.editor.visible);
  EXPECT_FALSE(e.game.handset->visible);
  EXPECT_EQ(e.world.page.attribute("data-layout"), "editing");
  EXPECT_EQ(e.world.page.attribute("data-phone"), "closed");
  for (const auto& [key, b] : e.game.buttons) EXPECT_EQ(b->self_modulate.a, 0.0f) << key;
  EXPECT_EQ(e.editor.draft.size(), e.editor.defaults.size());
  // Behind it the physics step does nothing and the pad is not shown.
  const int64_t steps = e.game.frames;
  e.game.physics_step(1.0 / 60.0);
  e.world.frame(1.0 / 60.0);
  EXPECT_EQ(e.game.frames, steps);
  EXPECT_FALSE(e.game.pad->visible);
  // Escape closes without saving, and the buttons come back at their own opacity.
  e.drop("view", e.draft("view").position + vec2(0.0f, 120.0f));
  engine::InputEvent esc;
  esc.type = EventType::key;
  esc.key = engine::Key::escape;
  esc.pressed = true;
  e.game.input(esc);
  EXPECT_FALSE(e.editor.visible);
  EXPECT_EQ(e.editor.in_force(), 0u);
  for (const auto& [key, b] : e.game.buttons) EXPECT_EQ(b->self_modulate.a, 1.0f) << key;
  // Losing the focus finishes without saving too.
  e.open();
  e.drop("view", e.draft("view").position + vec2(0.0f, 120.0f));
  e.game.input(touch(EventType::focus_lost, 0, vec2(0.0f)));
  EXPECT_FALSE(e.editor.visible);
  EXPECT_EQ(e.editor.in_force(), 0u);
}

TEST(ButtonLayoutDrag, TheGhostStopsAtTheEdgeAndDropsOnlyWhereItFits) {
  Editing e;
  e.open();
  const button_layout& ed = e.editor;
  const Rect2 job = e.draft("job");
  // Past the right and bottom edges: the ghost stops at them.
  e.down(0, middle(job));
  e.move(0, vec2(5000.0f, 5000.0f));
  EXPECT_EQ(ed.ghost.position, ed.bounds.end() - job.size);
  EXPECT_FALSE(ed.ghost_fits);  // down there it meets the pedals
  e.move(0, vec2(-5000.0f, middle(job).y));
  EXPECT_EQ(ed.ghost.position.x, ed.bounds.position.x);
  e.up(0, middle(job));
  EXPECT_EQ(e.draft("job"), job) << "let go where it started";

  struct Case {
    const char* name;
    const char* key;
    std::function<vec2(const Editing&)> corner;
    bool fits;
  };
  const float r = e.game.pad->radius;
  const Case cases[] = {
      {"2 px beside another button", "view",
       [](const Editing& s) { return s.draft("job").position - vec2(2.0f + s.draft("view").size.x, 0.0f); }, false},
      {"4 px beside it", "view",
       [](const Editing& s) { return s.draft("job").position - vec2(4.0f + s.draft("view").size.x, 0.0f); }, true},
      {"onto another button", "view", [](const Editing& s) { return s.draft("job").position; }, false},
      {"the pad's reach over a button", "pad",
       [r](const Editing& s) { return s.draft("brake").position - vec2(1.1f * r + r, r); }, false},
      {"just out of its reach", "pad",
       [r](const Editing& s) { return s.draft("brake").position - vec2(1.25f * r + r, r); }, true},
      {"a button in the pad's reach", "view",
       [r](const Editing& s) {
         const vec2 c = middle(s.draft("pad"));
         return vec2(c.x + 1.1f * r, c.y - s.draft("view").size.y * 0.5f);
       },
       false},
      {"under the toolbar's panel", "view", [](const Editing& s) { return s.editor.panel.position; }, false},
      {"on the minimap", "view",
       [](const Editing& s) { return s.game.radar->position2d - s.draft("view").size * 0.5f; }, false},
      {"on the status line", "view",
       [](const Editing& s) { return s.game.radar->status->position2d; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editing s;
    s.open();
    const Rect2 before = s.draft(c.key);
    const vec2 corner = c.corner(s);
    s.drop(c.key, corner);
    const Rect2 after = s.draft(c.key);
    EXPECT_EQ(after.size, before.size);
    EXPECT_LT(glm::length(after.position - (c.fits ? corner : before.position)), 1e-3f);
    EXPECT_TRUE(s.editor.held.empty());
    EXPECT_EQ(s.editor.finger, -2);
  }
}

TEST(ButtonLayoutFinish, GotovoSavesTheMovedControlsAndTheNextLayoutPutsThemThere) {
  Editing e({1080, 2340}, true, false, true);
  // Saving with nothing moved empties the layout in force.
  e.editor.saved["pad_tall"]["gas"] = {0.5, 0.5};
  e.game.resize();
  e.open();
  e.chip(1);  // "Сброс": the main object's places
  e.chip(2);  // "Готово"
  EXPECT_FALSE(e.editor.visible);
  EXPECT_EQ(e.editor.saved.count("pad_tall"), 0u);
  EXPECT_EQ(e.world.page.attribute("data-layout"), "0");
  EXPECT_FALSE(e.game.handset->dirty) << "written at the phone's close";

  e.open();
  const Rect2 view = e.draft("view");
  const vec2 to = view.position + vec2(150.0f, 1000.0f);
  e.drop("view", to);
  e.drop("pad", e.draft("pad").position - vec2(0.0f, 150.0f));
  e.chip(2);
  ASSERT_EQ(e.editor.in_force(), 2u);
  EXPECT_EQ(e.world.page.attribute("data-layout"), "2");
  const Rect2& b = e.editor.bounds;
  const engine::SettingsVec2 place = e.editor.saved.at("pad_tall").at("view");
  EXPECT_NEAR(place.x, (to.x - b.position.x) / (b.size.x - view.size.x), 1e-6);
  EXPECT_NEAR(place.y, (to.y - b.position.y) / (b.size.y - view.size.y), 1e-6);
  // The re-layout put them there, on whole pixels.
  EXPECT_TRUE(e.editor.applied);
  EXPECT_NEAR(e.button("view").position.x, to.x, 0.5f);
  EXPECT_NEAR(e.button("view").position.y, to.y, 0.5f);
  EXPECT_EQ(e.game.pad->centre, e.game.pad->rest);
  // "Отмена" keeps the saved places whatever was dragged.
  e.open();
  e.drop("gas", e.draft("gas").position - vec2(0.0f, 400.0f));
  e.chip(0);
  EXPECT_EQ(e.editor.in_force(), 2u);
  EXPECT_EQ(e.editor.saved.at("pad_tall").count("gas"), 0u);
}

TEST(ButtonLayoutFinish, APlaceIsAShareOfTheFreeTravelAndZeroWithoutAny) {
  const Rect2 area(10, 20, 110, 220);
  struct Case {
    Rect2 rect;
    engine::SettingsVec2 place;
  };
  const Case cases[] = {
      {{10, 20, 10, 20}, {0.0, 0.0}},      {{120 - 10, 240 - 20, 10, 20}, {1.0, 1.0}},
      {{60, 120, 10, 20}, {0.5, 0.5}},     {{0, 300, 10, 20}, {0.0, 1.0}},  // outside: clamped
      {{10, 20, 110, 220}, {0.0, 0.0}},    // no free travel on either axis
      {{-5, 20, 200, 20}, {0.0, 0.0}},     // larger than the area
  };
  for (const Case& c : cases) {
    const engine::SettingsVec2 got = button_layout::place_of(c.rect, area);
    EXPECT_EQ(got, c.place) << c.rect.position.x << "," << c.rect.position.y;
    EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y));
  }
  EXPECT_EQ(button_layout::corner_of({0.5, 0.25}, vec2(10, 20), area), vec2(60, 70));
}

TEST(ButtonLayoutSaved, ALayoutThatDoesNotFitIsIgnoredWholeAndKept) {
  Editing e;
  const vec2 drift = e.button("drift").position;
  // "view" would stand on "phone" in the top right corner; "drift" would fit alone.
  e.editor.saved["pad_tall"]["view"] = {1.0, 0.0};
  e.editor.saved["pad_tall"]["drift"] = {0.5, 0.5};
  e.game.resize();
  EXPECT_FALSE(e.editor.applied);
  EXPECT_EQ(e.button("drift").position, drift);
  EXPECT_EQ(e.editor.draft[3].rect, e.editor.defaults[3].rect);
  EXPECT_EQ(e.editor.saved.at("pad_tall").size(), 2u);
  // Without the misfit the other applies.
  e.editor.saved["pad_tall"].erase("view");
  e.game.resize();
  EXPECT_TRUE(e.editor.applied);
  EXPECT_NE(e.button("drift").position, e.editor.defaults[3].rect.position);

  // Reading keeps only finite places within 0..1.
  engine::Settings cfg;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  cfg.set_vec2("tall", "gas", nan, 0.5);
  cfg.set_vec2("tall", "brake", 0.5, std::numeric_limits<double>::infinity());
  cfg.set_vec2("tall", "drift", -0.01, 0.5);
  cfg.set_vec2("tall", "left", 1.0, 0.0);
  e.editor.read_config(cfg);
  ASSERT_EQ(e.editor.saved.size(), 2u);  // with no "foot_hud" the on-foot layout reads it too
  for (const char* layout : {"tall", "foot_tall"}) {
    EXPECT_EQ(e.editor.saved.at(layout).size(), 1u) << layout;
    EXPECT_EQ(e.editor.saved.at(layout).count("left"), 1u) << layout;
  }
}

TEST(ButtonLayoutTouch, OtherFingersACancelAndATinyWindowLeaveTheDragAlone) {
  Editing e;
  e.open();
  const Rect2 view = e.draft("view");
  const vec2 to = view.position + vec2(150.0f, 1000.0f);
  e.down(0, middle(view));
  e.move(0, middle(view) + vec2(150.0f, 1000.0f));
  // A second finger, on "Готово" or another control, an unknown finger's move, release and cancel.
  const Rect2& bar = e.editor.bar;
  e.down(1, vec2(bar.end().x - 5.0f, middle(bar).y));
  e.down(2, middle(e.draft("job")));
  e.move(3, vec2(10.0f, 10.0f));
  e.up(3, vec2(10.0f, 10.0f));
  e.game.input(touch(EventType::touch_cancel, 4, vec2(0.0f)));
  e.game.input(touch(EventType::mouse_motion, 0, vec2(1.0f)));  // (a mouse event, not a touch)
  // A window too small for any control lays nothing out.
  e.world.backend.set_viewport_size(20, 20);
  e.game.resize();
  EXPECT_TRUE(e.editor.visible);
  EXPECT_EQ(e.editor.held, "view");
  EXPECT_LT(glm::length(e.editor.ghost.position - to), 1e-3f);
  e.up(0, middle(view) + vec2(150.0f, 1000.0f));
  EXPECT_LT(glm::length(e.draft("view").position - to), 1e-3f);
  EXPECT_EQ(e.draft("job"), e.editor.defaults[6].rect);
  // A cancelled drag leaves the control where it was.
  e.down(0, middle(e.draft("job")));
  e.move(0, middle(e.draft("job")) - vec2(200.0f, 0.0f));
  e.game.input(touch(EventType::touch_cancel, 0, vec2(0.0f)));
  EXPECT_TRUE(e.editor.held.empty());
  EXPECT_EQ(e.draft("job"), e.editor.defaults[6].rect);
  // A new layout of the controls (a rotation) closes without saving.
  e.world.backend.set_viewport_size(2340, 1080);
  e.game.resize();
  EXPECT_FALSE(e.editor.visible);
  EXPECT_EQ(e.editor.saved.count("pad_tall"), 0u);
  EXPECT_EQ(e.editor.mode, "pad_wide");
}

TEST(ButtonLayoutDrawing, ARefusedGhostTurnsTheTitleAndItsChip) {
  Editing e({740, 1600});
  e.open();
  const auto texts = [&e] {
    engine::Canvas canvas(engine::Transform2D{}, engine::Color{}, nullptr);
    e.editor.draw(canvas);
    return canvas.take_commands();
  };
  const auto title = [](const std::vector<engine::CanvasCommand>& commands) {
    for (const engine::CanvasCommand& c : commands) {
      if (c.op == engine::CanvasOp::text && c.text.find("·") != std::string::npos) return c;
      if (c.op == engine::CanvasOp::text && c.text == "Место занято") return c;
    }
    return engine::CanvasCommand{};
  };
  std::vector<engine::CanvasCommand> drawn = texts();
  EXPECT_EQ(title(drawn).text, "За рулём · Перетащи кнопки");
  EXPECT_EQ(title(drawn).color, engine::Color(1, 1, 1, 1));
  EXPECT_NEAR(title(drawn).baseline.y, e.editor.bar.position.y - 14.0f * e.editor.bar_unit, 1e-3f);
  size_t captions = 0;
  for (const engine::CanvasCommand& c : drawn) captions += c.op == engine::CanvasOp::text;
  EXPECT_EQ(captions, 3u + 1u + e.editor.draft.size());  // chips, title, controls

  e.down(0, middle(e.draft("view")));
  e.move(0, middle(e.draft("job")));
  drawn = texts();
  EXPECT_EQ(title(drawn).text, "Место занято");
  EXPECT_EQ(title(drawn).color, engine::Color::hex("ffb592"));
  bool refused_chip = false;
  for (const engine::CanvasCommand& c : drawn) {
    refused_chip |= c.op == engine::CanvasOp::box && c.rect == e.editor.ghost && c.box.background == engine::Color::hex("ff957a");
  }
  EXPECT_TRUE(refused_chip);
  e.up(0, middle(e.draft("job")));
  EXPECT_EQ(title(texts()).text, "За рулём · Перетащи кнопки");
}

}  // namespace
