/*
 * Collects coloured triangles in a Kit's shared position, normal, colour and index arrays, and
 * turns them into a named mesh at the end. Single triangles go straight into those arrays, while
 * polygons, lofts and sheets are first built as a local surface and then merged with their indices
 * shifted. Polygon outlines pass through an area test and ear clipping, and windings are settled
 * against a known outward direction. Since finish bakes what the kit holds at that moment, shapes
 * have to be added before it is called.
 */
#include "tools/bake/model_kit.h"

#include "engine/scene/mesh_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bake {

namespace {

// Merges s under a single colour. Texture coordinates and colours held by s are not carried over.
void append(Kit& kit, engine::SurfaceArrays s, const vec4& colour) {
  // Read before any vertex is pushed: the indices of s count from zero and must be shifted past
  // the vertices already in the kit.
  const auto base = static_cast<uint32_t>(kit.positions.size());
  // Normals supplied one per vertex are kept, which is how fill keeps its flat normal.
  if (s.normals.size() != s.positions.size()) engine::generate_normals(s);
  for (size_t i = 0; i < s.positions.size(); ++i) {
    kit.positions.push_back(s.positions[i]);
    kit.normals.push_back(s.normals[i]);
    kit.colors.push_back(colour);
  }
  for (uint32_t i : s.indices) kit.indices.push_back(base + i);
}

// Adds triangle (a, b, c) of `s` wound so that its face normal agrees with `out`.
void oriented(engine::SurfaceArrays& s, uint32_t a, uint32_t b, uint32_t c, const vec3& out) {
  // Only the sign of the dot product matters, so out need not be unit length. At exactly zero the
  // given order stands.
  const vec3 n = glm::cross(s.positions[b] - s.positions[a], s.positions[c] - s.positions[a]);
  if (glm::dot(n, out) < 0.f) std::swap(b, c);
  s.indices.insert(s.indices.end(), {a, b, c});
}

// The clamp keeps out-of-range colours from wrapping in the cast to a byte; 0.5 gives 127.5, which
// rounds to 128.
uint8_t channel(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

}  // namespace

// Six lowercase digits without a prefix; alpha is dropped. The buffer holds the digits and the
// terminating zero.
std::string hex_of(const vec4& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
  return buf;
}

// Scales each channel towards black: 0.8 with f = 0.25 becomes 0.6.
std::string darkened(std::string_view hex, float f) {
  vec4 c = city::furnish::color(hex);
  for (int i = 0; i < 3; ++i) c[i] *= 1.f - f;
  return hex_of(c);
}

// Moves each channel the fraction f of its way to white: 0.6 with f = 0.25 becomes 0.7.
std::string lightened(std::string_view hex, float f) {
  vec4 c = city::furnish::color(hex);
  for (int i = 0; i < 3; ++i) c[i] += (1.f - c[i]) * f;
  return hex_of(c);
}

// Shoelace sum, positive for a counter-clockwise outline. The corners (0,0), (2,0), (2,1), (0,1)
// sum to 4 and give 2.
float signed_area(const std::vector<vec2>& pts) {
  double a = 0.0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const vec2 p = pts[i], q = pts[(i + 1) % pts.size()];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return static_cast<float>(0.5 * a);
}

// Ear clipping: cuts off one convex corner at a time and returns index triples into pts, n - 2
// triangles for n corners. The outline must be counter-clockwise, because a corner counts as
// convex only when its cross product is positive.
std::vector<uint32_t> triangulate(const std::vector<vec2>& pts) {
  std::vector<uint32_t> out;
  std::vector<uint32_t> left(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) left[i] = static_cast<uint32_t>(i);
  auto cross = [](vec2 o, vec2 a, vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  size_t guard = 0;
  while (left.size() > 3 && guard++ < pts.size() * pts.size()) {
    bool clipped = false;
    for (size_t k = 0; k < left.size(); ++k) {
      const uint32_t ia = left[(k + left.size() - 1) % left.size()], ib = left[k], ic = left[(k + 1) % left.size()];
      const vec2 a = pts[ia], b = pts[ib], c = pts[ic];
      if (cross(a, b, c) <= 1e-9f) continue;  // reflex or flat corner
      bool inside = false;
      for (uint32_t j : left) {
        if (j == ia || j == ib || j == ic) continue;
        const vec2 p = pts[j];
        // Points on the border count as inside, so a corner whose triangle merely touches another
        // vertex is not cut yet.
        if (cross(a, b, p) >= 0.f && cross(b, c, p) >= 0.f && cross(c, a, p) >= 0.f) {
          inside = true;
          break;
        }
      }
      if (inside) continue;
      out.insert(out.end(), {ia, ib, ic});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
      clipped = true;
      break;
    }
    if (!clipped) {  // degenerate rest: fan it
      for (size_t k = 1; k + 1 < left.size(); ++k) out.insert(out.end(), {left[0], left[k], left[k + 1]});
      return out;
    }
  }
  if (left.size() == 3) out.insert(out.end(), {left[0], left[1], left[2]});
  return out;
}

quat Kit::turn(float yaw) { return glm::angleAxis(yaw, vec3(0, 1, 0)); }
quat Kit::about(const vec3& axis, float angle) { return glm::angleAxis(angle, glm::normalize(axis)); }

void Kit::ellipsoid(const vec3& centre, const vec3& size, std::string_view colour, const quat& axis) {
  piece(ball, centre, size, colour, axis);
}

void Kit::block(const vec3& centre, const vec3& size, std::string_view colour, const quat& axis) {
  piece(cube, centre, size, colour, axis);
}

void Kit::axle_drum(const vec3& centre, float d, float w, std::string_view colour) {
  piece(drum, centre, vec3(d, w, d), colour, about(vec3(0, 0, 1), engine::PI / 2));
}

void Kit::tri(const vec3& a, const vec3& b, const vec3& c, const vec4& colour) {
  vec3 n = glm::cross(b - a, c - a);
  const float len = glm::length(n);
  // The length is twice the triangle's area. Written as a negation, the test also drops triangles
  // whose length is NaN, before the division.
  if (!(len > 1e-12f)) return;
  n /= len;
  const auto base = static_cast<uint32_t>(positions.size());
  // Each triangle gets its own three vertices, so neighbours keep separate flat normals.
  for (const vec3& p : {a, b, c}) {
    positions.push_back(p);
    normals.push_back(n);
    colors.push_back(colour);
  }
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

// Corners go round the outline in order; the split runs from a to c, so that diagonal must lie
// within the quad.
void Kit::quad(const vec3& a, const vec3& b, const vec3& c, const vec3& d, const vec4& colour) {
  tri(a, b, c, colour);
  tri(a, c, d, colour);
}

// The second triangle has the reverse winding and so the opposite normal, with vertices of its
// own.
void Kit::two_sided(const vec3& a, const vec3& b, const vec3& c, const vec4& colour) {
  tri(a, b, c, colour);
  tri(a, c, b, colour);
}

void Kit::fill(const std::vector<vec3>& outline, const vec3& normal, const vec4& colour) {
  if (outline.size() < 3) return;
  const vec3 n = glm::normalize(normal);
  // Crossing with the y axis would give almost nothing for a nearly vertical normal, so the x axis
  // is used there.
  const vec3 u = glm::normalize(std::fabs(n.y) < 0.9f ? glm::cross(vec3(0, 1, 0), n) : glm::cross(vec3(1, 0, 0), n));
  const vec3 v = glm::cross(n, u);
  std::vector<vec2> flat;
  for (const vec3& p : outline) flat.push_back(vec2(glm::dot(p, u), glm::dot(p, v)));
  std::vector<vec3> pts = outline;
  // u, v and n are right-handed, so a negative area means clockwise as seen from the normal's
  // side. Both lists are reversed together because the triangle indices found in flat are used on
  // pts.
  if (signed_area(flat) < 0.f) {
    std::reverse(flat.begin(), flat.end());
    std::reverse(pts.begin(), pts.end());
  }
  engine::SurfaceArrays s;
  s.positions = pts;
  s.normals.assign(pts.size(), n);
  const std::vector<uint32_t> t = triangulate(flat);
  for (size_t k = 0; k + 2 < t.size(); k += 3) oriented(s, t[k], t[k + 1], t[k + 2], n);
  append(*this, std::move(s), colour);
}

// Sweeps a closed (z, y) outline through the stations along x, then caps both ends. Stations
// should run towards increasing x, since the first cap is faced to -x and the last to +x.
void Kit::loft_x(const std::vector<vec2>& outline_zy, const std::vector<Station>& stations, const vec4& colour,
                 const std::function<vec3(float, float, float)>& shape) {
  if (outline_zy.size() < 3 || stations.size() < 2) return;
  std::vector<vec2> ring = outline_zy;  // (z, y)
  if (signed_area(ring) < 0.f) std::reverse(ring.begin(), ring.end());
  const size_t n = ring.size();
  // Outward normals of the counter-clockwise outline: edge (du, dv) has (dv, -du).
  std::vector<vec2> edge_n(n), vert_n(n);
  for (size_t i = 0; i < n; ++i) {
    const vec2 d = ring[(i + 1) % n] - ring[i];
    const float len = glm::length(d);
    edge_n[i] = len > 0.f ? vec2(d.y, -d.x) / len : vec2(0.f);
  }
  for (size_t i = 0; i < n; ++i) {
    const vec2 s = edge_n[i] + edge_n[(i + n - 1) % n];
    // Opposite edge normals cancel at a fold; the corner then falls back on its own edge's normal.
    const float len = glm::length(s);
    vert_n[i] = len > 1e-6f ? s / len : edge_n[i];
  }
  auto place = [&](const Station& st, size_t i) {
    // The inset is measured along the corner's bisector, so at a square corner an inset of 1 moves
    // each side in by about 0.71.
    const vec2 p = ring[i] - vert_n[i] * st.inset;
    return shape ? shape(st.x, p.x, p.y) : vec3(st.x, p.y, p.x);
  };
  engine::SurfaceArrays skin;
  for (const Station& st : stations)
    for (size_t i = 0; i < n; ++i) skin.positions.push_back(place(st, i));
  for (size_t k = 0; k + 1 < stations.size(); ++k) {
    for (size_t i = 0; i < n; ++i) {
      const auto a = static_cast<uint32_t>(k * n + i), b = static_cast<uint32_t>(k * n + (i + 1) % n);
      const auto c = static_cast<uint32_t>(b + n), d = static_cast<uint32_t>(a + n);
      // Outline pairs are (z, y), hence the swapped components. The direction comes from the
      // outline before shape bends it, so shape must not turn the sides inside out.
      const vec3 out(0.f, edge_n[i].y, edge_n[i].x);
      oriented(skin, a, b, c, out);
      oriented(skin, a, c, d, out);
    }
  }
  engine::generate_normals(skin);
  append(*this, std::move(skin), colour);
  // End caps.
  std::vector<vec2> flat(n);
  // Each end is triangulated with its own inset, in the flat outline before shape is applied.
  for (size_t i = 0; i < n; ++i) flat[i] = ring[i] - vert_n[i] * stations.front().inset;
  const std::vector<uint32_t> t0 = triangulate(flat);
  for (size_t i = 0; i < n; ++i) flat[i] = ring[i] - vert_n[i] * stations.back().inset;
  const std::vector<uint32_t> t1 = triangulate(flat);
  for (int side = 0; side < 2; ++side) {
    const Station& st = side == 0 ? stations.front() : stations.back();
    const std::vector<uint32_t>& t = side == 0 ? t0 : t1;
    const vec3 out(side == 0 ? -1.f : 1.f, 0.f, 0.f);
    engine::SurfaceArrays cap;
    // The caps repeat the end rings' vertices, so their normals are worked out apart from the
    // skin's.
    for (size_t i = 0; i < n; ++i) cap.positions.push_back(place(st, i));
    for (size_t k = 0; k + 2 < t.size(); k += 3) oriented(cap, t[k], t[k + 1], t[k + 2], out);
    engine::generate_normals(cap);
    append(*this, std::move(cap), colour);
  }
}

void Kit::sheet(const std::vector<std::vector<vec3>>& rows, bool closed, const vec4& colour, const vec3& inside) {
  sheet(rows, closed, colour, [inside](const vec3&) { return inside; });
}

// Joins neighbouring rows with quads, each faced away from the point that inside returns for its
// midpoint; a bent tube can thus return the nearest point of its axis. All rows need as many
// points as the first, because the indices step by that count.
void Kit::sheet(const std::vector<std::vector<vec3>>& rows, bool closed, const vec4& colour,
                const std::function<vec3(const vec3&)>& inside) {
  if (rows.size() < 2 || rows[0].size() < 2) return;
  const size_t m = rows[0].size();
  engine::SurfaceArrays s;
  for (const auto& r : rows) s.positions.insert(s.positions.end(), r.begin(), r.end());
  // A closed sheet has one more column, joining the last point of a row to its first.
  const size_t cols = closed ? m : m - 1;
  for (size_t k = 0; k + 1 < rows.size(); ++k) {
    for (size_t i = 0; i < cols; ++i) {
      const auto a = static_cast<uint32_t>(k * m + i), b = static_cast<uint32_t>(k * m + (i + 1) % m);
      const auto c = static_cast<uint32_t>(b + m), d = static_cast<uint32_t>(a + m);
      const vec3 mid = (s.positions[a] + s.positions[b] + s.positions[c] + s.positions[d]) * 0.25f;
      const vec3 out = mid - inside(mid);
      oriented(s, a, b, c, out);
      oriented(s, a, c, d, out);
    }
  }
  engine::generate_normals(s);
  append(*this, std::move(s), colour);
}

engine::MeshRef Kit::finish(const std::string& name, bool with_uv, vec2 uv) const {
  engine::MeshRef mesh = bake();
  mesh->name = name;
  // Every vertex gets the same uv, so the whole mesh samples one spot of a texture.
  if (with_uv && !mesh->surfaces.empty()) {
    auto& a = mesh->surfaces[0].arrays;
    a.uv.assign(a.positions.size(), uv);
  }
  return mesh;
}

}  // namespace bake
