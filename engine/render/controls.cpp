/*
 * Turns the state of simple UI widgets into canvas calls and, for buttons, pointer events into
 * callbacks. Drawing reads the current fields each time, mostly through rect(), which cleans up
 * the size first. Setters ask for a redraw when what they show may have changed. Button is the one
 * control here with its own pointer handling; its held state and holding finger change together
 * through set_held().
 */
#include "engine/render/controls.h"

#include "engine/render/font.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
bool finite2(vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
}  // namespace

Control::Control(std::string name) : CanvasItem(std::move(name)) { mouse_filter = MouseFilter::stop; }

Rect2 Control::rect() const {
  // A NaN or infinite component collapses the whole size to zero, while a negative one zeroes just
  // its own axis: (-5, 20) becomes (0, 20).
  const vec2 s = finite2(size) ? glm::max(size, vec2(0.0f)) : vec2(0.0f);
  return {vec2(0.0f), s};
}

void Control::set_rect(const Rect2& r) {
  position2d = r.position;
  size = r.size;
  queue_redraw();
}

// ---- Label ----

Label::Label(std::string text, float pixel_size) : font_size(pixel_size), text_(std::move(text)) {
  mouse_filter = MouseFilter::ignore;
}

void Label::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  queue_redraw();
}

void Label::draw(Canvas& canvas) {
  if (text_.empty()) return;
  float y = baseline;
  // The negated comparison sends a NaN baseline down the automatic path too, not just a negative
  // one. With no font, the pixel size stands in for the ascent.
  if (!(y >= 0.0f)) y = canvas.font() ? canvas.font()->ascent(font_size) : font_size;
  const float width = align == TextAlign::left ? -1.0f : size.x;
  canvas.text(vec2(0.0f, y), text_, font_size, color, align, width, outline, outline_color);
}

// ---- Panel ----

Panel::Panel(BoxStyle s) : style(s) {}

void Panel::draw(Canvas& canvas) { canvas.box(rect(), style); }

// ---- ProgressBar ----

ProgressBar::ProgressBar() {
  background = BoxStyle::flat(Color(0.0f, 0.0f, 0.0f, 0.5f), 4.0f);
  fill = BoxStyle::flat(Color(0.3f, 0.85f, 0.6f, 1.0f), 4.0f);
  mouse_filter = MouseFilter::ignore;
}

void ProgressBar::set_value(float v) {
  // NaN would slip through the clamp and differ from every stored value, so non-finite input is
  // dropped and the old value stays.
  if (!std::isfinite(v)) return;
  // The bounds are sorted because std::clamp is undefined when low exceeds high, and a reversed
  // range is allowed.
  v = std::clamp(v, std::min(min_value, max_value), std::max(min_value, max_value));
  if (v == value_) return;
  value_ = v;
  queue_redraw();
}

// A reversed range works because both differences change sign: min 100, max 0 and value 75 give
// -25 / -100 = 0.25. The clamp matters since the limits are public and can move after the value
// was set. A zero or non-finite span gives 0.
float ProgressBar::ratio() const {
  const float span = max_value - min_value;
  if (!std::isfinite(span) || !(std::fabs(span) > 0.0f)) return 0.0f;
  return std::clamp((value_ - min_value) / span, 0.0f, 1.0f);
}

void ProgressBar::draw(Canvas& canvas) {
  const Rect2 r = rect();
  canvas.box(r, background);
  const float w = r.size.x * ratio();
  if (w > 0.0f) canvas.box({r.position, vec2(w, r.size.y)}, fill);
}

// ---- Button ----

Button::Button(std::string text) : text_(std::move(text)) {
  normal = BoxStyle::flat(Color(0.1f, 0.14f, 0.2f, 0.9f), 8.0f);
  pressed_style = BoxStyle::flat(Color(0.2f, 0.28f, 0.38f, 0.95f), 8.0f);
  disabled_style = BoxStyle::flat(Color(0.1f, 0.14f, 0.2f, 0.5f), 8.0f);
  font_pressed_color = Color(0.85f, 0.95f, 1.0f, 1.0f);
}

void Button::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  queue_redraw();
}

void Button::set_held(bool held, int finger) {
  if (held_ != held) queue_redraw();
  held_ = held;
  // -1 means both the mouse and no holder, so finger_ has meaning only while held_ is true.
  finger_ = held ? finger : -1;
}

void Button::pointer_event(const InputEvent& e, vec2 /*local*/, bool inside) {
  const bool touch = e.type == EventType::touch_press || e.type == EventType::touch_release ||
                     e.type == EventType::touch_cancel || e.type == EventType::touch_drag;
  const int finger = touch ? e.index : -1;
  const bool press = e.type == EventType::touch_press ||
                     (e.type == EventType::mouse_button && e.pressed && e.button == MouseButton::left);
  const bool release = e.type == EventType::touch_release ||
                       (e.type == EventType::mouse_button && !e.pressed && e.button == MouseButton::left);
  if (press) {
    if (!inside || disabled || held_) return;
    set_held(true, finger);
    if (on_button_down) on_button_down();
    return;
  }
  // Only the pointer that started the press can end it. Drags of that pointer change nothing, so
  // sliding out and back in before release still fires.
  if (!held_ || finger != finger_) return;
  if (e.type == EventType::touch_cancel) {
    set_held(false, -1);
  } else if (release) {
    // Let go before the callback, so on_pressed sees is_pressed() as false. A button disabled
    // while held is still released here, but does not fire.
    set_held(false, -1);
    if (inside && !disabled && on_pressed) on_pressed();
  }
}

void Button::draw(Canvas& canvas) {
  const Rect2 r = rect();
  const BoxStyle& style = disabled ? disabled_style : held_ ? pressed_style : normal;
  canvas.box(r, style);
  if (text_.empty()) return;
  const Font* font = canvas.font();
  // Centred both ways: the box from ascent to descent is centred on the middle.
  const float ascent = font ? font->ascent(font_size) : font_size * 0.76f;
  const float descent = font ? font->descent(font_size) : -font_size * 0.24f;
  // Without a font, size 20 gives ascent 15.2 and descent -4.8; in a 40 px high button the
  // baseline is 20 + 5.2 = 25.2, so the text box spans 10 to 30.
  const float y = r.size.y * 0.5f + (ascent + descent) * 0.5f;
  const Color c = disabled ? font_disabled_color : held_ ? font_pressed_color : font_color;
  canvas.text(vec2(0.0f, y), text_, font_size, c, TextAlign::center, r.size.x);
}

// ---- TextureRect ----

TextureRect::TextureRect() { mouse_filter = MouseFilter::ignore; }

void TextureRect::draw(Canvas& canvas) {
  if (!texture.valid()) return;
  Rect2 dst = rect();
  if (keep_aspect) {
    const vec2 src = region.empty() ? texture.size() : region.size;
    if (src.x > 0.0f && src.y > 0.0f && !dst.empty()) {
      // The smaller ratio makes both axes fit: a 200x100 source in a 100x100 control gives k =
      // 0.5, a 100x50 picture and a 25 px margin above and below.
      const float k = std::min(dst.size.x / src.x, dst.size.y / src.y);
      const vec2 s = src * k;
      dst = {dst.position + (dst.size - s) * 0.5f, s};
    }
  }
  canvas.texture_region(texture, dst, region);
}

// ---- ShaderRect ----

ShaderRect::ShaderRect(std::string name) : program(std::move(name)) {}

void ShaderRect::draw(Canvas& canvas) { canvas.shader_rect(rect(), program, color); }

}  // namespace engine
