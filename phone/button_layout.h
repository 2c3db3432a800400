// The layout editor of the on-screen controls (the main object's `editor`): a full-screen overlay in
// which the player drags the buttons and the steering pad to new places. It keeps eight saved
// layouts, one for each combination of driving or on foot, arrow buttons or pad, and landscape or
// portrait, and carries them through the settings file.
//
// A layout is named by an optional "foot_" (on foot), an optional "pad_" (the profile uses the pad)
// and "wide" (landscape) or "tall" (portrait). It holds only the controls the player moved, each as
// a place (u, v) within 0..1: the control's top-left corner as a share of its free travel inside the
// editing bounds, so a place survives another screen size. A place is never stored outside 0..1 or
// non-finite: reading drops such values, saving clamps.
//
// The main object's `resize` places the controls where its own layout puts them and then calls
// `arrange`, which takes those places as the `defaults`, turns the saved places of the layout in
// force (`mode`) into rectangles and applies them only when every one of them fits: a saved layout
// that does not fit this screen is ignored whole (and kept for a screen it fits). While the editor
// is shown the main object hands it every input event first, its frame stops after the friends room
// and its physics step does nothing; losing focus and any new layout of the controls close it
// without saving.
//
// Editing works on `draft`, a copy of the places: one finger (or the mouse, finger -1) drags one
// control at a time as a `ghost` clamped inside `bounds`; it drops where the ghost `fits` and goes
// back otherwise. The toolbar's thirds cancel, reset the draft to `defaults` and save.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input.h"
#include "engine/data/settings.h"
#include "engine/render/canvas.h"

namespace city {

class drive;

class button_layout : public engine::CanvasItem {
 public:
  static constexpr std::array<std::string_view, 8> LAYOUTS{
      "wide", "tall", "foot_wide", "foot_tall", "pad_wide", "pad_tall", "foot_pad_wide", "foot_pad_tall"};
  // Kept in the file's own reals, so a place reads back exactly as it was stored.
  using Places = std::map<std::string, engine::SettingsVec2, std::less<>>;

  // ---- geometry, in pixels times `unit` unless said ----
  static constexpr float MARGIN = 26.0f;             // bounds' left and right inset
  static constexpr float TALL_FOOT = 58.0f;          // px under the bounds in portrait
  static constexpr float WIDE_FOOT = 14.0f;          // and in landscape
  static constexpr float COMPACT_BELOW = 1650.0f;    // px: a portrait screen lower than this docks the toolbar
  static constexpr float BAR_CAP = 1.18f;            // the docked toolbar's largest scale
  static constexpr float BAR_WIDTH = 314.0f, BAR_HEIGHT = 51.0f;  // times `bar_unit`
  static constexpr float CHIP_WIDTH = 100.0f, CHIP_STEP = 107.0f;
  static constexpr float MINIMAP_RADIUS = 71.0f, MINIMAP_CLEAR = 6.0f;
  static constexpr float PANEL_CLEAR = 4.0f;
  static constexpr float EDGE_SLACK = 0.51f;         // px the bounds are grown by for the fit test
  static constexpr float BUTTON_GAP = 3.0f;          // px kept between two buttons
  static constexpr float WHEEL_REACH = 1.19f, STICK_REACH = 1.36f;  // pad radii kept free around the pad

  // One control of a layout with its rectangle in screen pixels.
  struct Control {
    std::string key;
    engine::Rect2 rect;
  };

  button_layout();

  // Layout name -> control key -> saved place.
  std::map<std::string, Places, std::less<>> saved;
  std::string mode = "pad_wide";  // the layout in force
  std::vector<Control> defaults;  // where the main object's layout put each control of `mode`
  std::vector<Control> draft;     // the working layout, in the order of `keys(mode)`
  engine::Rect2 bounds;           // the editing area
  engine::Rect2 bar;              // the three-button toolbar
  engine::Rect2 panel;            // the card behind the toolbar and its title
  float unit = 1.0f;              // the heads-up layer's scale (the screen zoom)
  float bar_unit = 1.0f;          // the toolbar's own scale
  bool compact = false;           // the toolbar docked between the minimap and the job button
  bool applied = false;           // the saved places of `mode` stand (they all fit this screen)
  // The drag: the finger (-1 the mouse, -2 none), the control, the finger's offset inside it and the
  // rectangle that follows the finger, with whether it fits where it is.
  int finger = -2;
  std::string held;
  engine::vec2 grab{0.0f};
  engine::Rect2 ghost;
  bool ghost_fits = true;

  // The controls of a layout: "pad" is the steering wheel or the joystick.
  static std::vector<std::string_view> keys(std::string_view layout);
  // The place of a rectangle's corner within `area` as a share of its free travel, each axis within
  // 0..1 (0 on an axis with no free travel), and back to a corner on whole pixels.
  static engine::SettingsVec2 place_of(const engine::Rect2& rect, const engine::Rect2& area);
  static engine::vec2 corner_of(const engine::SettingsVec2& place, engine::vec2 size, const engine::Rect2& area);

  void setup(drive& game);
  // From the main object's `resize`, once the buttons and the pad stand at their default places:
  // the mode, bounds, toolbar and panel for this screen (`zoom`: the heads-up scale, `top`: its top
  // margin), the defaults, and the saved places applied all or none.
  void arrange(engine::vec2 screen, float zoom, float top);
  // Whether `key` may stand at `rect`: inside the bounds, clear of the toolbar's panel, the minimap,
  // the speed and status lines and every other control of the draft.
  bool fits(std::string_view key, const engine::Rect2& rect) const;
  // From the phone's "layout": closes the phone and shows the editor over see-through buttons.
  void open();
  void handle(const engine::InputEvent& event);
  // Ends editing; with `commit` the draft's moved controls become the saved places of the layout in
  // force. Either way the phone's `close` runs (buttons shown again, settings written when dirty).
  void finish(bool commit);
  // The number of saved places of the layout in force.
  size_t in_force() const;
  // The layout sections of the settings file. A file from before the on-foot profile (no "foot_hud")
  // lets an on-foot layout without a section of its own read the driving one of the same name.
  void read_config(const engine::Settings& cfg);
  void write_config(engine::Settings& cfg) const;

  engine::Rect2 rect() const override { return {engine::vec2(0.0f), screen_}; }
  void draw(engine::Canvas& canvas) override;

 private:
  bool foot() const;
  // The control's rectangle where it stands now (the pad's square around its `rest`).
  bool current(std::string_view key, engine::Rect2& out) const;
  void apply(std::string_view key, const engine::Rect2& rect);
  const engine::Rect2* find(const std::vector<Control>& list, std::string_view key) const;
  void press(int id, engine::vec2 point);
  void drag(int id, engine::vec2 point);
  void release(int id, engine::vec2 point);
  void cancel(int id);
  void chip(engine::Canvas& canvas, const Control& control, engine::Color colour, bool focused) const;

  drive* game_ = nullptr;
  engine::vec2 screen_{0.0f};
  // What the fit test keeps clear of, as the last `arrange` found it: the minimap's centre, the band
  // of the speed and status lines, and the pad's radius.
  engine::vec2 minimap_{0.0f};
  engine::Rect2 banner_;
  float pad_radius_ = 0.0f;
};

}  // namespace city
