/*
 * Turns canvas drawing commands into one mesh of screen-space vertices, triangle indices and
 * batches. Each command goes through begin, which opens a batch or continues the last one, then
 * its shape is moved to screen space and built by stroke, fill, fringe or add_quad; the
 * single-command add closes by updating the batch's index count. Those helpers write to the mesh
 * that begin stored in mesh_, so begin has to run before them. Indices are absolute positions in
 * the shared vertex list, so a helper notes the list's size as its base before it pushes.
 * Triangles are appended in command order, and box and text also rely on that order to put shadows
 * and outlines underneath.
 */
#include "engine/render/canvas_mesh.h"

#include "engine/data/geometry.h"
#include "engine/render/font.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Serves as a length in normal_of, a squared length in miter and an area in fill, so changing it
// moves three different cut-offs.
constexpr float EPS = 1e-6f;
constexpr size_t MAX_POINTS = 1u << 16;  // larger outlines are not a UI drawing; skipped

// Shoelace sum in double, since the products of large screen coordinates nearly cancel. With y
// pointing down, a path clockwise on screen is positive: (0,0), (1,0), (1,1), (0,1) gives 1. An
// empty list gives 0, because the wrapped j is never used.
float signed_area(const std::vector<vec2>& p) {
  double a = 0.0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    a += static_cast<double>(p[j].x) * p[i].y - static_cast<double>(p[i].x) * p[j].y;
  return static_cast<float>(a * 0.5);
}

bool finite_points(const std::vector<vec2>& pts) {
  for (const vec2& p : pts)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// Drops points that repeat their predecessor (and a closing point equal to the first).
std::vector<vec2> deduped(const std::vector<vec2>& pts, bool closed) {
  std::vector<vec2> out;
  out.reserve(pts.size());
  for (const vec2& p : pts)
    if (out.empty() || glm::distance(out.back(), p) > 1e-4f) out.push_back(p);
  // The last point goes, not the first, so the outline keeps its starting point. A closed square
  // given with five points, the fifth equal to the first, comes out with four.
  if (closed)
    while (out.size() > 1 && glm::distance(out.front(), out.back()) <= 1e-4f) out.pop_back();
  return out;
}

// Unit normal of a -> b turned to the right on screen, zero for a null segment.
vec2 normal_of(vec2 a, vec2 b) {
  const vec2 d = b - a;
  const float len = glm::length(d);
  // For an edge going right, d = (1,0), this gives (0,-1). On a path with positive signed_area
  // that points outward, which is what fringe builds its sign on.
  return len > EPS ? vec2(d.y, -d.x) / len : vec2(0.0f);
}

// Joins two unit edge normals into a miter offset, capped at twice the width so sharp turns stay
// bounded.
vec2 miter(vec2 n0, vec2 n1) {
  vec2 m = (n0 + n1) * 0.5f;
  const float d2 = glm::dot(m, m);
  // The normals cancel when the path doubles back on itself; there is no usable average, so the
  // first edge's normal stands in and the division is avoided.
  if (d2 < EPS) return n0;
  // Dividing the average by its squared length makes the offset reach the corner where both offset
  // edges meet. Normals (0,-1) and (1,0) average to (0.5,-0.5) with d2 = 0.5, giving (1,-1), about
  // 1.41 long. The floor of 0.25 holds the length to 2 at most.
  return m / std::max(d2, 0.25f);
}

// True when the basis has no cross terms. Mirrored axes pass as well, so add_text checks the signs
// separately.
bool axis_aligned(const Transform2D& t) {
  return std::fabs(t.x.y) < 1e-6f && std::fabs(t.y.x) < 1e-6f;
}

// Keeps the three colour channels, so an edge that fades to this value changes in alpha only and
// does not drift toward black.
uint32_t with_alpha_zero(uint32_t c) { return c & 0x00ffffffu; }

uint32_t scale_alpha(uint32_t c, float k) {
  const float a = static_cast<float>(c >> 24) * std::clamp(k, 0.0f, 1.0f);
  return with_alpha_zero(c) | (static_cast<uint32_t>(std::lround(a)) << 24);
}

}  // namespace

// The three lists are emptied together because batches refer to ranges of indices, and indices to
// positions in vertices.
void CanvasMesh::clear() {
  vertices.clear();
  indices.clear();
  batches.clear();
}

// Red lands in the lowest byte and alpha in the highest, the layout that the `color >> 24` tests
// and the alpha helpers here depend on. Channels are clamped and rounded, so 0.5 becomes 128, and
// a NaN or infinite channel becomes 0.
uint32_t pack_color(const Color& c) {
  auto byte = [](float v) -> uint32_t {
    if (!std::isfinite(v)) return 0;
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return byte(c.r) | (byte(c.g) << 8) | (byte(c.b) << 16) | (byte(c.a) << 24);
}

// ---- CanvasTessellator ----

void CanvasTessellator::begin(CanvasMesh& out, const CanvasCommand& c, CanvasBatchKind kind) {
  mesh_ = &out;
  if (!out.batches.empty()) {
    const CanvasBatch& b = out.batches.back();
    const bool same_clip = b.clipped == c.clipped && (!c.clipped || b.clip == c.clip);
    const bool same = b.kind == kind && same_clip && b.program == c.program &&
                      (kind != CanvasBatchKind::texture || b.texture == c.texture) &&
                      (kind != CanvasBatchKind::shader || (b.shader == c.shader && b.texture == c.texture && b.inputs == c.inputs));
    if (same) return;
    // A command can open a batch and then emit nothing, for example a fully transparent fill.
    // Removing that batch loses no triangles, since its count is zero.
    if (b.index_count == 0) out.batches.pop_back();  // an unused batch is replaced
  }
  CanvasBatch& b = out.batches.emplace_back();
  b.kind = kind;
  b.program = c.program;
  if (kind == CanvasBatchKind::texture) b.texture = c.texture;
  if (kind == CanvasBatchKind::shader) {
    b.shader = c.shader;
    b.texture = c.texture;
    b.inputs = c.inputs;
  }
  b.clipped = c.clipped;
  b.clip = c.clip;
  b.first_index = static_cast<uint32_t>(out.indices.size());
}

uint32_t CanvasTessellator::vertex(vec2 p, vec2 uv, uint32_t color) {
  mesh_->vertices.push_back({p, uv, color});
  return static_cast<uint32_t>(mesh_->vertices.size() - 1);
}

void CanvasTessellator::tri(uint32_t a, uint32_t b, uint32_t c) { mesh_->indices.insert(mesh_->indices.end(), {a, b, c}); }

// Corners run around the quad, not in rows, and uvs follow the same order. The two triangles share
// the diagonal from corner 0 to corner 2.
void CanvasTessellator::add_quad(const vec2 corners[4], const vec2 uvs[4], uint32_t color) {
  const uint32_t a = vertex(corners[0], uvs[0], color), b = vertex(corners[1], uvs[1], color),
                 c = vertex(corners[2], uvs[2], color), d = vertex(corners[3], uvs[3], color);
  tri(a, b, c);
  tri(a, c, d);
}

// Builds a line strip in screen space: every point is pushed out to both sides along its miter,
// and neighbouring points are joined by quads. Width is in pixels, already scaled by the caller.
// Fewer than two distinct points draw nothing.
void CanvasTessellator::stroke(const std::vector<vec2>& raw, bool closed, float width, uint32_t color, bool aa) {
  const std::vector<vec2> p = deduped(raw, closed);
  const size_t n = p.size();
  if (n < 2 || (color >> 24) == 0) return;
  // Two points joined as a loop would run there and back over the same line, so they are drawn as
  // a single open segment.
  if (closed && n < 3) closed = false;
  // Written as a negated test so that NaN is caught along with zero and negative widths; each
  // becomes a one-pixel line.
  if (!(width > 0.0f)) width = 1.0f;
  if (aa && width < 1.0f) {
    // Thinner than a pixel: a one-pixel line at a fraction of the coverage.
    color = scale_alpha(color, width);
    width = 1.0f;
  }
  const size_t segs = closed ? n : n - 1;
  std::vector<vec2> seg_n(segs);
  for (size_t i = 0; i < segs; ++i) seg_n[i] = normal_of(p[i], p[(i + 1) % n]);
  std::vector<vec2> pn(n);
  // The ends of an open line have one neighbouring segment and use its normal unchanged; other
  // points blend the segments before and after. In a closed line, point 0 pairs the last segment
  // with the first.
  for (size_t i = 0; i < n; ++i) {
    if (!closed && i == 0) pn[i] = seg_n[0];
    else if (!closed && i == n - 1) pn[i] = seg_n[segs - 1];
    else pn[i] = miter(seg_n[(i + segs - 1) % segs], seg_n[i % segs]);
  }
  const uint32_t clear = with_alpha_zero(color);
  const uint32_t base = static_cast<uint32_t>(mesh_->vertices.size());
  if (aa) {
    // Four vertices per point: clear, solid, solid, clear. For width 3 the core is 1, so the solid
    // part reaches 1 px from the centre line and fades out at 2 px, passing half alpha at 1.5, the
    // true edge. At width 1 the two solid vertices coincide and only the fades have area.
    const float core = (width - 1.0f) * 0.5f;
    for (size_t i = 0; i < n; ++i) {
      vertex(p[i] + pn[i] * (core + 1.0f), {}, clear);
      vertex(p[i] + pn[i] * core, {}, color);
      vertex(p[i] - pn[i] * core, {}, color);
      vertex(p[i] - pn[i] * (core + 1.0f), {}, clear);
    }
    for (size_t s = 0; s < segs; ++s) {
      // The wrap by n takes effect only for closed lines, where the last segment joins back to
      // point 0. In an open line s + 1 stays at or below n - 1.
      const uint32_t a = base + static_cast<uint32_t>(s * 4), b = base + static_cast<uint32_t>(((s + 1) % n) * 4);
      for (uint32_t k = 0; k < 3; ++k) {
        tri(a + k, b + k, b + k + 1);
        tri(a + k, b + k + 1, a + k + 1);
      }
    }
  } else {
    const float half = width * 0.5f;
    for (size_t i = 0; i < n; ++i) {
      vertex(p[i] + pn[i] * half, {}, color);
      vertex(p[i] - pn[i] * half, {}, color);
    }
    for (size_t s = 0; s < segs; ++s) {
      const uint32_t a = base + static_cast<uint32_t>(s * 2), b = base + static_cast<uint32_t>(((s + 1) % n) * 2);
      tri(a, b, b + 1);
      tri(a, b + 1, a + 1);
    }
  }
}

// Adds a band around an outline that goes from each point's colour to the same colour at zero
// alpha, `width` pixels further out. The outline itself is not moved, so the shape grows by the
// band. `colors` must hold an entry for each point of `p`, in the same order.
void CanvasTessellator::fringe(const std::vector<vec2>& p, const std::vector<uint32_t>& colors, float width) {
  const size_t n = p.size();
  if (n < 3 || !(width > 0.0f)) return;
  // Flips the normals for outlines that run the other way round, so the band lies outside
  // whichever direction the caller used.
  const float sign = signed_area(p) > 0.0f ? 1.0f : -1.0f;
  // Outline points may repeat (square corners of a box): normals come from the nearest distinct
  // neighbours on either side.
  std::vector<vec2> out_n(n);
  for (size_t i = 0; i < n; ++i) {
    size_t prev = (i + n - 1) % n, next = (i + 1) % n;
    // The bound on k ends the search even when all points coincide; the normals are then zero and
    // the band has no width.
    for (size_t k = 0; k < n && glm::distance(p[prev], p[i]) <= 1e-4f; ++k) prev = (prev + n - 1) % n;
    for (size_t k = 0; k < n && glm::distance(p[next], p[i]) <= 1e-4f; ++k) next = (next + 1) % n;
    out_n[i] = miter(normal_of(p[prev], p[i]), normal_of(p[i], p[next])) * sign;
  }
  const uint32_t base = static_cast<uint32_t>(mesh_->vertices.size());
  for (size_t i = 0; i < n; ++i) {
    vertex(p[i], {}, colors[i]);
    vertex(p[i] + out_n[i] * width, {}, with_alpha_zero(colors[i]));
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t a = base + static_cast<uint32_t>(i * 2), b = base + static_cast<uint32_t>(((i + 1) % n) * 2);
    tri(a, b, b + 1);
    tri(a, b + 1, a + 1);
  }
}

// Fills a closed outline given in screen space. With `convex` set it makes a fan from the first
// point, n - 2 triangles for n points, which is correct only for convex shapes; other outlines go
// through triangulate_polygon. Outlines with no area, a NaN area or a transparent colour add
// nothing.
void CanvasTessellator::fill(const std::vector<vec2>& raw, uint32_t color, bool aa, bool convex) {
  const std::vector<vec2> p = deduped(raw, true);
  if (p.size() < 3 || (color >> 24) == 0 || !(std::fabs(signed_area(p)) > EPS)) return;
  const uint32_t base = static_cast<uint32_t>(mesh_->vertices.size());
  if (convex) {
    for (const vec2& q : p) vertex(q, {}, color);
    for (uint32_t i = 1; i + 1 < p.size(); ++i) tri(base, base + i, base + i + 1);
  } else {
    const std::vector<int32_t> t = triangulate_polygon(std::span<const vec2>(p));
    // Vertices are pushed only after triangulation has produced something, so a rejected polygon
    // leaves none behind in the mesh.
    if (t.empty()) return;
    for (const vec2& q : p) vertex(q, {}, color);
    for (size_t i = 0; i + 2 < t.size(); i += 3)
      tri(base + static_cast<uint32_t>(t[i]), base + static_cast<uint32_t>(t[i + 1]), base + static_cast<uint32_t>(t[i + 2]));
  }
  if (aa) fringe(p, std::vector<uint32_t>(p.size(), color), 1.0f);
}

void CanvasTessellator::add(const std::vector<CanvasCommand>& commands, CanvasMesh& out) {
  for (const CanvasCommand& c : commands) add(c, out);
}

// Translates one command. The early returns inside the switch all come before begin, and a new one
// should too: leaving after begin would skip the index count update at the end, and triangles
// already added would not be counted in their batch.
void CanvasTessellator::add(const CanvasCommand& c, CanvasMesh& out) {
  const Transform2D& t = c.transform;
  const float s = t.scale_factor();
  // Rejects a zero scale, which would flatten the shape, and a NaN one.
  if (!(s > 0.0f)) return;
  const uint32_t color = pack_color(c.color);
  const auto screen = [&](const std::vector<vec2>& local) {
    std::vector<vec2> r;
    r.reserve(local.size());
    for (const vec2& q : local) r.push_back(t * q);
    return r;
  };
  // Segments for a circle of this screen radius: about 4 px per edge.
  const auto circle_segments = [&](float radius) {
    // A radius of 100 at scale 1 gives 628.3 / 4, rounded up to 158 segments. Small circles keep
    // at least 16, large ones stop at 256, and a count that is not finite falls back to 16.
    const float k = std::ceil(TAU * radius * s / 4.0f);
    return std::isfinite(k) ? std::clamp(static_cast<int>(k), 16, 256) : 16;
  };
  // Widths are given in local units and scaled to pixels here. Zero or less passes on as 0, which
  // stroke turns into one pixel whatever the scale.
  const auto stroke_width = [&](float w) { return w > 0.0f ? w * s : 0.0f; };

  switch (c.op) {
    case CanvasOp::polyline:
      if (c.points.size() < 2 || c.points.size() > MAX_POINTS || !finite_points(c.points)) return;
      begin(out, c, CanvasBatchKind::plain);
      stroke(screen(c.points), c.closed, stroke_width(c.width), color, c.antialiased);
      break;
    case CanvasOp::polygon:
      if (c.points.size() < 3 || c.points.size() > MAX_POINTS || !finite_points(c.points)) return;
      begin(out, c, CanvasBatchKind::plain);
      fill(screen(c.points), color, c.antialiased, false);
      break;
    case CanvasOp::rect: {
      const Rect2& r = c.rect;
      const std::vector<vec2> corners = {r.position, vec2(r.end().x, r.position.y), r.end(),
                                         vec2(r.position.x, r.end().y)};
      begin(out, c, CanvasBatchKind::plain);
      // Axis-aligned rectangles stay crisp; turned ones get a soft edge.
      const bool aa = c.antialiased || !axis_aligned(t);
      if (c.filled) fill(screen(corners), color, aa, true);
      else stroke(screen(corners), true, stroke_width(c.width), color, aa);
      break;
    }
    case CanvasOp::disc: {
      const int n = circle_segments(c.radius);
      std::vector<vec2> pts(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const float a = TAU * static_cast<float>(i) / static_cast<float>(n);
        pts[static_cast<size_t>(i)] = c.center + c.radius * vec2(std::cos(a), std::sin(a));
      }
      begin(out, c, CanvasBatchKind::plain);
      fill(screen(pts), color, c.antialiased, true);
      break;
    }
    case CanvasOp::arc: {
      const float span = c.end_angle - c.start_angle;
      if (!std::isfinite(span)) return;
      // A span of a full turn or more is drawn as one closed circle, so its ends are joined by a
      // miter and do not overlap.
      const bool full = std::fabs(span) >= TAU - 1e-4f;
      const int n = std::clamp(c.segments, 1, 1024);
      std::vector<vec2> pts;
      // A full circle leaves out the end point because it equals the start: 4 segments give 0, 90,
      // 180 and 270 degrees. An open 90 degree arc with 4 segments needs 5 points, 0 to 90 in
      // steps of 22.5.
      const int count = full ? n : n + 1;
      for (int i = 0; i < count; ++i) {
        const float a = c.start_angle + (full ? (span < 0.0f ? -TAU : TAU) : span) * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back(c.center + c.radius * vec2(std::cos(a), std::sin(a)));
      }
      begin(out, c, CanvasBatchKind::plain);
      stroke(screen(pts), full, stroke_width(c.width), color, c.antialiased);
      break;
    }
    case CanvasOp::box:
      begin(out, c, CanvasBatchKind::plain);
      add_box(c);
      break;
    case CanvasOp::texture: {
      if (!c.texture.valid()) return;
      const Rect2& r = c.rect;
      const vec2 corners[4] = {t * r.position, t * vec2(r.end().x, r.position.y), t * r.end(),
                               t * vec2(r.position.x, r.end().y)};
      vec2 uv0(0.0f), uv1(1.0f);
      const vec2 ts = c.texture.size();
      // The source rectangle is in texels and an empty one means the whole texture. A source at
      // (16,0) of size 16 by 16 in a 64 by 64 texture gives uv (0.25,0) to (0.5,0.25).
      if (!c.source.empty() && ts.x > 0.0f && ts.y > 0.0f) {
        uv0 = c.source.position / ts;
        uv1 = c.source.end() / ts;
      }
      // A render target's output holds its rows bottom up, as GL draws them.
      if (c.texture.texture && c.texture.texture->image.empty()) {
        uv0.y = 1.0f - uv0.y;
        uv1.y = 1.0f - uv1.y;
      }
      const vec2 uvs[4] = {uv0, vec2(uv1.x, uv0.y), uv1, vec2(uv0.x, uv1.y)};
      begin(out, c, CanvasBatchKind::texture);
      add_quad(corners, uvs, color);
      break;
    }
    case CanvasOp::shader: {
      const Rect2& r = c.rect;
      const vec2 corners[4] = {t * r.position, t * vec2(r.end().x, r.position.y), t * r.end(),
                               t * vec2(r.position.x, r.end().y)};
      const vec2 uvs[4] = {vec2(0.0f), vec2(1.0f, 0.0f), vec2(1.0f), vec2(0.0f, 1.0f)};
      begin(out, c, CanvasBatchKind::shader);
      add_quad(corners, uvs, color);
      break;
    }
    case CanvasOp::text:
      if (!font_ || !font_->loaded()) return;
      begin(out, c, CanvasBatchKind::font);
      add_text(c);
      break;
  }
  if (!out.batches.empty()) {
    CanvasBatch& b = out.batches.back();
    // Recomputed from the batch's start, not added to, so it is right both for a new batch and for
    // one that begin continued.
    b.index_count = static_cast<uint32_t>(out.indices.size()) - b.first_index;
  }
}

// Draws a styled box in layers, back to front: shadow, background, border ring, soft edge. Radii
// and borders are cut down to fit the rectangle first, because the outline lambda reads the final
// radii and all layers are built from it.
void CanvasTessellator::add_box(const CanvasCommand& c) {
  const Transform2D& t = c.transform;
  const float s = t.scale_factor();
  const BoxStyle& st = c.box;
  const Rect2& r = c.rect;
  const vec2 lo = r.position, hi = r.end();
  const float w = r.size.x, h = r.size.y;
  auto clean = [](float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; };

  float rad[4] = {clean(st.radius_top_left), clean(st.radius_top_right), clean(st.radius_bottom_right),
                  clean(st.radius_bottom_left)};
  // Radii that would overlap along a side shrink together.
  float k = 1.0f;
  const auto fit = [&k](float sum, float room) {
    // One factor is shared by all four corners, so their proportions survive. Top radii of 80 and
    // 40 on a box 100 wide add up to 120, so k is 100/120 and they become about 66.7 and 33.3.
    if (sum > room && sum > 0.0f) k = std::min(k, room / sum);
  };
  fit(rad[0] + rad[1], w);
  fit(rad[3] + rad[2], w);
  fit(rad[0] + rad[3], h);
  fit(rad[1] + rad[2], h);
  for (float& v : rad) v *= k;

  float bl = clean(st.border_left), bt = clean(st.border_top), br = clean(st.border_right), bb = clean(st.border_bottom);
  // Borders wider than the box are scaled to meet without crossing: left 30 and right 10 in a
  // width of 20 become 15 and 5.
  if (bl + br > w) {
    const float f = w / (bl + br);
    bl *= f, br *= f;
  }
  if (bt + bb > h) {
    const float f = h / (bt + bb);
    bt *= f, bb *= f;
  }
  const int detail = std::clamp(st.corner_detail, 1, 32);
  const bool rounded = rad[0] > 0.0f || rad[1] > 0.0f || rad[2] > 0.0f || rad[3] > 0.0f;
  // If one corner is rounded, all four get detail + 1 points, and square ones simply repeat a
  // point. That keeps the outlines equal in length, and it is why callers of fringe below remove
  // repeats first.
  const int per_corner = rounded ? detail + 1 : 1;

  // Outline of the box inset by per-side amounts, clockwise on screen from the top-left corner.
  // Every corner gives the same number of points, so the outer and inner outlines pair up.
  const auto outline = [&](float il, float it, float ir, float ib, vec2 shift) {
    std::vector<vec2> pts;
    pts.reserve(static_cast<size_t>(per_corner * 4));
    const vec2 centres[4] = {vec2(lo.x + rad[0], lo.y + rad[0]), vec2(hi.x - rad[1], lo.y + rad[1]),
                             vec2(hi.x - rad[2], hi.y - rad[2]), vec2(lo.x + rad[3], hi.y - rad[3])};
    // Each axis shrinks by its own border, so an inner corner can be elliptical: radius 10 with a
    // left border of 4 and a top border of 2 leaves 6 by 8 around the same centre. With a left
    // border of 15 the horizontal radius is 0 and the centre is pushed in by the remaining 5.
    const vec2 radii[4] = {vec2(std::max(rad[0] - il, 0.0f), std::max(rad[0] - it, 0.0f)),
                           vec2(std::max(rad[1] - ir, 0.0f), std::max(rad[1] - it, 0.0f)),
                           vec2(std::max(rad[2] - ir, 0.0f), std::max(rad[2] - ib, 0.0f)),
                           vec2(std::max(rad[3] - il, 0.0f), std::max(rad[3] - ib, 0.0f))};
    // A corner's centre moves inward only as far as the inset exceeds its radius.
    const vec2 push[4] = {vec2(std::max(il - rad[0], 0.0f), std::max(it - rad[0], 0.0f)),
                          vec2(-std::max(ir - rad[1], 0.0f), std::max(it - rad[1], 0.0f)),
                          vec2(-std::max(ir - rad[2], 0.0f), -std::max(ib - rad[2], 0.0f)),
                          vec2(std::max(il - rad[3], 0.0f), -std::max(ib - rad[3], 0.0f))};
    for (int q = 0; q < 4; ++q) {
      // Corner 0 starts at PI, pointing left, and sweeps to pointing up on screen; each later
      // corner starts a quarter turn further on.
      const float a0 = PI + static_cast<float>(q) * PI * 0.5f;
      for (int i = 0; i < per_corner; ++i) {
        const float a = per_corner == 1 ? a0 + PI * 0.25f
                                        : a0 + PI * 0.5f * static_cast<float>(i) / static_cast<float>(detail);
        vec2 dir(std::cos(a), std::sin(a));
        vec2 p = centres[q] + push[q] + radii[q] * dir;
        if (per_corner == 1) p = centres[q] + push[q];  // square corner
        pts.push_back(t * (p + shift));
      }
    }
    return pts;
  };

  const bool aa = st.antialiased && (rounded || !axis_aligned(t));
  const uint32_t bg = pack_color(st.background);
  const uint32_t border = pack_color(st.border);

  // Shadow: the outer shape moved by the offset, fading out over shadow_size.
  if ((st.shadow.a > 0.0f) && (st.shadow_size > 0.0f || st.shadow_offset != vec2(0.0f))) {
    const std::vector<vec2> sh = outline(0, 0, 0, 0, st.shadow_offset);
    const uint32_t sc = pack_color(st.shadow);
    fill(sh, sc, false, true);
    if (st.shadow_size > 0.0f) {
      const std::vector<vec2> edge = deduped(sh, true);
      // The outline is already in screen space, so the local shadow size is scaled to pixels here.
      // fill drops repeated points itself, but fringe does not.
      fringe(edge, std::vector<uint32_t>(edge.size(), sc), st.shadow_size * s);
    }
  }

  const std::vector<vec2> outer = outline(0, 0, 0, 0, vec2(0.0f));
  const bool has_border = (bl > 0.0f || bt > 0.0f || br > 0.0f || bb > 0.0f) && st.border.a > 0.0f;
  // With a border the background covers only the inner outline, so a translucent border does not
  // show the background through it.
  const std::vector<vec2> inner = has_border ? outline(bl, bt, br, bb, vec2(0.0f)) : outer;

  if (st.draw_center && st.background.a > 0.0f) fill(inner, bg, false, true);
  if (has_border) {
    const uint32_t base = static_cast<uint32_t>(mesh_->vertices.size());
    const size_t n = outer.size();
    for (size_t i = 0; i < n; ++i) {
      // Outer point i sits at base + 2i and its inner partner at base + 2i + 1. The skip below
      // drops only triangles, never vertices, so this numbering stays valid.
      vertex(outer[i], {}, border);
      vertex(inner[i], {}, border);
    }
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      // Sides without a border give a ring of no width there: nothing to draw.
      if (glm::distance(outer[i], inner[i]) < 1e-3f && glm::distance(outer[j], inner[j]) < 1e-3f) continue;
      const uint32_t a = base + static_cast<uint32_t>(i * 2), b = base + static_cast<uint32_t>(j * 2);
      tri(a, b, b + 1);
      tri(a, b + 1, a + 1);
    }
  }
  if (aa) {
    // The soft edge takes the colour of whatever meets it: border where the side has one.
    std::vector<vec2> edge;
    std::vector<uint32_t> colors;
    // Repeats are removed by hand here, not with deduped, because the colour list has to lose the
    // same entries as the point list.
    for (size_t i = 0; i < outer.size(); ++i) {
      if (!edge.empty() && glm::distance(edge.back(), outer[i]) <= 1e-4f) continue;
      const bool bordered = has_border && glm::distance(outer[i], inner[i]) > 1e-3f;
      const uint32_t col = bordered ? border : (st.draw_center ? bg : 0u);
      edge.push_back(outer[i]);
      colors.push_back(col);
    }
    if (edge.size() > 1 && glm::distance(edge.front(), edge.back()) <= 1e-4f) {
      edge.pop_back();
      colors.pop_back();
    }
    fringe(edge, colors, 1.0f);
  }
}

// Lays the text out on one line, collects a quad per visible glyph, then emits outline copies and
// finally the glyphs. Collecting first means that one glyph's outline cannot cover the fill of its
// neighbour.
void CanvasTessellator::add_text(const CanvasCommand& c) {
  const Transform2D& t = c.transform;
  const float s = t.scale_factor();
  // Glyphs are baked at the size they cover on screen, then laid out in local units.
  const float px = std::clamp(c.font_size * s, static_cast<float>(Font::MIN_PIXEL_SIZE),
                              static_cast<float>(Font::MAX_PIXEL_SIZE));
  // Converts baked pixels back to local units. Font size 16 at scale 2 bakes at 32 with k = 0.5,
  // so a glyph 20 px wide is 10 local units and covers 20 px again after the transform. It also
  // makes up for a clamped px.
  const float k = c.font_size / px;
  const std::vector<uint32_t> cps = code_points(c.text);
  std::vector<float> pen(cps.size());
  float x = 0.0f;
  for (size_t i = 0; i < cps.size(); ++i) {
    // Kerning is added before the pen position is stored, so it moves the current glyph. After the
    // loop x is the full line width used for alignment.
    if (i > 0) x += font_->kerning(cps[i - 1], cps[i], px) * k;
    pen[i] = x;
    x += font_->advance(cps[i], px) * k;
  }
  float left = c.baseline.x;
  // A negative align_width turns alignment off. With width 200 and text 120 wide, centring adds 40
  // and right alignment adds 80; text wider than the space moves left past the baseline start.
  if (c.align_width >= 0.0f && c.align == TextAlign::center) left += (c.align_width - x) * 0.5f;
  if (c.align_width >= 0.0f && c.align == TextAlign::right) left += c.align_width - x;
  const bool snap = axis_aligned(t) && t.x.x > 0.0f && t.y.y > 0.0f;

  struct Quad {
    vec2 pos, size, uv0, uv1;
  };
  std::vector<Quad> quads;
  quads.reserve(cps.size());
  for (size_t i = 0; i < cps.size(); ++i) {
    const Glyph* g = font_->glyph(cps[i], px);
    // Glyphs without an image, such as a space, get no quad, but their advance is already counted
    // in pen.
    if (!g || g->width <= 0 || g->height <= 0) continue;
    Quad q;
    q.pos = vec2(left + pen[i] + g->offset_x * k, c.baseline.y + g->offset_y * k);
    q.size = vec2(static_cast<float>(g->width), static_cast<float>(g->height)) * k;
    // These uvs stay in the glyph image's own pixels; unlike the texture operation, nothing here
    // divides them by a size.
    q.uv0 = vec2(static_cast<float>(g->x), static_cast<float>(g->y));
    q.uv1 = q.uv0 + vec2(static_cast<float>(g->width), static_cast<float>(g->height));
    quads.push_back(q);
  }
  const auto emit = [&](const Quad& q, vec2 shift, uint32_t color) {
    vec2 p0 = t * (q.pos + shift);
    // Only the corner is rounded, after the transform and the outline shift; the glyph's size is
    // left as it is.
    if (snap) p0 = glm::floor(p0 + vec2(0.5f));  // whole pixels keep small text sharp
    const vec2 ex = t.basis(vec2(q.size.x, 0.0f)), ey = t.basis(vec2(0.0f, q.size.y));
    const vec2 corners[4] = {p0, p0 + ex, p0 + ex + ey, p0 + ey};
    const vec2 uvs[4] = {q.uv0, vec2(q.uv1.x, q.uv0.y), q.uv1, vec2(q.uv0.x, q.uv1.y)};
    add_quad(corners, uvs, color);
  };
  if (c.outline > 0.0f && c.outline_color.a > 0.0f) {
    // The outline: copies of the glyphs stamped about a pixel apart around a circle and, for thick
    // outlines, around smaller ones inside it (at most six circles), under the text itself: so a
    // small glyph such as a middle dot gets a solid outline, not a speckled ring with a gap.
    const uint32_t oc = pack_color(c.outline_color);
    const float o = c.outline;
    // With an outline of 3 at scale 1 there are 3 rings of radius 3, 2 and 1, holding 19, 13 and 8
    // copies: 40 quads for each glyph, so wide outlines on long text add many vertices.
    const int rings = std::clamp(static_cast<int>(std::ceil(o * s)), 1, 6);
    std::vector<vec2> offsets;
    for (int ring = 0; ring < rings; ++ring) {
      const float r = o * static_cast<float>(rings - ring) / static_cast<float>(rings);
      const int dirs = std::clamp(static_cast<int>(std::ceil(TAU * r * s)), 8, 48);
      for (int d = 0; d < dirs; ++d) {
        // Each ring is turned a further 0.3 radians so that its copies do not line up with those
        // of the ring outside it.
        const float a = 0.3f * static_cast<float>(ring) + TAU * static_cast<float>(d) / static_cast<float>(dirs);
        offsets.push_back(r * vec2(std::cos(a), std::sin(a)));
      }
    }
    for (const Quad& q : quads)
      for (const vec2& off : offsets) emit(q, off, oc);
  }
  const uint32_t color = pack_color(c.color);
  // Checked after the outline, so text with a transparent fill still shows its outline.
  if ((color >> 24) == 0) return;
  for (const Quad& q : quads) emit(q, vec2(0.0f), color);
}

}  // namespace engine
