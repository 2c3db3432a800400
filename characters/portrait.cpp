/*
 * Builds the meshes of a head procedurally: a face in several shapes, a scalp of hair and a fringe
 * of separate locks. The face and the scalp both start from the rings of `PROFILE`, so a change
 * there moves the two together, while the fringe follows curves with their own constants. Vertices
 * are laid down row by row, and the index code relies on exactly that order. Each mesh is built on
 * first request and then shared by its callers, so altering a returned mesh alters it for
 * everyone.
 */
#include "characters/portrait.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh_tools.h"

namespace city {

using engine::vec3;

namespace {

constexpr float TAU = engine::TAU;

// Quads between rows: row r − 1 and row r of `width` columns each, closed around. The corner order
// (lower left, lower right, upper left), (lower right, upper right, upper left) faces outward when
// the columns run anticlockwise seen from above and the rows run upward.
void band(std::vector<uint32_t>& indices, int rows, int width) {
  // Starts at 1 because each row is joined to the one below; on row 0 the unsigned `p - w` would
  // wrap around.
  for (int r = 1; r < rows; ++r) {
    for (int j = 0; j < width; ++j) {
      const auto p = static_cast<uint32_t>(width * r + j);
      // The modulo closes the ring: with width 4, r = 1 and j = 3, p is 7 and q is 4, giving
      // triangles (3, 0, 7) and (0, 4, 7).
      const auto q = static_cast<uint32_t>(width * r + (j + 1) % width);
      const auto w = static_cast<uint32_t>(width);
      indices.insert(indices.end(), {p - w, q - w, p, q - w, q, p});
    }
  }
}

engine::MeshRef finished(engine::SurfaceArrays arrays, const char* name) {
  engine::MeshRef m = engine::make_mesh(std::move(arrays));
  if (m) m->name = name;
  return m;
}

engine::MeshRef make_face(int shape) {
  engine::SurfaceArrays a;
  for (int i = 0; i < portrait::RINGS; ++i) {
    for (int j = 0; j < portrait::N; ++j) a.positions.push_back(portrait::vertex(i, j, shape));
  }
  // Columns wrap, so the seam is shaded like any other column; rows clamp, so the end rings use a
  // one-sided difference.
  auto at = [&](int i, int j) -> const vec3& {
    i = std::clamp(i, 0, portrait::RINGS - 1);
    j = (j % portrait::N + portrait::N) % portrait::N;
    return a.positions[static_cast<size_t>(portrait::N * i + j)];
  };
  for (int i = 0; i < portrait::RINGS; ++i) {
    for (int j = 0; j < portrait::N; ++j) {
      const vec3 n = glm::cross(at(i, j + 1) - at(i, j - 1), at(i + 1, j) - at(i - 1, j));
      const float l = glm::length(n);
      // Where neighbouring points coincide the cross product vanishes and cannot be normalised, so
      // the normal points straight up.
      a.normals.push_back(l > 1e-12f ? n / l : vec3(0.0f, 1.0f, 0.0f));
    }
  }
  band(a.indices, portrait::RINGS, portrait::N);
  // Indexed directly, so `shape` must already be within range, as `face` ensures; a further shape
  // needs a name here too.
  static const char* const names[portrait::SHAPES] = {"face0", "face1", "face2"};
  return finished(std::move(a), names[shape]);
}

// The face profile at height h, mixed between the rings around it.
portrait::Ring profile_at(float h) {
  const auto& P = portrait::PROFILE;
  size_t k = 1;
  while (k < P.size() - 1 && P[k].y < h) ++k;
  const portrait::Ring& lo = P[k - 1];
  const portrait::Ring& hi = P[k];
  // Not clamped: a height outside the profile gives f below 0 or above 1 on the end segment.
  // Neighbouring rings must differ in y.
  const float f = (h - lo.y) / (hi.y - lo.y);
  return {h, engine::lerp(lo.half_width, hi.half_width, f), engine::lerp(lo.half_depth, hi.half_depth, f),
          engine::lerp(lo.offset, hi.offset, f)};
}

engine::MeshRef make_scalp() {
  engine::SurfaceArrays a;
  for (int r = 0; r < portrait::ROWS; ++r) {
    const float t = static_cast<float>(r) / static_cast<float>(portrait::ROWS - 1);
    for (int j = 0; j < portrait::N; ++j) {
      const float ang = TAU * static_cast<float>(j) / static_cast<float>(portrait::N);
      const float f = std::cos(ang), s = std::sin(ang);
      // Low at the nape, higher at the sides, highest at the forehead, notched above the temples.
      const float notch = 9.0f * (f - 0.28f);
      // f is 1 at the front and -1 at the back. The height comes to about 0.061 at the nape, 0.166
      // at the sides (f = 0) and 0.239 at the forehead, with a dip to about 0.152 at f = 0.28.
      const float hairline = 0.061f + 0.105f * engine::smoothstep(-0.78f, -0.083f, f) +
                             0.073f * engine::smoothstep(0.22f, 0.863f, f) -
                             0.016f * std::exp(-notch * notch);
      const float h = hairline + (0.323f - hairline) * t;
      const portrait::Ring ring = profile_at(h);
      // Thickness over the profile grows from 0.005 to 0.018; the ripple takes off at most 0.003,
      // so it stays positive. The factor 14 must be a whole number for the waves to meet at the
      // seam.
      const float w =
          0.005f + 0.013f * engine::smoothstep(0.0f, 0.32f, t) + 0.003f * std::cos(14.0f * ang + 2.7f * t);
      // Shrinks the last rows to nothing: at t = 1 every column has h = 0.323 and lands on one
      // point, which closes the crown without a cap.
      const float c = 1.0f - engine::smoothstep(0.88f, 1.0f, t);
      a.positions.push_back(
          vec3(s * (ring.half_width + w) * c, h + 0.015f * t, f * (ring.half_depth + w) * c + ring.offset));
      // Set by formula, since the collapsed top row has no usable differences; the tilt rises to
      // about 70 degrees at the crown.
      a.normals.push_back(glm::normalize(vec3(s, 0.14f + 2.6f * t * t, f)));
    }
  }
  band(a.indices, portrait::ROWS, portrait::N);
  return finished(std::move(a), "scalp");
}

vec3 bezier(const vec3& a, const vec3& b, const vec3& c, const vec3& d, float t) {
  const float u = 1.0f - t;
  return a * (u * u * u) + b * (3.0f * u * u * t) + c * (3.0f * u * t * t) + d * (t * t * t);
}

vec3 bezier_slope(const vec3& a, const vec3& b, const vec3& c, const vec3& d, float t) {
  const float u = 1.0f - t;
  return (b - a) * (3.0f * u * u) + (c - b) * (6.0f * u * t) + (d - c) * (3.0f * t * t);
}

engine::MeshRef make_fringe() {
  engine::SurfaceArrays a;
  for (int k = 0; k < portrait::LOCKS; ++k) {
    const float s = static_cast<float>(k - 10) * 0.1f;
    // The parting falls between k = 6 (s = -0.4) and k = 7 (s = -0.3). The middle control points
    // shift against p and the tip slightly with it, so a lock sweeps sideways and curls back.
    const float p = s < -0.39f ? -1.0f : 1.0f;  // the side the lock is combed to
    const float s2 = s * s;
    const vec3 A(0.105f * s, 0.315f - 0.046f * s2, -0.067f);
    const vec3 B(0.12f * s - 0.062f * p, 0.395f - 0.107f * s2, 0.104f);
    const vec3 C(0.135f * s - 0.054f * p, 0.299f - 0.042f * s2, 0.237f - 0.101f * s2);
    const vec3 D(0.143f * s + 0.012f * p,
                 0.224f - 0.031f * s2 + 0.009f * std::sin(2.7f * static_cast<float>(k)),
                 0.155f - 0.097f * s2);
    for (int j = 0; j < portrait::STATIONS; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(portrait::STATIONS - 1);
      const vec3 centre = bezier(A, B, C, D, t);
      const vec3 forward = glm::normalize(bezier_slope(A, B, C, D, t));
      // Taking the fixed x axis as reference keeps the rings from twisting along the lock. It
      // needs a lock that never runs parallel to x, or the cross product would be zero.
      const vec3 n = glm::normalize(glm::cross(forward, vec3(1.0f, 0.0f, 0.0f)));
      const vec3 across = glm::normalize(glm::cross(n, forward));
      // Full radius up to t = 0.58, then a taper to 9% at the tip; the cosine varies the thickness
      // from lock to lock.
      const float r = 0.023f * (1.0f - 0.91f * engine::smoothstep(0.58f, 1.0f, t)) *
                      (0.94f + 0.08f * std::cos(4.3f * static_cast<float>(k)));
      for (int m = 0; m < portrait::SIDES; ++m) {
        const float phi = TAU * static_cast<float>(m) / static_cast<float>(portrait::SIDES);
        a.positions.push_back(centre + r * (across * std::cos(phi) + 0.69f * n * std::sin(phi)));
        a.normals.push_back(glm::normalize(across * std::cos(phi) + n * std::sin(phi)));
      }
    }
  }
  const auto ring = static_cast<uint32_t>(portrait::SIDES);
  for (int k = 0; k < portrait::LOCKS; ++k) {
    // Restarts at station 1 for every lock; a single `band` over all rows would join the tip of
    // one lock to the root of the next.
    for (int j = 1; j < portrait::STATIONS; ++j) {
      for (int m = 0; m < portrait::SIDES; ++m) {
        const auto base = static_cast<uint32_t>(portrait::SIDES * (portrait::STATIONS * k + j));
        const uint32_t v = base + static_cast<uint32_t>(m);
        const uint32_t w = base + static_cast<uint32_t>((m + 1) % portrait::SIDES);
        a.indices.insert(a.indices.end(), {v - ring, w - ring, v, w - ring, w, v});
      }
    }
  }
  return finished(std::move(a), "fringe");
}

}  // namespace

float portrait::falloff(float u, float v) {
  return std::exp(-u * u - v * v);
}

float portrait::widening(int shape, float y) {
  switch (shape) {
    case 1: {  // narrow jaw
      // Width factor 0.909 up to y = 0.01, easing to 1 at y = 0.14, so the upper head is
      // unchanged.
      return 1.0f - 0.091f * (1.0f - engine::smoothstep(0.01f, 0.14f, y));
    }
    case 2: {  // full cheeks
      const float c = (y - 0.041f) / 0.056f;
      return 1.0f + 0.096f * std::exp(-c * c);
    }
    default:
      return 1.0f;
  }
}

vec3 portrait::vertex(int ring, int column, int shape) {
  const Ring& r = PROFILE[static_cast<size_t>(std::clamp(ring, 0, RINGS - 1))];
  const int j = (column % N + N) % N;
  const float theta = TAU * static_cast<float>(j) / static_cast<float>(N);
  // The column spacing is scaled by 0.49 at the front and 1.51 at the back. The factor must stay
  // below 1, or columns would cross and fold the surface.
  const float alpha = theta - 0.51f * std::sin(theta);  // crowds the columns toward the front
  const float x = r.half_width * std::sin(alpha);
  float z = r.half_depth * std::cos(alpha) + r.offset;
  // Using |x| mirrors each feature onto both sides. Without the front-half test the same relief
  // would also appear on the back of the head.
  if (std::cos(alpha) > 0.0f) {
    for (const Feature& f : FEATURES) z += f.a * falloff((std::fabs(x) - f.cx) / f.sx, (r.y - f.cy) / f.sy);
  }
  // Widening comes after the relief, so features are placed by the unwidened x and keep their
  // depth in every shape.
  return vec3(x * widening((shape % SHAPES + SHAPES) % SHAPES, r.y), r.y, z);
}

engine::MeshRef portrait::face(int shape) {
  static engine::MeshRef cache[SHAPES];
  // Wraps any integer, negatives included: -1 selects the last shape.
  const int s = (shape % SHAPES + SHAPES) % SHAPES;
  if (!cache[s]) cache[s] = make_face(s);
  return cache[s];
}

engine::MeshRef portrait::scalp() {
  static const engine::MeshRef cache = make_scalp();
  return cache;
}

engine::MeshRef portrait::fringe() {
  static const engine::MeshRef cache = make_fringe();
  return cache;
}

}  // namespace city
