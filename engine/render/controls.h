// Small UI controls drawn on the canvas: labels, styled panels, buttons, progress bars, texture
// rects and full-rect shader controls. Each one is a CanvasItem node placed at position2d with a
// size; it records its drawing again only when asked: the set_* calls and press changes ask by
// themselves, a direct change of a style or colour field is followed by queue_redraw().
#pragma once

#include "engine/render/canvas.h"

#include <functional>
#include <string>

namespace engine {

// A rectangle of the UI. Receives pointer events over it and stops them, unless told otherwise.
class Control : public CanvasItem {
 public:
  explicit Control(std::string name = {});
  Rect2 rect() const override;
  vec2 size{0.0f};
  void set_rect(const Rect2& r);
};

// One line of text, with an optional outline. The baseline sits at `baseline` from the top
// (negative: the font's ascent, so the text's top touches the control's top).
class Label : public Control {
 public:
  explicit Label(std::string text = {}, float font_size = 16.0f);
  void set_text(std::string text);
  const std::string& text() const { return text_; }
  float font_size = 16.0f;
  Color color;
  float outline = 0.0f;
  Color outline_color{0.0f, 0.0f, 0.0f, 1.0f};
  TextAlign align = TextAlign::left;  // centred or right aligned within size.x
  float baseline = -1.0f;
  void draw(Canvas& canvas) override;

 private:
  std::string text_;
};

// A styled box filling the control.
class Panel : public Control {
 public:
  explicit Panel(BoxStyle style = {});
  BoxStyle style;
  void draw(Canvas& canvas) override;
};

// A bar filled in proportion to value within [min_value, max_value], left to right.
class ProgressBar : public Control {
 public:
  ProgressBar();
  BoxStyle background;
  BoxStyle fill;
  float min_value = 0.0f, max_value = 100.0f;
  void set_value(float v);
  float value() const { return value_; }
  float ratio() const;  // 0..1
  void draw(Canvas& canvas) override;

 private:
  float value_ = 0.0f;
};

// A button: a styled box with centred text. A press inside holds it down; a release inside while
// held fires on_pressed; a release outside or a cancel lets go without firing.
class Button : public Control {
 public:
  explicit Button(std::string text = {});
  void set_text(std::string text);
  const std::string& text() const { return text_; }
  float font_size = 18.0f;
  Color font_color;
  Color font_pressed_color;
  Color font_disabled_color{1.0f, 1.0f, 1.0f, 0.4f};
  BoxStyle normal;
  BoxStyle pressed_style;
  BoxStyle disabled_style;
  bool disabled = false;
  std::function<void()> on_pressed;
  std::function<void()> on_button_down;

  bool is_pressed() const { return held_; }
  void pointer_event(const InputEvent& event, vec2 local, bool inside) override;
  void draw(Canvas& canvas) override;

 private:
  void set_held(bool held, int finger);
  std::string text_;
  bool held_ = false;
  int finger_ = -1;  // touch index holding it, or -1 for the mouse
};

// A texture drawn into the control's rectangle (stretched, or fitted keeping its aspect).
class TextureRect : public Control {
 public:
  TextureRect();
  CanvasTexture texture;
  Rect2 region;  // texel sub-rectangle; empty = whole texture
  bool keep_aspect = false;
  void set_opacity(float opacity) {
    modulate.a = opacity;
  }
  void draw(Canvas& canvas) override;
};

// A control drawn entirely by a named shader program (the canvas renderer looks it up).
class ShaderRect : public Control {
 public:
  explicit ShaderRect(std::string program = {});
  std::string program;
  Color color;
  void draw(Canvas& canvas) override;
};

}  // namespace engine
