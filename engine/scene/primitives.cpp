/*
 * Turns shape descriptions into indexed triangle surfaces. Counts and lengths are first forced
 * into a usable range, then positions, normals and UVs are pushed in step, so one index addresses
 * the same vertex in all three arrays. Flat faces come from a shared grid helper, while the round
 * shapes sweep angles row by row. Indices are computed afterwards from the row stride, so the
 * vertex loops and index loops must agree on order and counts. Triangles wind counter-clockwise
 * seen from the side the normals face.
 */
#include "engine/scene/primitives.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Appends a grid of (cols+1) x (rows+1) vertices spanning origin + u*[0,1] + v*[0,1], facing
// normalize(cross(u, v)).
void add_grid(SurfaceArrays& a, const vec3& origin, const vec3& u, const vec3& v, int cols, int rows) {
  const vec3 n = glm::normalize(glm::cross(u, v));
  // Indices start after the vertices already present, which lets several grids share one
  // SurfaceArrays: a second 1 x 1 grid starts at 4.
  const auto base = static_cast<uint32_t>(a.positions.size());
  for (int r = 0; r <= rows; ++r) {
    for (int c = 0; c <= cols; ++c) {
      const float s = static_cast<float>(c) / static_cast<float>(cols), t = static_cast<float>(r) / static_cast<float>(rows);
      a.positions.push_back(origin + u * s + v * t);
      a.normals.push_back(n);
      // Texture v runs against the grid's v axis, so v = 0 lies on the far edge, which is the top
      // of a box's side faces.
      a.uv.push_back(vec2(s, 1.0f - t));
    }
  }
  const auto stride = static_cast<uint32_t>(cols + 1);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const uint32_t i = base + static_cast<uint32_t>(r) * stride + static_cast<uint32_t>(c);
      // Counter-clockwise seen from the normal's side.
      a.indices.insert(a.indices.end(), {i, i + 1, i + stride + 1, i, i + stride + 1, i + stride});
    }
  }
}

// Also caps the count at 4096, so a huge request cannot blow up the vertex arrays.
int at_least(int v, int lo, int hi = 4096) { return std::clamp(v, lo, hi); }
// Zero is kept as a valid length; only negative or non-finite values take the fallback.
float safe_len(float v, float fallback) { return finite(v) && v >= 0.0f ? v : fallback; }

}  // namespace

SurfaceArrays box_arrays(const BoxShape& shape) {
  SurfaceArrays a;
  const vec3 h = vec3(safe_len(shape.size.x, 1.0f), safe_len(shape.size.y, 1.0f), safe_len(shape.size.z, 1.0f)) * 0.5f;
  // Cuts become cells: 0 cuts give 1 cell and 2 cuts give 3.
  const int sx = at_least(shape.subdivide_width + 1, 1), sy = at_least(shape.subdivide_height + 1, 1),
            sz = at_least(shape.subdivide_depth + 1, 1);
  // +x, -x, +y, -y, +z, -z faces.
  add_grid(a, vec3(h.x, -h.y, h.z), vec3(0, 0, -2 * h.z), vec3(0, 2 * h.y, 0), sz, sy);
  // Opposite faces run u in opposite directions, so cross(u, v) points outwards on both. Here +z
  // cross +y gives -x.
  add_grid(a, vec3(-h.x, -h.y, -h.z), vec3(0, 0, 2 * h.z), vec3(0, 2 * h.y, 0), sz, sy);
  add_grid(a, vec3(-h.x, h.y, h.z), vec3(2 * h.x, 0, 0), vec3(0, 0, -2 * h.z), sx, sz);
  add_grid(a, vec3(-h.x, -h.y, -h.z), vec3(2 * h.x, 0, 0), vec3(0, 0, 2 * h.z), sx, sz);
  add_grid(a, vec3(-h.x, -h.y, h.z), vec3(2 * h.x, 0, 0), vec3(0, 2 * h.y, 0), sx, sy);
  add_grid(a, vec3(h.x, -h.y, -h.z), vec3(-2 * h.x, 0, 0), vec3(0, 2 * h.y, 0), sx, sy);
  return a;
}

SurfaceArrays plane_arrays(const PlaneShape& shape) {
  SurfaceArrays a;
  const vec2 h = vec2(safe_len(shape.size.x, 2.0f), safe_len(shape.size.y, 2.0f)) * 0.5f;
  // u along +x and v along -z make the cross product point to +y.
  add_grid(a, vec3(-h.x, 0, h.y), vec3(2 * h.x, 0, 0), vec3(0, 0, -2 * h.y), at_least(shape.subdivide_width + 1, 1),
           at_least(shape.subdivide_depth + 1, 1));
  return a;
}

SurfaceArrays sphere_arrays(const SphereShape& shape) {
  SurfaceArrays a;
  const int seg = at_least(shape.radial_segments, 3), rings = at_least(shape.rings, 1);
  const float r = safe_len(shape.radius, 0.5f), hh = safe_len(shape.height, 1.0f) * 0.5f;
  const float ys = r > 0.0f ? hh / r : 1.0f;  // vertical stretch
  for (int j = 0; j <= rings; ++j) {
    const float v = static_cast<float>(j) / static_cast<float>(rings);
    const float phi = v * PI;  // 0 at the top
    // The last column repeats the first one's position with u = 1; sharing the vertex would
    // squeeze the whole texture backwards into the last segment.
    for (int i = 0; i <= seg; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(seg);
      const float th = u * TAU;
      const vec3 d(std::sin(phi) * std::sin(th), std::cos(phi), std::sin(phi) * std::cos(th));
      a.positions.push_back(vec3(d.x * r, d.y * hh, d.z * r));
      // A stretched sphere's normal is divided by the stretch, not multiplied: radius 0.5 and
      // height 2 give ys = 2, which halves the normal's y. The floor avoids a division by zero at
      // height 0.
      const vec3 n(d.x, d.y / (ys > 1e-6f ? ys : 1e-6f), d.z);
      a.normals.push_back(glm::normalize(n));
      a.uv.push_back(vec2(u, v));
    }
  }
  const auto stride = static_cast<uint32_t>(seg + 1);
  for (int j = 0; j < rings; ++j) {
    for (int i = 0; i < seg; ++i) {
      const uint32_t p = static_cast<uint32_t>(j) * stride + static_cast<uint32_t>(i), q = p + stride;
      // At a pole a row's vertices coincide, so the triangle with two corners there has no area
      // and is left out. With a single ring both rows are poles; the second test then still emits
      // triangles, so the index list is not empty.
      if (j != 0) a.indices.insert(a.indices.end(), {p, q, p + 1});
      if (j != rings - 1 || rings == 1) a.indices.insert(a.indices.end(), {p + 1, q, q + 1});
    }
  }
  return a;
}

SurfaceArrays cylinder_arrays(const CylinderShape& shape) {
  SurfaceArrays a;
  const int seg = at_least(shape.radial_segments, 3), rings = at_least(shape.rings + 1, 1);
  const float rt = safe_len(shape.top_radius, 0.5f), rb = safe_len(shape.bottom_radius, 0.5f);
  const float h = safe_len(shape.height, 2.0f), hh = h * 0.5f;
  // Tilts the side normals to follow the taper: bottom 1, top 0 and height 2 give 0.5, so they
  // lean upwards.
  const float slope = h > 0.0f ? (rb - rt) / h : 0.0f;
  for (int j = 0; j <= rings; ++j) {
    const float v = static_cast<float>(j) / static_cast<float>(rings);
    const float y = hh - v * h, r = rt + (rb - rt) * v;
    for (int i = 0; i <= seg; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(seg), th = u * TAU;
      const float s = std::sin(th), c = std::cos(th);
      a.positions.push_back(vec3(s * r, y, c * r));
      a.normals.push_back(glm::normalize(vec3(s, slope, c)));
      // The side uses the upper half of the texture (v from 0 to 0.5), leaving the lower half to
      // the caps.
      a.uv.push_back(vec2(u, v * 0.5f));
    }
  }
  const auto stride = static_cast<uint32_t>(seg + 1);
  for (int j = 0; j < rings; ++j) {
    for (int i = 0; i < seg; ++i) {
      const uint32_t p = static_cast<uint32_t>(j) * stride + static_cast<uint32_t>(i), q = p + stride;
      a.indices.insert(a.indices.end(), {p, q, p + 1, p + 1, q, q + 1});
    }
  }
  // Caps get their own rim vertices because their normals differ from the side's at the same
  // positions. A zero radius, such as a cone's tip, needs no cap.
  auto cap = [&](float y, float r, float ny) {
    if (r <= 0.0f) return;
    const auto centre = static_cast<uint32_t>(a.positions.size());
    a.positions.push_back(vec3(0, y, 0));
    a.normals.push_back(vec3(0, ny, 0));
    a.uv.push_back(vec2(0.25f, 0.75f));
    for (int i = 0; i <= seg; ++i) {
      const float th = static_cast<float>(i) / static_cast<float>(seg) * TAU;
      const float s = std::sin(th), c = std::cos(th);
      a.positions.push_back(vec3(s * r, y, c * r));
      a.normals.push_back(vec3(0, ny, 0));
      a.uv.push_back(vec2(0.25f + s * 0.25f, 0.75f + c * 0.25f * ny));
    }
    for (int i = 0; i < seg; ++i) {
      const uint32_t e = centre + 1 + static_cast<uint32_t>(i);
      // The rim angle runs from +z to +x, which is counter-clockwise from above; the bottom cap
      // swaps two corners to face down.
      if (ny > 0) {
        a.indices.insert(a.indices.end(), {centre, e, e + 1});
      } else {
        a.indices.insert(a.indices.end(), {centre, e + 1, e});
      }
    }
  };
  if (shape.cap_top) cap(hh, rt, 1.0f);
  if (shape.cap_bottom) cap(-hh, rb, -1.0f);
  return a;
}

SurfaceArrays torus_arrays(const TorusShape& shape) {
  SurfaceArrays a;
  const int rings = at_least(shape.rings, 3), segs = at_least(shape.ring_segments, 3);
  float ri = safe_len(shape.inner_radius, 0.5f), ro = safe_len(shape.outer_radius, 1.0f);
  if (ri > ro) std::swap(ri, ro);
  // The default radii 0.5 and 1.0 give a tube radius of 0.25 around a circle of radius 0.75.
  const float tube = (ro - ri) * 0.5f, mid = (ro + ri) * 0.5f;
  for (int j = 0; j <= rings; ++j) {
    const float u = static_cast<float>(j) / static_cast<float>(rings), th = u * TAU;
    const vec3 dir(std::sin(th), 0.0f, std::cos(th));
    for (int i = 0; i <= segs; ++i) {
      const float v = static_cast<float>(i) / static_cast<float>(segs), ph = v * TAU;
      // Already unit length, since dir is a horizontal unit vector perpendicular to y.
      const vec3 n = dir * std::cos(ph) + vec3(0, std::sin(ph), 0);
      a.positions.push_back(dir * mid + n * tube);
      a.normals.push_back(n);
      a.uv.push_back(vec2(u, v));
    }
  }
  const auto stride = static_cast<uint32_t>(segs + 1);
  for (int j = 0; j < rings; ++j) {
    for (int i = 0; i < segs; ++i) {
      const uint32_t p = static_cast<uint32_t>(j) * stride + static_cast<uint32_t>(i), q = p + stride;
      a.indices.insert(a.indices.end(), {p, q, p + 1, p + 1, q, q + 1});
    }
  }
  return a;
}

}  // namespace engine
