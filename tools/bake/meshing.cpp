#include "tools/bake/meshing.h"

#include <cmath>

namespace bake {

using engine::SurfaceArrays;
using engine::vec2;
using engine::vec3;

namespace {

constexpr double LANES0[] = {-1.272727, -1.0, 1.0, 1.272727};
constexpr double LANES1[] = {-1.626316, -1.436842, -1.0, 0.0, 1.0, 1.436842, 1.626316};
constexpr double LANES2[] = {-1.40339, -1.281356, -1.0, 0.0, 1.0, 1.281356, 1.40339};
constexpr double LANES3[] = {-1.28, -1.195294, -1.0, 0.0, 1.0, 1.195294, 1.28};

double frac(double x) { return x - std::floor(x); }

}  // namespace

std::span<const double> lane_offsets(int kind) {
  switch (kind) {
    case 1: return LANES1;
    case 2: return LANES2;
    case 3: return LANES3;
    default: return LANES0;
  }
}

void append_house_row(std::vector<float>& rows, const std::vector<P2>& outline, double base, double roof, double f) {
  rows.push_back(static_cast<float>(outline.size()));
  rows.push_back(static_cast<float>(base));
  rows.push_back(static_cast<float>(roof));
  rows.push_back(static_cast<float>(f));
  for (const P2& p : outline) {
    rows.push_back(static_cast<float>(p.x));
    rows.push_back(static_cast<float>(p.z));
  }
}

SurfaceArrays house_surface(std::span<const float> rows) {
  SurfaceArrays s;
  size_t at = 0;
  while (at + 4 <= rows.size()) {
    const int n = static_cast<int>(rows[at]);
    if (n < 3 || at + 4 + 2 * static_cast<size_t>(n) > rows.size()) break;
    const double base = rows[at + 1], roof = rows[at + 2], f = rows[at + 3];
    const double floor = f > 0 ? f : base;
    std::vector<P2> pts;
    for (int k = 0; k < n; ++k) pts.push_back({rows[at + 4 + 2 * static_cast<size_t>(k)], rows[at + 5 + 2 * static_cast<size_t>(k)]});
    at += 4 + 2 * static_cast<size_t>(n);
    const double seed = frac(0.461 * pts[0].x + 0.282 * pts[0].z);
    // Roof: a fan over the (convex) outline, wound to face up.
    const uint32_t r0 = static_cast<uint32_t>(s.positions.size());
    for (const P2& p : pts) {
      s.positions.push_back(vec3(static_cast<float>(p.x), static_cast<float>(roof), static_cast<float>(p.z)));
      s.normals.push_back(vec3(0, 1, 0));
      s.uv.push_back(vec2(static_cast<float>(p.x), static_cast<float>(p.z)));
      s.uv2.push_back(vec2(static_cast<float>(8.0 + seed), static_cast<float>(seed)));
    }
    for (int k = 1; k + 1 < n; ++k) {
      const P2 a = pts[0], b = pts[static_cast<size_t>(k)], c = pts[static_cast<size_t>(k + 1)];
      const double up = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);  // y of (b - a) x (c - a)
      if (up >= 0) {
        s.indices.insert(s.indices.end(), {r0, r0 + static_cast<uint32_t>(k), r0 + static_cast<uint32_t>(k + 1)});
      } else {
        s.indices.insert(s.indices.end(), {r0, r0 + static_cast<uint32_t>(k + 1), r0 + static_cast<uint32_t>(k)});
      }
    }
    double winding = 0;
    for (int k = 0; k < n; ++k) {
      const P2 p = pts[static_cast<size_t>(k)], q = pts[static_cast<size_t>((k + 1) % n)];
      winding += (q.x - p.x) * (q.z + p.z);
    }
    const double w = winding > 0 ? -1.0 : 1.0;
    for (int j = 0; j < n; ++j) {
      const P2 a = pts[static_cast<size_t>((j - 1 + n) % n)], b = pts[static_cast<size_t>(j)];
      const P2 e = b - a;
      if (dot(e, e) < 0.001) continue;
      const P2 nrm = normalized({e.z, -e.x}) * w;
      const double len = length(e);
      const double ub = 3.2 * std::round(len / 3.2);
      const uint32_t k = static_cast<uint32_t>(s.positions.size());
      const P2 ends[2] = {a, b};
      for (int q = 0; q < 4; ++q) {
        const P2 p = ends[q / 2];
        const double y = (q % 2 == 0) ? base : roof;
        s.positions.push_back(vec3(static_cast<float>(p.x), static_cast<float>(y), static_cast<float>(p.z)));
        s.normals.push_back(vec3(static_cast<float>(nrm.x), 0.f, static_cast<float>(nrm.z)));
        s.uv.push_back(vec2(q / 2 == 0 ? 0.f : static_cast<float>(ub), static_cast<float>(y - floor)));
        s.uv2.push_back(vec2(static_cast<float>(seed), static_cast<float>(1.0 + std::max(0.0, roof - floor))));
      }
      s.indices.insert(s.indices.end(), {k, k + 1, k + 2, k + 2, k + 1, k + 3});
    }
  }
  return s;
}

SurfaceArrays strip_surface(std::span<const float> rows, int lanes) {
  SurfaceArrays s;
  const size_t stride = static_cast<size_t>(lanes) + 6;
  const size_t count = rows.size() / stride;
  const std::span<const double> u = lane_offsets(lanes == 7 ? 3 : 0);
  for (size_t r = 0; r < count; ++r) {
    const float* row = rows.data() + r * stride;
    const int kind = static_cast<int>(row[5]);
    const std::span<const double> uk = lanes == 7 ? lane_offsets(kind) : u;
    for (int j = 0; j < lanes; ++j) {
      const double uj = uk[static_cast<size_t>(j)];
      s.positions.push_back(vec3(static_cast<float>(row[0] + row[2] * uj), row[6 + j], static_cast<float>(row[1] + row[3] * uj)));
      s.normals.push_back(vec3(0, 1, 0));
      s.uv.push_back(vec2(static_cast<float>(uj), row[4]));
      s.uv2.push_back(vec2(row[5], 0.f));
    }
  }
  const uint32_t N = static_cast<uint32_t>(lanes);
  for (size_t m = 0; m + 1 < count; m += 2) {
    for (uint32_t i = 0; i + 1 < N; ++i) {
      const uint32_t k = static_cast<uint32_t>(m) * N + i;
      s.indices.insert(s.indices.end(), {k, k + N, k + 1, k + N, k + N + 1, k + 1});
    }
  }
  return s;
}

SurfaceArrays box_surface(P2 c, double y0, double y1, double hx, double hz, double yaw) {
  // A box as a house row with a square outline, so it shades like the walls around it.
  const P2 ax = {std::cos(yaw), -std::sin(yaw)}, az = {std::sin(yaw), std::cos(yaw)};
  std::vector<P2> o = {c - ax * hx - az * hz, c + ax * hx - az * hz, c + ax * hx + az * hz, c - ax * hx + az * hz};
  std::vector<float> rows;
  append_house_row(rows, o, y0, y1, 0.0);
  return house_surface(rows);
}

void append_surface(SurfaceArrays& to, const SurfaceArrays& from) {
  const uint32_t base = static_cast<uint32_t>(to.positions.size());
  to.positions.insert(to.positions.end(), from.positions.begin(), from.positions.end());
  to.normals.insert(to.normals.end(), from.normals.begin(), from.normals.end());
  to.uv.insert(to.uv.end(), from.uv.begin(), from.uv.end());
  to.uv2.insert(to.uv2.end(), from.uv2.begin(), from.uv2.end());
  to.colors.insert(to.colors.end(), from.colors.begin(), from.colors.end());
  for (uint32_t i : from.indices) to.indices.push_back(base + i);
}

engine::MeshRef mesh_of(SurfaceArrays s, const std::string& name) {
  auto m = std::make_shared<engine::Mesh>();
  m->name = name;
  if (!s.empty()) {
    engine::Surface surf;
    surf.arrays = std::move(s);
    m->surfaces.push_back(std::move(surf));
  }
  return m;
}

std::shared_ptr<engine::TriangleShape> shape_of(const SurfaceArrays& s) {
  auto t = std::make_shared<engine::TriangleShape>();
  t->backface_collision = true;
  if (s.indices.empty()) {
    t->faces = s.positions;
  } else {
    t->faces.reserve(s.indices.size());
    for (uint32_t i : s.indices) t->faces.push_back(s.positions[i]);
  }
  return t;
}

}  // namespace bake
