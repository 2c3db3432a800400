/*
 * Records 2D drawing as command lists and routes pointer events to the items that drew them.
 * Canvas rejects bad input, culls what the clip cannot show, and stamps each command with the
 * transform, colour and clip in force at that moment. CanvasItem builds its Canvas from the
 * placement, modulate and clips of its ancestors and keeps the recorded list until a change or a
 * request makes update() record again. CanvasLayers gathers layers as raw pointers into the node
 * tree, so the result is usable only while those nodes live; update() must run before the command
 * lists are read. Drawing goes bottom to top, pointer routing the opposite way.
 */
#include "engine/render/canvas.h"

#include "engine/render/font.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool finite2(vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite_rect(const Rect2& r) { return finite2(r.position) && finite2(r.size); }

// Returns -1 for a character that is no hex digit; the caller has to test for that before
// combining two digits into a byte.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Screen bounding box of a local rectangle under a transform.
Rect2 screen_box(const Transform2D& t, const Rect2& r) {
  // All four corners are transformed, not just two, because under rotation any of them may become
  // an extreme. A 10 by 10 square turned by 45 degrees gives a box about 14.14 wide and high.
  const vec2 c[4] = {t * r.position, t * vec2(r.end().x, r.position.y), t * r.end(),
                     t * vec2(r.position.x, r.end().y)};
  vec2 lo = c[0], hi = c[0];
  for (const vec2& p : c) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo, hi - lo};
}

// Needs at least one point, since front() seeds both extremes; polyline and polygon check their
// point counts before calling this.
Rect2 points_box(const std::vector<vec2>& pts) {
  vec2 lo = pts.front(), hi = pts.front();
  for (const vec2& p : pts) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo, hi - lo};
}

// Moves each edge outward by the same amount, hence twice the amount on the size: a width of 10
// grown by 2 becomes 14, starting 2 further left.
Rect2 grown(const Rect2& r, float by) { return {r.position - vec2(by), r.size + vec2(2.0f * by)}; }

// Rectangles with negative sizes are normalised so that every drawing call treats them alike.
Rect2 normalised(const Rect2& r) {
  Rect2 out = r;
  // The position moves before the sign flips, so the covered area stays the same: x = 10 with
  // width -4 becomes x = 6 with width 4.
  if (out.size.x < 0.0f) out.position.x += out.size.x, out.size.x = -out.size.x;
  if (out.size.y < 0.0f) out.position.y += out.size.y, out.size.y = -out.size.y;
  return out;
}

}  // namespace

// ---- Color, Rect2, Transform2D ----

Color Color::hex(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Checking the length first also guarantees that the pair read at i and i + 1 below lies within
  // the text.
  if (text.size() != 6 && text.size() != 8) return {1.0f, 0.0f, 1.0f, 1.0f};
  // Alpha starts at 255, so the six-digit form comes out opaque. "#ff8000" fills the bytes 255,
  // 128, 0 and leaves 255, giving roughly (1, 0.502, 0, 1).
  uint8_t v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return {1.0f, 0.0f, 1.0f, 1.0f};
    v[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return rgba8(v[0], v[1], v[2], v[3]);
}

// With the far edges excluded, a point on the border shared by two adjacent rectangles belongs to
// just one of them, and a rectangle of zero size contains no point. A NaN coordinate fails the
// comparisons and counts as outside.
bool Rect2::has_point(vec2 p) const {
  return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
}

// The comparisons are strict, so rectangles that merely touch along an edge do not intersect.
bool Rect2::intersects(const Rect2& o) const {
  return position.x < o.end().x && o.position.x < end().x && position.y < o.end().y && o.position.y < end().y;
}

Rect2 Rect2::intersection(const Rect2& o) const {
  const vec2 lo = glm::max(position, o.position);
  const vec2 hi = glm::min(end(), o.end());
  // Written as negated comparisons so that a NaN extent also ends up as the empty result.
  if (!(hi.x > lo.x) || !(hi.y > lo.y)) return {lo, vec2(0.0f)};
  return {lo, hi - lo};
}

// Composition applies `o` first and this transform second, so a child's transform goes on the
// right of its parent's. The axes of `o` pass through basis() because directions must not pick up
// the translation; its origin is a point and does.
Transform2D Transform2D::operator*(const Transform2D& o) const {
  Transform2D r;
  r.x = basis(o.x);
  r.y = basis(o.y);
  r.origin = *this * o.origin;
  return r;
}

// The absolute value lets a mirrored transform still have a positive scale. Scaling by (2, 8) has
// determinant 16 and so a factor of 4. Zero marks a transform that is singular or not finite,
// which culled() and hit() test for.
float Transform2D::scale_factor() const {
  const float d = std::fabs(determinant());
  return std::isfinite(d) && d > 0.0f ? std::sqrt(d) : 0.0f;
}

Transform2D Transform2D::inverse() const {
  const float d = determinant();
  // Dividing by a determinant this small would give huge or infinite axes, so the identity is
  // returned instead. The caller cannot tell this from a real identity by the result alone, which
  // is why hit() checks scale_factor() first.
  if (!std::isfinite(d) || std::fabs(d) < 1e-12f) return {};
  Transform2D r;
  r.x = vec2(y.y, -x.y) / d;
  r.y = vec2(-y.x, x.x) / d;
  // The inverse origin is the old origin taken through the inverted axes and negated, so that the
  // old origin maps back to (0, 0).
  r.origin = -(r.x * origin.x + r.y * origin.y);
  return r;
}

Transform2D Transform2D::translation(vec2 t) {
  Transform2D r;
  r.origin = t;
  return r;
}

// With y growing downward a positive angle turns clockwise on screen: a quarter turn takes (1, 0)
// to (0, 1), which points down.
Transform2D Transform2D::rotation(float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  Transform2D r;
  r.x = vec2(c, s);
  r.y = vec2(-s, c);
  return r;
}

Transform2D Transform2D::scaling(vec2 s) {
  Transform2D r;
  r.x = vec2(s.x, 0.0f);
  r.y = vec2(0.0f, s.y);
  return r;
}

// The sources are tried in the order image, scene texture, GL name, and the first one set decides;
// size() follows the same order, so the two must be changed together.
bool CanvasTexture::valid() const {
  if (image) return !image->empty();
  if (texture) return true;  // a render target may have its first frame drawn only later
  return gl_texture != 0 && width > 0 && height > 0;
}

vec2 CanvasTexture::size() const {
  if (image) return vec2(static_cast<float>(image->width), static_cast<float>(image->height));
  if (texture) {
    if (!texture->image.empty())
      return vec2(static_cast<float>(texture->image.width), static_cast<float>(texture->image.height));
    // Without CPU pixels the scene texture is measured by its render target dimensions.
    return vec2(static_cast<float>(texture->target_width), static_cast<float>(texture->target_height));
  }
  return vec2(static_cast<float>(width), static_cast<float>(height));
}

ShaderInputs& ShaderInputs::texture(std::string_view name, const CanvasTexture& tex) {
  auto it = std::find_if(textures.begin(), textures.end(), [name](const auto& t) { return t.first == name; });
  if (!tex.valid()) {
    // Assigning an invalid texture is how a name is unset; for a name never set it does nothing.
    if (it != textures.end()) textures.erase(it);
  } else if (it != textures.end()) {
    it->second = tex;
  } else {
    textures.emplace_back(std::string(name), tex);
  }
  return *this;
}

// The shared path of the set() overloads, which pad unused components with zero so that the finite
// check over all four holds for smaller types too. A rejected value leaves an earlier one under
// that name in place. Setting a name again with another type changes its component count as well.
ShaderInputs& ShaderInputs::put(std::string_view name, vec4 value, int size) {
  // A non-finite value is not passed on: the program keeps reading a number.
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(value[i])) return *this;
  auto it = std::find_if(params.begin(), params.end(), [name](const Param& p) { return p.name == name; });
  if (it == params.end()) it = params.insert(params.end(), Param{std::string(name), value, size});
  it->value = value;
  it->size = size;
  return *this;
}

// The pointer refers into the vector, so adding or removing a texture may invalidate it.
const CanvasTexture* ShaderInputs::find_texture(std::string_view name) const {
  for (const auto& [n, tex] : textures)
    if (n == name) return &tex;
  return nullptr;
}

const ShaderInputs::Param* ShaderInputs::find(std::string_view name) const {
  for (const Param& p : params)
    if (p.name == name) return &p;
  return nullptr;
}

BoxStyle BoxStyle::flat(Color background, float radius) {
  BoxStyle s;
  s.background = background;
  s.set_radius(radius);
  return s;
}

BoxStyle& BoxStyle::set_border(float width, Color color) {
  border_left = border_top = border_right = border_bottom = width;
  border = color;
  return *this;
}

BoxStyle& BoxStyle::set_radius(float radius) {
  radius_top_left = radius_top_right = radius_bottom_right = radius_bottom_left = radius;
  return *this;
}

// ---- Canvas ----

Canvas::Canvas(Transform2D base, Color modulate, const Font* font)
    : base_(base), current_(base), modulate_(modulate), font_(font) {}

// Saves the transform only; clips live on their own stack and need their own pop_clip().
void Canvas::push() { stack_.push_back(current_); }

void Canvas::pop() {
  if (stack_.empty()) return;
  current_ = stack_.back();
  stack_.pop_back();
}

// Multiplying on the right makes the step happen in current local units: after scale by 2, a
// translation of 10 moves later drawing by 20 units of the enclosing space. A non-finite step is
// dropped whole, so the current transform never takes it in.
void Canvas::translate(vec2 by) {
  if (finite2(by)) current_ = current_ * Transform2D::translation(by);
}

void Canvas::rotate(float radians) {
  if (std::isfinite(radians)) current_ = current_ * Transform2D::rotation(radians);
}

void Canvas::scale(vec2 by) {
  if (finite2(by)) current_ = current_ * Transform2D::scaling(by);
}

void Canvas::set_transform(const Transform2D& t) {
  // Starts from the item's base rather than from the current transform, so earlier translate,
  // rotate and scale calls are discarded while the saved stack stays as it is.
  if (finite2(t.x) && finite2(t.y) && finite2(t.origin)) current_ = base_ * t;
}

void Canvas::push_clip(const Rect2& rect) {
  // A non-finite rectangle becomes an empty clip instead of being skipped. Drawing is then culled
  // until the pop, and the caller's pop_clip() still matches its push. A rotated rectangle clips
  // to its larger axis-aligned screen box, not to its slanted edges.
  Rect2 box = finite_rect(rect) ? screen_box(current_, normalised(rect)) : Rect2{};
  // Intersecting here means the top entry already includes the clips below it, so culled() and
  // add() need to look only at the last one.
  if (!clips_.empty()) box = box.intersection(clips_.back());
  clips_.push_back(box);
}

void Canvas::pop_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

// Returns to the item's base transform and drops recorded work, but keeps the modulate, the font
// and the program set by set_program().
void Canvas::clear() {
  commands_.clear();
  stack_.clear();
  clips_.clear();
  current_ = base_;
}

// Captures the current state by value, so later transform or clip changes do not affect this
// command. The returned reference is for filling in the operation's own fields at once; the next
// add() may move the vector's storage and leave it dangling.
CanvasCommand& Canvas::add(CanvasOp op, Color color) {
  CanvasCommand& c = commands_.emplace_back();
  c.op = op;
  c.transform = current_;
  c.color = color * modulate_;
  // Shader commands name their program in the `shader` field, so the item's own program is not
  // stamped on them.
  if (op != CanvasOp::shader) c.program = program_;
  if (!clips_.empty()) {
    c.clipped = true;
    c.clip = clips_.back();
  }
  return c;
}

// A drawing whose screen box misses the clip is not recorded at all; nor is anything under a
// singular transform (it would cover no pixels).
bool Canvas::culled(const Rect2& local_bounds) const {
  // Tested before the clip, so a collapsed transform drops drawing even when no clip is in force.
  if (!(current_.scale_factor() > 0.0f)) return true;
  if (clips_.empty()) return false;
  const Rect2 box = screen_box(current_, local_bounds);
  // The clip is widened by one screen pixel so that a shape ending right at its edge is still
  // recorded. An empty clip is tested separately, because widening it would give it an area.
  return clips_.back().empty() || !box.intersects(grown(clips_.back(), 1.0f));
}

void Canvas::line(vec2 a, vec2 b, Color color, float width, bool antialiased) {
  polyline({a, b}, color, width, antialiased, false);
}

void Canvas::polyline(const std::vector<vec2>& points, Color color, float width, bool antialiased, bool closed) {
  if (points.size() < 2 || !std::isfinite(width)) return;
  for (const vec2& p : points)
    if (!finite2(p)) return;
  // The box is padded by the full stroke width, and by at least one local unit so that hairlines
  // and exactly horizontal or vertical lines still have an area to test.
  if (culled(grown(points_box(points), std::max(width, 1.0f)))) return;
  CanvasCommand& c = add(CanvasOp::polyline, color);
  c.points = points;
  c.width = width;
  c.antialiased = antialiased;
  // Closing needs a third point; with two it would only run back over the same segment.
  c.closed = closed && points.size() > 2;
}

void Canvas::polygon(const std::vector<vec2>& points, Color color, bool antialiased) {
  if (points.size() < 3) return;
  for (const vec2& p : points)
    if (!finite2(p)) return;
  if (culled(points_box(points))) return;
  CanvasCommand& c = add(CanvasOp::polygon, color);
  c.points = points;
  c.antialiased = antialiased;
}

void Canvas::rect(const Rect2& r, Color color, bool filled, float width) {
  if (!finite_rect(r) || !std::isfinite(width)) return;
  const Rect2 n = normalised(r);
  // An empty rectangle is refused only when filled, since an outline of zero width or height can
  // still show as a stroke.
  if (filled && n.empty()) return;
  if (culled(filled ? n : grown(n, std::max(width, 1.0f)))) return;
  CanvasCommand& c = add(CanvasOp::rect, color);
  c.rect = n;
  c.filled = filled;
  c.width = width;
  c.antialiased = false;
}

void Canvas::arc(vec2 center, float radius, float start_angle, float end_angle, int segments, Color color,
                 float width, bool antialiased) {
  if (!finite2(center) || !std::isfinite(radius) || !std::isfinite(start_angle) || !std::isfinite(end_angle) ||
      !std::isfinite(width) || !(radius > 0.0f) || segments < 1)
    return;
  // Culling uses the box of the whole circle plus the stroke whatever the angles are, so a short
  // arc outside the clip may still be recorded, but a visible one is not lost.
  const float pad = radius + std::max(width, 1.0f);
  if (culled({center - vec2(pad), vec2(2.0f * pad)})) return;
  CanvasCommand& c = add(CanvasOp::arc, color);
  c.center = center;
  c.radius = radius;
  c.start_angle = start_angle;
  c.end_angle = end_angle;
  // Caps the work a single arc can cause when it is tessellated.
  c.segments = std::min(segments, 1024);
  c.width = width;
  c.antialiased = antialiased;
}

void Canvas::ring(vec2 center, float radius, float width, Color color, int segments, bool antialiased) {
  arc(center, radius, 0.0f, TAU, segments, color, width, antialiased);
}

void Canvas::disc(vec2 center, float radius, Color color, bool antialiased) {
  if (!finite2(center) || !std::isfinite(radius) || !(radius > 0.0f)) return;
  if (culled({center - vec2(radius), vec2(2.0f * radius)})) return;
  CanvasCommand& c = add(CanvasOp::disc, color);
  c.center = center;
  c.radius = radius;
  c.antialiased = antialiased;
}

void Canvas::box(const Rect2& r, const BoxStyle& style) {
  if (!finite_rect(r)) return;
  const Rect2 n = normalised(r);
  if (n.empty()) return;
  const float shadow = std::isfinite(style.shadow_size) ? std::max(style.shadow_size, 0.0f) : 0.0f;
  const vec2 off = finite2(style.shadow_offset) ? style.shadow_offset : vec2(0.0f);
  // Culling must cover the shadow as well, or a box just outside the clip would lose a shadow
  // reaching into it. A 100 by 40 box at the origin with offset (0, 4) and shadow size 6 has
  // bounds from (-6, -2) to (106, 50).
  Rect2 bounds = n;
  if (shadow > 0.0f) {
    const Rect2 s = grown({n.position + off, n.size}, shadow);
    const vec2 lo = glm::min(bounds.position, s.position), hi = glm::max(bounds.end(), s.end());
    bounds = {lo, hi - lo};
  }
  if (culled(bounds)) return;
  // The command's own colour is just white times the modulate. The style holds three separate
  // colours, so each of them is multiplied by the modulate below.
  CanvasCommand& c = add(CanvasOp::box, Color{});
  c.rect = n;
  c.box = style;
  c.box.background = style.background * modulate_;
  c.box.border = style.border * modulate_;
  c.box.shadow = style.shadow * modulate_;
  // The cleaned shadow values replace those copied with the style, so the command agrees with the
  // bounds used for culling.
  c.box.shadow_size = shadow;
  c.box.shadow_offset = off;
  c.antialiased = style.antialiased;
}

void Canvas::texture(const CanvasTexture& tex, const Rect2& r, Color modulate) {
  // An empty source rectangle stands for the whole texture.
  texture_region(tex, r, Rect2{}, modulate);
}

void Canvas::texture_region(const CanvasTexture& tex, const Rect2& r, const Rect2& source, Color modulate) {
  if (!tex.valid() || !finite_rect(r) || !finite_rect(source)) return;
  // Compares with zero instead of calling empty(), which would also reject the negative sizes used
  // for flipping.
  if (r.size.x == 0.0f || r.size.y == 0.0f) return;
  // A negative size flips the picture, so the rectangle is kept as given.
  if (culled(normalised(r))) return;
  CanvasCommand& c = add(CanvasOp::texture, modulate);
  c.texture = tex;
  c.rect = r;
  c.source = source;
}

void Canvas::shader_rect(const Rect2& r, const std::string& program, Color modulate) {
  if (!finite_rect(r)) return;
  const Rect2 n = normalised(r);
  if (n.empty() || culled(n)) return;
  CanvasCommand& c = add(CanvasOp::shader, modulate);
  c.rect = n;
  c.shader = program;
}

void Canvas::shader_rect(const Rect2& r, const std::string& program, const CanvasTexture& tex, Color modulate) {
  // The call below may record nothing. Comparing the counts keeps the texture from being written
  // into whatever command came before, or into an empty list.
  const size_t before = commands_.size();
  shader_rect(r, program, modulate);
  if (commands_.size() > before) commands_.back().texture = tex;
}

void Canvas::shader_rect(const Rect2& r, const std::string& program, ShaderInputs inputs, const CanvasTexture& tex,
                         Color modulate) {
  // Guards the inputs the same way: they are attached only if the nested call really added a
  // command.
  const size_t before = commands_.size();
  shader_rect(r, program, tex, modulate);
  if (commands_.size() > before) commands_.back().inputs = std::move(inputs);
}

void Canvas::text(vec2 baseline, std::string_view utf8, float size, Color color, TextAlign align, float width,
                  float outline, Color outline_color) {
  if (utf8.empty() || !finite2(baseline) || !std::isfinite(size) || !(size > 0.0f)) return;
  // A bad width falls back to no alignment box, and a bad outline to none, so the text itself is
  // still drawn.
  if (!std::isfinite(width)) width = -1.0f;
  if (!std::isfinite(outline) || outline < 0.0f) outline = 0.0f;
  // Rough box for culling: the text never reaches further than two ems above the baseline or
  // one below; its width is measured when there is a font.
  const float w = font_ ? text_width(utf8, size) : size * static_cast<float>(utf8.size());
  // Finds where aligned text really starts. With a width of 100 and text 40 wide, centring shifts
  // the left end by 30 and right alignment by 60; text wider than the box gets a negative shift
  // and sticks out to the left.
  const float left = width >= 0.0f && align != TextAlign::left
                         ? baseline.x + (align == TextAlign::center ? (width - w) * 0.5f : width - w)
                         : baseline.x;
  if (culled(grown({vec2(left, baseline.y - 2.0f * size), vec2(w, 3.0f * size)}, outline))) return;
  CanvasCommand& c = add(CanvasOp::text, color);
  c.text.assign(utf8.data(), utf8.size());
  c.baseline = baseline;
  c.font_size = std::min(size, 4096.0f);
  c.align = align;
  c.align_width = width;
  c.outline = std::min(outline, 64.0f);
  c.outline_color = outline_color * modulate_;
}

float Canvas::text_width(std::string_view utf8, float size) const {
  if (!font_ || !std::isfinite(size) || !(size > 0.0f)) return 0.0f;
  // Measured at the largest baked size and scaled, so widths grow smoothly with the size.
  if (size <= static_cast<float>(Font::MAX_PIXEL_SIZE)) return font_->measure(utf8, size);
  return font_->measure(utf8, static_cast<float>(Font::MAX_PIXEL_SIZE)) * size /
         static_cast<float>(Font::MAX_PIXEL_SIZE);
}

// ---- CanvasItem ----

CanvasItem::CanvasItem(std::string name) : Node(std::move(name)) {}
CanvasItem::~CanvasItem() = default;

// Scale acts first, then rotation, then position. With scale 2, a quarter turn and position (10,
// 0), the point (1, 0) lands on (10, 2). Each bad field falls back to its neutral value on its
// own, so one NaN does not discard the others.
Transform2D CanvasItem::local_transform2d() const {
  const vec2 p = finite2(position2d) ? position2d : vec2(0.0f);
  const float r = std::isfinite(rotation) ? rotation : 0.0f;
  const vec2 s = finite2(scale2d) ? scale2d : vec2(1.0f);
  return Transform2D::translation(p) * Transform2D::rotation(r) * Transform2D::scaling(s);
}

// Plain nodes are stepped over, but a canvas layer ends the search, so an item in a nested layer
// inherits nothing from items outside that layer.
CanvasItem* CanvasItem::parent_item() const {
  for (Node* n = parent(); n; n = n->parent()) {
    if (auto* item = dynamic_cast<CanvasItem*>(n)) return item;
    if (dynamic_cast<CanvasLayer*>(n)) return nullptr;
  }
  return nullptr;
}

CanvasLayer* CanvasItem::layer() const {
  for (Node* n = parent(); n; n = n->parent())
    if (auto* l = dynamic_cast<CanvasLayer*>(n)) return l;
  return nullptr;
}

Transform2D CanvasItem::global_transform2d() const {
  Transform2D t = local_transform2d();
  const CanvasItem* p = parent_item();
  // Walking upward, each ancestor goes on the left so that it acts after everything below it.
  for (; p; p = p->parent_item()) t = p->local_transform2d() * t;
  // The offset of the nearest layer is applied last, in screen units, unaffected by the scale or
  // rotation of the items.
  if (const CanvasLayer* l = layer()) t = Transform2D::translation(l->offset) * t;
  return t;
}

Color CanvasItem::global_modulate() const {
  // Only this item's self_modulate enters the product; the loop takes just `modulate` from the
  // ancestors.
  Color c = modulate * self_modulate;
  for (const CanvasItem* p = parent_item(); p; p = p->parent_item()) c = c * p->modulate;
  return c;
}

// Starts at the parent, so this item's own clip_contents is left to update(). The result is in
// screen pixels, and `out` is written only when the return value is true.
bool CanvasItem::inherited_clip(Rect2& out) const {
  bool any = false;
  for (const CanvasItem* p = parent_item(); p; p = p->parent_item()) {
    if (!p->clip_contents) continue;
    const Rect2 box = screen_box(p->global_transform2d(), p->rect());
    out = any ? out.intersection(box) : box;
    any = true;
  }
  return any;
}

// Works in two spaces: the ancestor clip is tested in screen pixels, the item's rectangle in local
// units after undoing the global transform. An item that does not override rect() has an empty one
// and is never hit.
bool CanvasItem::hit(vec2 screen) const {
  if (!finite2(screen) || !is_visible_in_tree()) return false;
  Rect2 clip;
  if (inherited_clip(clip) && !clip.has_point(screen)) return false;
  const Transform2D t = global_transform2d();
  if (!(t.scale_factor() > 0.0f)) return false;
  return rect().has_point(t.inverse() * screen);
}

const Font* CanvasItem::font_for_drawing() const {
  if (const CanvasLayer* l = layer(); l && l->font) return l->font;
  return Font::shared_default();
}

void CanvasItem::draw(Canvas& canvas) {
  if (on_draw) on_draw(canvas);
}

// Compares only the transform and the modulate with the last recording. A change to anything else
// that shapes the commands, such as `program`, the layer's font or an ancestor's clip size, needs
// queue_redraw() or `force`.
bool CanvasItem::update(bool force) {
  const Transform2D t = global_transform2d();
  const Color m = global_modulate();
  // Moving or fading an item re-records it too: its commands carry screen transforms and colours.
  if (!force && !dirty_ && t == drawn_transform_ && m == drawn_modulate_) return false;
  Canvas canvas(t, m, font_for_drawing());
  canvas.set_program(program);
  Rect2 clip;
  if (inherited_clip(clip)) {
    // The clip of the ancestors, given in screen units: recorded with an identity transform.
    canvas.set_transform(t.inverse());
    // At this point the base and its inverse cancel, so the screen box passes through unchanged.
    // The transform is reset afterwards so that draw() starts in local units; the clip survives
    // because it is stored in screen pixels.
    canvas.push_clip(clip);
    canvas.reset_transform();
  }
  // Pushed after the ancestors' clip, so it is cut down to that one and cannot reach outside it.
  if (clip_contents) canvas.push_clip(rect());
  draw(canvas);
  commands_ = canvas.take_commands();
  drawn_transform_ = t;
  drawn_modulate_ = m;
  dirty_ = false;
  ++redraw_count_;
  return true;
}

// ---- CanvasLayer ----

CanvasLayer::CanvasLayer(int layer_index, std::string name) : Node(std::move(name)), index(layer_index) {}

namespace {
// Collects in pre-order, a parent before its children, so children draw over their parent and
// later siblings over earlier ones. A hidden node removes its whole subtree, while a plain node
// adds nothing itself but is still searched.
void collect_items(const Node* n, std::vector<CanvasItem*>& out) {
  for (const auto& child : n->children()) {
    if (!child->visible) continue;
    if (dynamic_cast<CanvasLayer*>(child.get())) continue;  // a nested layer draws on its own
    if (auto* item = dynamic_cast<CanvasItem*>(child.get())) out.push_back(item);
    collect_items(child.get(), out);
  }
}

void collect_layers(Node* n, std::vector<CanvasLayer*>& out) {
  for (const auto& child : n->children()) {
    if (!child->visible) continue;
    if (auto* l = dynamic_cast<CanvasLayer*>(child.get())) out.push_back(l);
    // Descends into layers too, so a nested layer is listed on its own and sorted by its own index
    // instead of its parent's.
    collect_layers(child.get(), out);
  }
}
}  // namespace

std::vector<CanvasItem*> CanvasLayer::items() const {
  std::vector<CanvasItem*> out;
  collect_items(this, out);
  return out;
}

// Hidden items are not visited, so one that asked for a redraw keeps the request until it becomes
// visible.
int CanvasLayer::update() {
  int n = 0;
  for (CanvasItem* item : items()) n += item->update() ? 1 : 0;
  return n;
}

// The pointers lead to lists owned by the items. Call update() first, as an item still waiting for
// a redraw gives its previous commands.
std::vector<const std::vector<CanvasCommand>*> CanvasLayer::command_lists() const {
  std::vector<const std::vector<CanvasCommand>*> out;
  for (CanvasItem* item : items()) out.push_back(&item->commands());
  return out;
}

// ---- CanvasLayers ----

CanvasLayers CanvasLayers::gather(Node* root) {
  CanvasLayers out;
  if (!root) return out;
  if (auto* l = dynamic_cast<CanvasLayer*>(root); l && l->visible) out.layers.push_back(l);
  collect_layers(root, out.layers);
  // The sort has to be stable: layers with equal indices keep the tree order in which they were
  // collected.
  std::stable_sort(out.layers.begin(), out.layers.end(),
                   [](const CanvasLayer* a, const CanvasLayer* b) { return a->index < b->index; });
  return out;
}

int CanvasLayers::update() {
  int n = 0;
  for (CanvasLayer* l : layers) n += l->update();
  return n;
}

size_t CanvasLayers::command_count() const {
  size_t n = 0;
  for (const CanvasLayer* l : layers)
    for (const auto* list : l->command_lists()) n += list->size();
  return n;
}

bool is_pointer_event(const InputEvent& e) {
  switch (e.type) {
    case EventType::touch_press:
    case EventType::touch_drag:
    case EventType::touch_release:
    case EventType::touch_cancel:
    case EventType::mouse_button:
    case EventType::mouse_motion:
      return true;
    default:
      return false;
  }
}

bool CanvasLayers::dispatch_pointer(const InputEvent& e) const {
  if (!is_pointer_event(e)) return false;
  // Ending events go on to items no longer under the pointer, so a button pressed and then left
  // still hears the release, with `inside` false.
  const bool ending = e.type == EventType::touch_release || e.type == EventType::touch_cancel ||
                      (e.type == EventType::mouse_button && !e.pressed);
  bool stopped = false;
  // Top layer first; within a layer the item drawn last lies on top.
  for (auto l = layers.rbegin(); l != layers.rend(); ++l) {
    const std::vector<CanvasItem*> items = (*l)->items();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      CanvasItem* item = *it;
      if (item->mouse_filter == MouseFilter::ignore) continue;
      // Once an item has stopped the event, those below it count as outside even if the point lies
      // on them, so a release cannot act on a covered control.
      const bool inside = !stopped && item->hit(e.position);
      if (!inside && !ending) continue;
      // A mouse event made from a touch was already routed as the touch: it only reports
      // whether a control lies there.
      if (!e.emulated_from_touch) {
        const Transform2D inv = item->global_transform2d().inverse();
        // A cancel may come without a usable position; the handler then gets (0, 0), and `inside`
        // is false because hit() refuses non-finite points.
        item->pointer_event(e, finite2(e.position) ? inv * e.position : vec2(0.0f), inside);
      }
      if (inside && item->mouse_filter == MouseFilter::stop) {
        stopped = true;
        // Presses and motion end here. An ending event carries on so that the remaining items can
        // let go, and `stopped` keeps the answer for the return.
        if (!ending) return true;
      }
    }
  }
  return stopped;
}

}  // namespace engine
