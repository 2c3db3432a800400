// The 2D canvas: drawing is recorded as plain commands (no GPU involved), so game code and tests can
// read back what a page drew. The GL canvas renderer tessellates the commands and draws them over the
// 3D frame. Canvas items (controls, custom drawings) are scene nodes under a CanvasLayer; layers are
// drawn in order of their index and an item re-records its commands only when asked to.
#pragma once

#include "engine/core/input.h"
#include "engine/core/math.h"
#include "engine/data/image.h"
#include "engine/scene/node.h"
#include "engine/scene/texture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Font;

// Linear RGBA colour, components 0..1, straight (not premultiplied) alpha.
struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  // "rrggbb" or "rrggbbaa" (a leading '#' is allowed); anything else gives opaque magenta so a
  // typo shows on screen instead of crashing.
  static Color hex(std::string_view text);
  static constexpr Color rgba8(uint8_t r8, uint8_t g8, uint8_t b8, uint8_t a8 = 255) {
    return {r8 / 255.0f, g8 / 255.0f, b8 / 255.0f, a8 / 255.0f};
  }
  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  // Towards black / white by `amount` (0..1); alpha is kept.
  constexpr Color darkened(float amount) const {
    return {r * (1.0f - amount), g * (1.0f - amount), b * (1.0f - amount), a};
  }
  constexpr Color lightened(float amount) const {
    return {r + (1.0f - r) * amount, g + (1.0f - g) * amount, b + (1.0f - b) * amount, a};
  }
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  bool operator==(const Color&) const = default;
};

// An axis-aligned rectangle: top-left corner and size (y grows downward on screen).
struct Rect2 {
  vec2 position{0.0f};
  vec2 size{0.0f};

  constexpr Rect2() = default;
  constexpr Rect2(vec2 p, vec2 s) : position(p), size(s) {}
  constexpr Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}
  vec2 end() const { return position + size; }
  bool has_point(vec2 p) const;  // half-open: the right and bottom edges are outside
  bool empty() const { return !(size.x > 0.0f) || !(size.y > 0.0f); }
  bool intersects(const Rect2& o) const;
  Rect2 intersection(const Rect2& o) const;  // empty (zero size) when disjoint
  bool operator==(const Rect2&) const = default;
};

// A 2D affine transform: p' = x * p.x + y * p.y + origin.
struct Transform2D {
  vec2 x{1.0f, 0.0f};
  vec2 y{0.0f, 1.0f};
  vec2 origin{0.0f};

  vec2 operator*(vec2 p) const { return x * p.x + y * p.y + origin; }
  Transform2D operator*(const Transform2D& o) const;
  vec2 basis(vec2 v) const { return x * v.x + y * v.y; }  // no translation
  float determinant() const { return x.x * y.y - x.y * y.x; }
  // Average length scale (sqrt of |det|): how many screen pixels one local unit spans.
  float scale_factor() const;
  Transform2D inverse() const;  // the identity for a singular transform
  static Transform2D translation(vec2 t);
  static Transform2D rotation(float radians);
  static Transform2D scaling(vec2 s);
  bool operator==(const Transform2D&) const = default;
};

// A texture drawn by the canvas: a CPU image (uploaded and cached by the canvas renderer), a scene
// texture (also a render target's output, resolved through the 3D renderer), or an existing GL
// texture name.
struct CanvasTexture {
  ImageRef image;
  TextureRef texture;
  uint32_t gl_texture = 0;
  int width = 0, height = 0;  // size of gl_texture (the others carry their own)

  static CanvasTexture of(ImageRef img) { return {std::move(img), nullptr, 0, 0, 0}; }
  static CanvasTexture of(TextureRef tex) { return {nullptr, std::move(tex), 0, 0, 0}; }
  static CanvasTexture target(uint32_t gl_name, int w, int h) { return {nullptr, nullptr, gl_name, w, h}; }
  bool valid() const;
  vec2 size() const;
  bool operator==(const CanvasTexture& o) const {
    return image == o.image && texture == o.texture && gl_texture == o.gl_texture;
  }
};

// The named inputs of a shader rect's program: each texture is bound to the program's sampler of that
// name (on its own texture unit; a sampler given none reads opaque white), each parameter to its
// float, vec2 or vec4 uniform of that name. A name the program lacks, or whose uniform is of another
// type, is ignored.
struct ShaderInputs {
  struct Param {
    std::string name;
    vec4 value{0.0f};
    int size = 1;  // 1, 2 or 4 components
    bool operator==(const Param&) const = default;
  };
  std::vector<std::pair<std::string, CanvasTexture>> textures;
  std::vector<Param> params;

  // Setting a name again replaces its value; an invalid texture removes the name.
  ShaderInputs& texture(std::string_view name, const CanvasTexture& tex);
  ShaderInputs& set(std::string_view name, float value) { return put(name, vec4(value, 0.0f, 0.0f, 0.0f), 1); }
  ShaderInputs& set(std::string_view name, vec2 value) { return put(name, vec4(value, 0.0f, 0.0f), 2); }
  ShaderInputs& set(std::string_view name, vec4 value) { return put(name, value, 4); }
  const CanvasTexture* find_texture(std::string_view name) const;
  const Param* find(std::string_view name) const;
  bool empty() const { return textures.empty() && params.empty(); }
  bool operator==(const ShaderInputs&) const = default;

 private:
  ShaderInputs& put(std::string_view name, vec4 value, int size);
};

// A rounded, bordered, shadowed box (panels, buttons, plates).
struct BoxStyle {
  Color background{0.0f, 0.0f, 0.0f, 0.0f};
  bool draw_center = true;
  Color border{0.0f, 0.0f, 0.0f, 0.0f};
  float border_left = 0.0f, border_top = 0.0f, border_right = 0.0f, border_bottom = 0.0f;
  float radius_top_left = 0.0f, radius_top_right = 0.0f, radius_bottom_right = 0.0f,
        radius_bottom_left = 0.0f;
  Color shadow{0.0f, 0.0f, 0.0f, 0.0f};
  float shadow_size = 0.0f;  // soft edge width; 0 = no shadow
  vec2 shadow_offset{0.0f};
  int corner_detail = 8;  // segments per rounded corner
  bool antialiased = true;

  static BoxStyle flat(Color background, float radius = 0.0f);
  BoxStyle& set_border(float width, Color color);
  BoxStyle& set_radius(float radius);
  bool operator==(const BoxStyle&) const = default;
};

enum class TextAlign : uint8_t { left, center, right };

enum class CanvasOp : uint8_t {
  polyline,  // points, width, closed; a two-point polyline is a line
  polygon,   // filled, any simple polygon (ear clipping)
  rect,      // rect, filled or outlined with width
  arc,       // center, radius, start/end angle, segments, width (a full turn is a ring)
  disc,      // center, radius: a filled circle
  box,       // rect with a BoxStyle
  texture,   // texture (source sub-rectangle in texels; empty = whole) into rect
  text,      // one line at a baseline point
  shader,    // a full-rect shader control: rect filled by the named program
};

// One recorded drawing operation. Geometry is in the item's local units; `transform` maps it to
// screen pixels. Colours already carry the item's inherited modulate (opacity).
struct CanvasCommand {
  CanvasOp op = CanvasOp::polyline;
  Transform2D transform;
  bool clipped = false;
  Rect2 clip;  // screen pixels, when clipped
  Color color;

  std::vector<vec2> points;  // polyline, polygon
  float width = 1.0f;        // stroke width (local units); <= 0 means a hairline of 1 screen pixel
  bool closed = false;       // polyline closes back to its first point
  bool filled = true;        // rect
  bool antialiased = true;

  vec2 center{0.0f};  // arc, disc
  float radius = 0.0f;
  float start_angle = 0.0f, end_angle = 0.0f;  // radians, y-down screen (positive turns clockwise)
  int segments = 32;

  Rect2 rect;    // rect, box, texture, shader
  BoxStyle box;  // box

  CanvasTexture texture;  // texture
  Rect2 source;           // texel sub-rectangle; empty = whole texture

  std::string text;  // text: UTF-8
  vec2 baseline{0.0f};  // left end of the text box's baseline
  float font_size = 16.0f;
  TextAlign align = TextAlign::left;
  float align_width = -1.0f;  // centred/right aligned within this width from baseline.x; < 0: none
  float outline = 0.0f;       // outline thickness in pixels (local units)
  Color outline_color{0.0f, 0.0f, 0.0f, 1.0f};

  std::string shader;  // shader: program name
  ShaderInputs inputs;  // shader: its program's named textures and parameters
  // Every other op: the drawing item's own program (see CanvasItem::program); empty: the canvas's.
  std::string program;

  // Screen position of a local point of this command.
  vec2 to_screen(vec2 p) const { return transform * p; }
};

// Records drawing for one canvas item. Every call is safe with any input: non-finite numbers,
// empty or degenerate shapes and invalid UTF-8 record nothing (or the replacement character).
class Canvas {
 public:
  Canvas() = default;
  // `base` is the item's own transform to the screen, `modulate` its inherited colour and opacity.
  Canvas(Transform2D base, Color modulate, const Font* font);

  // ---- transform stack ----
  void push();
  void pop();  // an unmatched pop is ignored
  void translate(vec2 by);
  void rotate(float radians);
  void scale(vec2 by);
  // Replaces the current transform (relative to the item's base).
  void set_transform(const Transform2D& t);
  void reset_transform() { set_transform({}); }
  const Transform2D& transform() const { return current_; }  // item base included

  // ---- clipping (rectangles in current local units; the screen box of the transformed
  // rectangle, intersected with the clip already in force) ----
  void push_clip(const Rect2& rect);
  void pop_clip();
  bool clipped() const { return !clips_.empty(); }
  Rect2 clip() const { return clips_.empty() ? Rect2{} : clips_.back(); }

  // ---- shapes ----
  void line(vec2 a, vec2 b, Color color, float width = 1.0f, bool antialiased = true);
  void polyline(const std::vector<vec2>& points, Color color, float width = 1.0f, bool antialiased = true,
                bool closed = false);
  void polygon(const std::vector<vec2>& points, Color color, bool antialiased = true);
  void rect(const Rect2& rect, Color color, bool filled = true, float width = 1.0f);
  void arc(vec2 center, float radius, float start_angle, float end_angle, int segments, Color color,
           float width = 1.0f, bool antialiased = true);
  void ring(vec2 center, float radius, float width, Color color, int segments = 48, bool antialiased = true);
  void disc(vec2 center, float radius, Color color, bool antialiased = true);
  void box(const Rect2& rect, const BoxStyle& style);
  void texture(const CanvasTexture& tex, const Rect2& rect, Color modulate = {});
  void texture_region(const CanvasTexture& tex, const Rect2& rect, const Rect2& source, Color modulate = {});
  void shader_rect(const Rect2& rect, const std::string& program, Color modulate = {});
  // A shader rect whose program reads `tex` as u_texture, over uv 0..1 from the rect's top left.
  void shader_rect(const Rect2& rect, const std::string& program, const CanvasTexture& tex, Color modulate = {});
  // A shader rect whose program reads the named `inputs` (and `tex`, when valid, as u_texture).
  void shader_rect(const Rect2& rect, const std::string& program, ShaderInputs inputs,
                   const CanvasTexture& tex = {}, Color modulate = {});

  // ---- text (baseline placement; centred or right aligned within `width` when width >= 0) ----
  void text(vec2 baseline, std::string_view utf8, float size, Color color, TextAlign align = TextAlign::left,
            float width = -1.0f, float outline = 0.0f, Color outline_color = {0.0f, 0.0f, 0.0f, 1.0f});
  // Width of one line in local units (0 without a font).
  float text_width(std::string_view utf8, float size) const;
  const Font* font() const { return font_; }

  // The program the following drawing goes through (shader rects keep their own); empty: the
  // canvas's own.
  void set_program(std::string_view name) { program_ = std::string(name); }

  // ---- result ----
  const std::vector<CanvasCommand>& commands() const { return commands_; }
  std::vector<CanvasCommand> take_commands() { return std::move(commands_); }
  void clear();

 private:
  CanvasCommand& add(CanvasOp op, Color color);
  bool culled(const Rect2& local_bounds) const;

  Transform2D base_;
  Transform2D current_;
  std::vector<Transform2D> stack_;
  std::vector<Rect2> clips_;
  std::vector<size_t> clip_marks_;  // stack depth at each push_clip, to keep pops balanced
  Color modulate_;
  const Font* font_ = nullptr;
  std::string program_;
  std::vector<CanvasCommand> commands_;
};

// ---- the drawing tree ----

// How a canvas item treats pointer events.
enum class MouseFilter : uint8_t {
  stop,    // receives pointer events over it and stops them there
  pass,    // receives them and lets them go on to what lies below (and to the game)
  ignore,  // never receives them
};

class CanvasLayer;

// A node that draws on a canvas layer. Nested canvas items inherit the parent's 2D transform,
// modulate and clip; plain nodes in between are transparent to that chain.
class CanvasItem : public Node {
 public:
  explicit CanvasItem(std::string name = {});
  ~CanvasItem() override;

  // Local 2D placement: translate(position) * rotate(rotation) * scale(scale).
  vec2 position2d{0.0f};
  float rotation = 0.0f;
  vec2 scale2d{1.0f};
  Color modulate;       // inherited by children (node opacity is modulate.a)
  Color self_modulate;  // this item only
  bool clip_contents = false;  // this item's drawing and its children are clipped to rect()
  // The shader program this item's own drawing goes through instead of the canvas's (its shader
  // rects keep theirs; children draw with their own): a GLSL ES 3.00 fragment shader read by name
  // as shader rects are, which takes what the canvas's own program takes: `v_uv`, `v_color`,
  // `u_texture` and `u_mode` (0: the texture times the colour, plain shapes reading a white texel;
  // 1: text, the red channel of `u_texture` the glyph coverage, `v_uv` in texels). Empty: the
  // canvas's own.
  std::string program;

  Transform2D local_transform2d() const;
  Transform2D global_transform2d() const;
  Color global_modulate() const;  // product down the chain, including self_modulate
  // The item's local rectangle (controls: (0, 0, size)); used for clipping children and hit tests.
  virtual Rect2 rect() const { return {}; }

  // Records this item's drawing; called when a redraw was requested.
  virtual void draw(Canvas& canvas);
  // A custom drawing hook, called by the default draw().
  std::function<void(Canvas&)> on_draw;

  // Asks for this item to re-record its commands before the next frame.
  void queue_redraw() { dirty_ = true; }
  bool redraw_pending() const { return dirty_; }
  // The commands recorded at the last redraw.
  const std::vector<CanvasCommand>& commands() const { return commands_; }
  // Re-records now when a redraw is pending (or always when `force`). Returns whether it did.
  bool update(bool force = false);
  uint64_t redraw_count() const { return redraw_count_; }

  // Pointer events routed by CanvasLayers::dispatch_pointer. Presses and motion reach the items
  // under the point (inside = true); releases and cancels reach every receiving item, so a held
  // button lets go even when the finger slid off it.
  MouseFilter mouse_filter = MouseFilter::ignore;
  virtual void pointer_event(const InputEvent& /*event*/, vec2 /*local*/, bool /*inside*/) {}
  // Whether a screen point lies in this item's rect and inside every ancestor clip.
  bool hit(vec2 screen) const;

  CanvasLayer* layer() const;
  CanvasItem* parent_item() const;
  // The screen clip in force for this item's children (from clip_contents items up the chain).
  bool inherited_clip(Rect2& out) const;

  void on_enter_tree() override { dirty_ = true; }

 protected:
  const Font* font_for_drawing() const;

 private:
  std::vector<CanvasCommand> commands_;
  bool dirty_ = true;
  uint64_t redraw_count_ = 0;
  Transform2D drawn_transform_;
  Color drawn_modulate_;
};

// A drawing layer: its canvas items (descendants) draw in tree order; layers draw in order of
// `index`, higher above. A layer's `offset` moves all its items.
class CanvasLayer : public Node {
 public:
  explicit CanvasLayer(int layer_index = 1, std::string name = {});
  int index = 1;
  vec2 offset{0.0f};
  const Font* font = nullptr;  // for text measurement while recording; null: the shared default font

  // Items of this layer in drawing order (nested layers excluded).
  std::vector<CanvasItem*> items() const;
  // Re-records the items that asked for it; returns how many did.
  int update();
  // All of the layer's commands in drawing order.
  std::vector<const std::vector<CanvasCommand>*> command_lists() const;
};

// The canvas layers under a root, ordered by index (tree order on ties): what the canvas renderer
// draws after the 3D pass.
struct CanvasLayers {
  std::vector<CanvasLayer*> layers;

  static CanvasLayers gather(Node* root);
  int update();  // re-records dirty items of every layer
  // Routes a pointer event (touch press/drag/release/cancel, mouse button/motion) from the top
  // layer down; returns true when a control stopped it (the game should not see it).
  bool dispatch_pointer(const InputEvent& event) const;
  size_t command_count() const;
};

// Whether the event is one the canvas routes to controls, and its screen position.
bool is_pointer_event(const InputEvent& event);

}  // namespace engine
