// Controls on canvas layers: pointer routing (stop, pass, ignore), button presses, clipping,
// opacity, and what labels, bars and texture rects record.
#include "engine/render/controls.h"

#include "engine/render/font.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

// Finger 0 is the default, so a press and release built without an index belong to the same
// finger; a test passes another index to make a touch the button is not tracking.
InputEvent touch(EventType type, vec2 at, int finger = 0) {
  InputEvent e;
  e.type = type;
  e.position = at;
  e.index = finger;
  return e;
}

InputEvent mouse(bool pressed, vec2 at, bool from_touch = false) {
  InputEvent e;
  e.type = EventType::mouse_button;
  e.button = MouseButton::left;
  e.pressed = pressed;
  e.position = at;
  e.emulated_from_touch = from_touch;
  return e;
}

// Members initialise in declaration order, so root must stay above hud and hud above button,
// because each is created through the one before it. The callback captures this, so a Page must
// stay where it was built: a copy would still count presses into the original.
struct Page {
  Node root;
  CanvasLayer* hud = root.add<CanvasLayer>(1);
  Button* button = hud->add<Button>("Поехали");
  int presses = 0;
  Page() {
    // The button spans x 100 to 220 and y 100 to 140; the touch points in the tests below are
    // chosen against these edges.
    button->set_rect({100, 100, 120, 40});
    button->on_pressed = [this] { ++presses; };
  }
  // Layers are gathered afresh for every event, so a layer or control that a test adds after
  // construction takes part in the routing.
  bool send(const InputEvent& e) { return CanvasLayers::gather(&root).dispatch_pointer(e); }
};

TEST(Button, PressAndReleaseSequences) {
  const vec2 in(150, 120), out(20, 20);
  struct Case {
    const char* name;
    std::vector<InputEvent> events;
    // Needs one entry per event, since the loop below indexes it with the event's position.
    std::vector<bool> stopped;  // dispatch answers, event by event
    int presses;
    bool held_after;
  };
  // A press counts only when the finger that went down is released inside. Sliding off gives
  // {true, false}: the release at (20, 20) hits nothing and is not stopped, yet it still ends the
  // hold without a press. A release by finger 1 is stopped because it lands on the button, but
  // leaves finger 0's hold in place.
  const Case cases[] = {
      {"tap inside", {touch(EventType::touch_press, in), touch(EventType::touch_release, in)}, {true, true}, 1, false},
      {"tap outside", {touch(EventType::touch_press, out), touch(EventType::touch_release, out)}, {false, false}, 0, false},
      {"press held", {touch(EventType::touch_press, in)}, {true}, 0, true},
      {"slide off before release", {touch(EventType::touch_press, in), touch(EventType::touch_release, out)}, {true, false}, 0, false},
      {"cancelled", {touch(EventType::touch_press, in), touch(EventType::touch_cancel, in)}, {true, true}, 0, false},
      {"another finger's release", {touch(EventType::touch_press, in, 0), touch(EventType::touch_release, in, 1)}, {true, true}, 0, true},
      {"mouse click", {mouse(true, in), mouse(false, in)}, {true, true}, 1, false},
      {"mouse made from a touch is not a second press",
       {touch(EventType::touch_press, in), mouse(true, in, true), touch(EventType::touch_release, in), mouse(false, in, true)},
       {true, true, true, true}, 1, false},
  };
  for (const Case& k : cases) {
    // A new page for each case keeps a hold left by one sequence, such as "press held", out of the
    // next.
    Page page;
    for (size_t i = 0; i < k.events.size(); ++i) EXPECT_EQ(page.send(k.events[i]), k.stopped[i]) << k.name << " #" << i;
    EXPECT_EQ(page.presses, k.presses) << k.name;
    EXPECT_EQ(page.button->is_pressed(), k.held_after) << k.name;
  }
}

TEST(Button, DisabledHiddenAndClippedButtonsDoNotTakePresses) {
  {
    Page page;
    page.button->disabled = true;
    page.send(touch(EventType::touch_press, {150, 120}));
    page.send(touch(EventType::touch_release, {150, 120}));
    EXPECT_EQ(page.presses, 0);
  }
  {
    Page page;
    page.button->visible = false;
    EXPECT_FALSE(page.send(touch(EventType::touch_press, {150, 120})));
  }
  {
    // Inside a clipping parent, the part of the button outside the parent cannot be pressed.
    Page page;
    auto* frame = page.hud->add<Control>();
    // The frame also contains the second touch point, so it must ignore the pointer for a stopped
    // event to prove that the button took it.
    frame->mouse_filter = MouseFilter::ignore;
    frame->clip_contents = true;
    frame->set_rect({0, 0, 160, 300});
    auto* inner = frame->add<Button>("Б");
    inner->set_rect({100, 200, 120, 40});
    // x = 190 is within the button's 100 to 220 but past the frame's right edge at 160; x = 130
    // below is within both.
    EXPECT_FALSE(page.send(touch(EventType::touch_press, {190, 220})));
    EXPECT_FALSE(inner->is_pressed());
    EXPECT_TRUE(page.send(touch(EventType::touch_press, {130, 220})));
    EXPECT_TRUE(inner->is_pressed());
    // Its drawing carries the parent's clip.
    page.hud->update();
    ASSERT_FALSE(inner->commands().empty());
    EXPECT_TRUE(inner->commands()[0].clipped);
    // The clip is the frame's own rectangle, not shifted by the button's position at (100, 200).
    EXPECT_EQ(inner->commands()[0].clip, Rect2(0, 0, 160, 300));
  }
}

TEST(Controls, PassThroughAndIgnoringControlsLetEventsGoOn) {
  struct Case {
    const char* name;
    MouseFilter cover;
    bool button_held;
    bool stopped;
  };
  const Case cases[] = {
      {"stopping cover", MouseFilter::stop, false, true},
      {"pass-through cover", MouseFilter::pass, true, true},  // the button below stops it
      {"ignoring cover", MouseFilter::ignore, true, true},
  };
  for (const Case& k : cases) {
    Page page;
    auto* top = page.root.add<CanvasLayer>(4);  // an overlay above the hud
    auto* cover = top->add<Control>();
    // Covers the whole button, so the cover's filter alone decides whether the touch reaches it.
    cover->set_rect({0, 0, 400, 400});
    cover->mouse_filter = k.cover;
    EXPECT_EQ(page.send(touch(EventType::touch_press, {150, 120})), k.stopped) << k.name;
    EXPECT_EQ(page.button->is_pressed(), k.button_held) << k.name;
  }
  // A pass-through control alone hands the event on to the game, having seen it.
  struct Seen : Control {
    int events = 0;
    void pointer_event(const InputEvent&, vec2, bool inside) override { events += inside ? 1 : 0; }
  };
  Node root;
  auto* minimap = root.add<CanvasLayer>(1)->add<Seen>();
  minimap->set_rect({0, 0, 50, 50});
  minimap->mouse_filter = MouseFilter::pass;
  // Nothing lies beneath the minimap, so no control stops the touch and the answer is false, while
  // the counter shows that the control was still told of it.
  EXPECT_FALSE(CanvasLayers::gather(&root).dispatch_pointer(touch(EventType::touch_press, {10, 10})));
  EXPECT_EQ(minimap->events, 1);
  InputEvent key;
  key.type = EventType::key;
  EXPECT_FALSE(CanvasLayers::gather(&root).dispatch_pointer(key));
  EXPECT_FALSE(CanvasLayers::gather(&root).dispatch_pointer(
      touch(EventType::touch_press, {std::numeric_limits<float>::quiet_NaN(), 0})));
}

TEST(Controls, PressedStateRedrawsWithThePressedStyle) {
  Page page;
  page.button->pressed_style = BoxStyle::flat(Color(0, 1, 0), 4);
  page.hud->update();
  // Taken after the first update, so that the initial recording is not counted as a redraw.
  const uint64_t before = page.button->redraw_count();
  // update returns how many controls were recorded again: none while nothing has changed, then one
  // for the press.
  EXPECT_EQ(page.hud->update(), 0);
  page.send(touch(EventType::touch_press, {150, 120}));
  EXPECT_EQ(page.hud->update(), 1);
  EXPECT_EQ(page.button->redraw_count(), before + 1);
  ASSERT_FALSE(page.button->commands().empty());
  EXPECT_EQ(page.button->commands()[0].op, CanvasOp::box);
  // The box is recorded first and the caption last, so the text is drawn over the background.
  EXPECT_EQ(page.button->commands()[0].box.background, Color(0, 1, 0));
  // Its caption is centred in the button's width.
  const CanvasCommand& caption = page.button->commands().back();
  EXPECT_EQ(caption.op, CanvasOp::text);
  EXPECT_EQ(caption.align, TextAlign::center);
  EXPECT_EQ(caption.align_width, 120.0f);
}

TEST(Controls, OpacityIsInheritedDownTheTree) {
  Node root;
  auto* layer = root.add<CanvasLayer>(1);
  auto* panel = layer->add<Panel>(BoxStyle::flat(Color(1, 1, 1, 0.8f)));
  panel->set_rect({0, 0, 100, 50});
  // Multiplies into everything below: the panel's box gets 0.8 * 0.5 = 0.4, the label and its
  // outline 1 * 0.5 = 0.5, and the picture, with 0.5 of its own, 0.25.
  panel->modulate.a = 0.5f;
  auto* label = panel->add<Label>("Скорость", 14);
  label->color = Color(1, 0, 0, 1);
  label->outline = 2;
  auto* picture = panel->add<TextureRect>();
  picture->texture = CanvasTexture::of(std::make_shared<Image>(Image{1, 1, ImageFormat::rgba8, {9, 9, 9, 255}, {}}));
  picture->size = {10, 10};
  picture->set_opacity(0.5f);
  layer->update();
  ASSERT_EQ(panel->commands().size(), 1u);
  EXPECT_FLOAT_EQ(panel->commands()[0].box.background.a, 0.4f);
  ASSERT_EQ(label->commands().size(), 1u);
  EXPECT_FLOAT_EQ(label->commands()[0].color.a, 0.5f);
  EXPECT_FLOAT_EQ(label->commands()[0].outline_color.a, 0.5f);
  EXPECT_EQ(label->commands()[0].outline, 2.0f);
  ASSERT_EQ(picture->commands().size(), 1u);
  EXPECT_FLOAT_EQ(picture->commands()[0].color.a, 0.25f);
  // Fading the parent re-records the children with the new opacity.
  panel->modulate.a = 1.0f;
  layer->update();
  EXPECT_FLOAT_EQ(label->commands()[0].color.a, 1.0f);
}

TEST(ProgressBar, FillFollowsTheValue) {
  struct Case {
    // The expected ratio is (value - min) / (max - min) held within 0 to 1: 15 in 10..20 gives 5 /
    // 10 = 0.5, and 150 in 0..100 gives 1. An empty range and a NaN value both give 0 rather than
    // a division result.
    float min, max, value, ratio;
  };
  const Case cases[] = {
      {0, 100, 25, 0.25f}, {0, 100, 150, 1.0f}, {0, 100, -5, 0.0f},
      {10, 20, 15, 0.5f},  {5, 5, 5, 0.0f},     {0, 100, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& k : cases) {
    ProgressBar bar;
    bar.min_value = k.min;
    bar.max_value = k.max;
    bar.size = {200, 10};
    bar.set_value(k.value);
    EXPECT_FLOAT_EQ(bar.ratio(), k.ratio) << k.value;
    bar.update(true);
    const auto& cmds = bar.commands();
    // The background is always recorded; the fill follows as a second command only when it has
    // some width, 50 of 200 for a ratio of 0.25.
    ASSERT_EQ(cmds.size(), k.ratio > 0.0f ? 2u : 1u) << k.value;
    if (k.ratio > 0.0f) {
      EXPECT_FLOAT_EQ(cmds[1].rect.size.x, 200.0f * k.ratio);
    }
  }
}

TEST(TextureRect, KeepsAspectAndRegion) {
  TextureRect r;
  // 3200 bytes are 40 x 20 pixels of four channels.
  r.texture = CanvasTexture::of(std::make_shared<Image>(Image{40, 20, ImageFormat::rgba8, std::vector<uint8_t>(3200, 255), {}}));
  r.size = {100, 100};
  r.keep_aspect = true;
  // The aspect kept is that of the region, not of the 40 x 20 image, so a square part fills the
  // square control.
  r.region = {0, 0, 20, 20};  // a square part of it
  r.update(true);
  ASSERT_EQ(r.commands().size(), 1u);
  EXPECT_EQ(r.commands()[0].rect, Rect2(0, 0, 100, 100));
  EXPECT_EQ(r.commands()[0].source, Rect2(0, 0, 20, 20));
  // An empty region means the whole image: 40 x 20 scaled by 100 / 40 = 2.5 is 100 x 50, centred
  // with (100 - 50) / 2 = 25 above it.
  r.region = {};
  r.update(true);
  EXPECT_EQ(r.commands()[0].rect, Rect2(0, 25, 100, 50));
}

}  // namespace
}  // namespace engine
