#include "tools/bake/meshing.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

namespace {

// The stretch [from, to] of a street segment that lies in another street's band. A bound set by the
// band's edge carries that street's direction, so the cut row can be laid along the edge.
struct Cut {
  double from = 0.0, to = 0.0;
  bool edge_from = false, edge_to = false;
  P2 dir_from, dir_to;
};

// Where the line a + dir t (0 <= t <= len) lies inside segment (a2, b2)'s band: |lateral| < band
// and 0 < along < its length. Empty (from >= to) when it does not.
Cut cut_by(P2 a, P2 dir, double len, P2 a2, P2 b2, double band) {
  Cut c;
  const double len2 = length(b2 - a2);
  if (len2 < 0.01) return c;
  const P2 d2 = normalized(b2 - a2), n2 = right_of(d2);
  double lo = 0.0, hi = len;
  bool edge_lo = false, edge_hi = false;
  // Clips [lo, hi] to the t where v0 + dv t lies in (vmin, vmax).
  auto clip = [&](double v0, double dv, double vmin, double vmax, bool edge) {
    if (std::fabs(dv) < 1e-9) {
      if (v0 <= vmin || v0 >= vmax) hi = lo - 1.0;
      return;
    }
    double t0 = (vmin - v0) / dv, t1 = (vmax - v0) / dv;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > lo) lo = t0, edge_lo = edge;
    if (t1 < hi) hi = t1, edge_hi = edge;
  };
  clip(dot(a - a2, n2), dot(dir, n2), -band, band, true);
  clip(dot(a - a2, d2), dot(dir, d2), 0.0, len2, false);
  if (hi - lo < 1e-6) return c;
  c.from = lo, c.to = hi;
  c.edge_from = edge_lo, c.edge_to = edge_hi;
  c.dir_from = c.dir_to = d2;
  return c;
}

// Whether the segment (a, b) ends inside the band of segment (c, d).
bool ends_in(P2 a, P2 b, P2 c, P2 d, double band) {
  const double len = length(d - c);
  if (len < 0.01) return false;
  const P2 dir = normalized(d - c);
  for (P2 p : {a, b}) {
    const double along = dot(p - c, dir), lateral = dot(p - c, right_of(dir));
    if (std::fabs(lateral) < band && along > 0.0 && along < len) return true;
  }
  return false;
}

// True when segment (a, b) of street i gives way to segment (c, d) of street j: i ends in j's band
// while j runs on (the stem of a T gives way, however wide); else j is wider; else j comes first.
bool yields(const CityPlan& plan, size_t i, P2 a, P2 b, size_t j, P2 c, P2 d) {
  const int ki = plan.streets[i].kind, kj = plan.streets[j].kind;
  const bool i_stem = ends_in(a, b, c, d, band_width(kj)), j_stem = ends_in(c, d, a, b, band_width(ki));
  if (i_stem != j_stem) return i_stem;
  if (ki != kj) return kj > ki;
  return j < i;
}

// The side vector of a row: across the street, or, where the row lies on another band's edge
// running at `edge_dir`, along that edge, so the strip ends flush with the band.
P2 row_side(P2 dir, double hw, bool on_edge, P2 edge_dir) {
  const P2 across = right_of(dir);
  if (!on_edge) return across * hw;
  const double d = dot(edge_dir, across);
  if (std::fabs(d) < 0.3) return across * hw;  // a glancing meeting: keep the square end
  return edge_dir * (hw / d);
}

// Lifts the rows of one run of pieces where the ground grid comes closer than STRIP_CLEARANCE
// under a piece: each row height rises by the worst shortfall of the pieces it belongs to, so every
// point of a piece (an average of its rows) rises at least by that piece's shortfall.
void clear_ground(const CityPlan& plan, std::vector<StripRow>& rows, std::span<const double> u) {
  const size_t lanes = u.size();
  std::vector<double> lift(rows.size() * lanes, 0.0);
  auto at = [&](size_t r, size_t j) { return rows[r].centre + rows[r].side * u[j]; };
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    for (size_t j = 0; j + 1 < lanes; ++j) {
      // The game's two triangles of this quad: (r j, r+1 j, r j+1) and (r+1 j, r+1 j+1, r j+1).
      const size_t tris[2][3][2] = {{{r, j}, {r + 1, j}, {r, j + 1}}, {{r + 1, j}, {r + 1, j + 1}, {r, j + 1}}};
      double shortfall = 0.0;
      for (const auto& t : tris) {
        const P2 p0 = at(t[0][0], t[0][1]), p1 = at(t[1][0], t[1][1]), p2 = at(t[2][0], t[2][1]);
        const double y0 = rows[t[0][0]].y[t[0][1]], y1 = rows[t[1][0]].y[t[1][1]], y2 = rows[t[2][0]].y[t[2][1]];
        constexpr int STEPS = 10;  // about half a metre on a 5 m piece
        for (int i = 0; i <= STEPS; ++i) {
          for (int k = 0; i + k <= STEPS; ++k) {
            const double b1 = static_cast<double>(i) / STEPS, b2 = static_cast<double>(k) / STEPS;
            const P2 p = p0 + (p1 - p0) * b1 + (p2 - p0) * b2;
            const double surface = y0 + (y1 - y0) * b1 + (y2 - y0) * b2;
            shortfall = std::max(shortfall, plan.ground(p.x, p.z) + STRIP_CLEARANCE - surface);
          }
        }
      }
      for (size_t rr : {r, r + 1})
        for (size_t jj : {j, j + 1}) lift[rr * lanes + jj] = std::max(lift[rr * lanes + jj], shortfall);
    }
  }
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t j = 0; j < lanes; ++j) rows[r].y[j] += lift[r * lanes + j];
}

// Where street s starts (or, with `at_end`, ends) on an end of another street at an angle, the
// side vector of the row there: along the corner's bisector, as at a bend, so the two strips meet
// on the diagonal instead of one lying over the other's corner.
struct Corner {
  P2 side;
  size_t partner = 0;  // the street met there, which does not cut this end
};
std::optional<Corner> corner(const CityPlan& plan, size_t s, bool at_end) {
  const Street& st = plan.streets[s];
  const size_t n = st.pts.size();
  if (n < 2) return std::nullopt;
  const P2 p = at_end ? st.pts[n - 1] : st.pts[0];
  const P2 own = at_end ? normalized(st.pts[n - 1] - st.pts[n - 2]) : normalized(st.pts[1] - st.pts[0]);
  for (size_t o = 0; o < plan.streets.size(); ++o) {
    const Street& other = plan.streets[o];
    const size_t m = other.pts.size();
    if (o == s || other.bridge >= 0 || m < 2) continue;
    // The other street's direction leaving p.
    P2 away;
    if (length(other.pts[0] - p) < 0.01) {
      away = normalized(other.pts[1] - other.pts[0]);
    } else if (length(other.pts[m - 1] - p) < 0.01) {
      away = normalized(other.pts[m - 2] - other.pts[m - 1]);
    } else {
      continue;
    }
    // As one line through p: in along `before`, out along `after`.
    const P2 before = at_end ? own : away * -1.0, after = at_end ? away : own;
    const P2 m2 = right_of(before) + right_of(after);
    if (length(m2) < 0.6) return std::nullopt;  // a hairpin: the band cut decides
    const P2 bisector = normalized(m2);
    return Corner{bisector * (half_width(st.kind) / dot(bisector, right_of(own))), o};
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::vector<StripPiece>> lay_strips(const CityPlan& plan) {
  std::vector<std::vector<StripPiece>> out(plan.streets.size());
  for (size_t s = 0; s < plan.streets.size(); ++s) {
    const Street& st = plan.streets[s];
    if (st.bridge >= 0) continue;
    const std::span<const double> u = lane_offsets(st.kind);
    const double hw = half_width(st.kind);
    double along = 0.0;
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const P2 a = st.pts[k], b = st.pts[k + 1];
      const double len = length(b - a);
      if (len < 0.01) continue;
      const P2 dir = normalized(b - a);
      // Corners with streets met end to end are mitred, not cut.
      const std::optional<Corner> start_corner = k == 0 ? corner(plan, s, false) : std::nullopt;
      const std::optional<Corner> end_corner = k + 2 == st.pts.size() ? corner(plan, s, true) : std::nullopt;
      // Stretches inside the bands of higher-ranked streets, merged.
      std::vector<Cut> cuts;
      for (size_t o = 0; o < plan.streets.size(); ++o) {
        const Street& other = plan.streets[o];
        if (o == s || other.bridge >= 0) continue;
        if ((start_corner && start_corner->partner == o) || (end_corner && end_corner->partner == o)) continue;
        for (size_t m = 0; m + 1 < other.pts.size(); ++m) {
          if (!yields(plan, s, a, b, o, other.pts[m], other.pts[m + 1])) continue;
          const Cut c = cut_by(a, dir, len, other.pts[m], other.pts[m + 1], band_width(other.kind));
          if (c.to > c.from) cuts.push_back(c);
        }
      }
      std::sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) { return x.from < y.from; });
      // The runs left between them, each with how its ends lie.
      struct Run {
        double from, to;
        bool edge_from, edge_to;
        P2 dir_from, dir_to;
      };
      std::vector<Run> runs;
      Run run{0.0, len, false, false, dir, dir};
      for (const Cut& c : cuts) {
        if (c.to <= run.from) continue;
        if (c.from > run.from) {
          run.to = c.from, run.edge_to = c.edge_from, run.dir_to = c.dir_from;
          runs.push_back(run);
        }
        if (c.to > run.from) run = Run{c.to, len, c.edge_to, false, c.dir_to, dir};
      }
      if (run.to > run.from) runs.push_back(run);
      // At a bend the two segments share one row along the bisector, so they neither overlap on
      // the inside of the bend nor part on the outside.
      auto mitre = [&](size_t joint) -> std::optional<P2> {
        if (joint == 0 || joint + 1 >= st.pts.size()) return std::nullopt;
        const P2 before = normalized(st.pts[joint] - st.pts[joint - 1]), after = normalized(st.pts[joint + 1] - st.pts[joint]);
        const P2 m = right_of(before) + right_of(after);
        if (length(m) < 0.6) return std::nullopt;  // a hairpin: keep the square ends
        const P2 bisector = normalized(m);
        return bisector * (hw / dot(bisector, right_of(dir)));
      };
      const std::optional<P2> start_mitre = start_corner ? std::optional<P2>(start_corner->side) : mitre(k);
      const std::optional<P2> end_mitre = end_corner ? std::optional<P2>(end_corner->side) : mitre(k + 1);
      for (const Run& r : runs) {
        if (r.to - r.from < 0.5) continue;  // a sliver between two bands
        // The end rows: square, along another band's edge, or mitred at a bend or corner.
        P2 first = row_side(dir, hw, r.edge_from, r.dir_from), last = row_side(dir, hw, r.edge_to, r.dir_to);
        if (r.from == 0.0 && start_mitre) first = *start_mitre;
        if (r.to == len && end_mitre) last = *end_mitre;
        // How far a slanted end row reaches along the street: the next row keeps clear of it.
        const double lane_most = u.empty() ? 0.0 : std::max(std::fabs(u.front()), std::fabs(u.back()));
        double reach_from = std::fabs(dot(first, dir)) * lane_most, reach_to = std::fabs(dot(last, dir)) * lane_most;
        if (reach_from + reach_to + 1.0 > r.to - r.from) {
          // Too short a run for slanted ends: square them.
          first = last = right_of(dir) * hw;
          reach_from = reach_to = 0.0;
        }
        // Rows at most 5 m apart, the first and last inner rows beyond what the end rows reach.
        std::vector<double> ts{r.from};
        const double inner_from = r.from + (reach_from > 0.0 ? reach_from + 0.5 : 0.0);
        const double inner_to = r.to - (reach_to > 0.0 ? reach_to + 0.5 : 0.0);
        if (inner_from > r.from) ts.push_back(inner_from);
        const int n = std::max(1, static_cast<int>(std::ceil((inner_to - inner_from) / 5.0)));
        for (int i = 1; i < n; ++i) ts.push_back(inner_from + (inner_to - inner_from) * i / n);
        if (inner_to < r.to) ts.push_back(inner_to);
        ts.push_back(r.to);
        std::vector<StripRow> rows(ts.size());
        for (size_t i = 0; i < ts.size(); ++i) {
          StripRow& row = rows[i];
          row.centre = a + dir * ts[i];
          row.side = i == 0 ? first : (i + 1 == ts.size() ? last : right_of(dir) * hw);
          row.along = along + ts[i];
          for (size_t j = 0; j < u.size(); ++j) {
            const P2 v = row.centre + row.side * u[j];
            row.y[j] = plan.road_y(v.x, v.z);
          }
        }
        clear_ground(plan, rows, u);
        for (size_t i = 0; i + 1 < rows.size(); ++i) out[s].push_back({rows[i], rows[i + 1]});
      }
      along += len;
    }
  }
  return out;
}

double strip_height(const CityPlan& plan, size_t street, P2 p) {
  if (street >= plan.strips.size()) return std::nan("");
  const std::span<const double> u = lane_offsets(plan.streets[street].kind);
  for (const StripPiece& piece : plan.strips[street]) {
    const StripRow* rows[2] = {&piece.a, &piece.b};
    auto at = [&](int r, size_t j) { return rows[r]->centre + rows[r]->side * u[j]; };
    for (size_t j = 0; j + 1 < u.size(); ++j) {
      const int tris[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 1}, {0, 1}}};
      for (const auto& t : tris) {
        const P2 p0 = at(t[0][0], j + static_cast<size_t>(t[0][1])), p1 = at(t[1][0], j + static_cast<size_t>(t[1][1])),
                 p2 = at(t[2][0], j + static_cast<size_t>(t[2][1]));
        const double det = (p1.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (p1.z - p0.z);
        if (std::fabs(det) < 1e-12) continue;
        const double b1 = ((p.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (p.z - p0.z)) / det;
        const double b2 = ((p1.x - p0.x) * (p.z - p0.z) - (p.x - p0.x) * (p1.z - p0.z)) / det;
        if (b1 < -1e-4 || b2 < -1e-4 || b1 + b2 > 1.0 + 1e-4) continue;  // float positions' rounding
        const double y0 = rows[t[0][0]]->y[j + static_cast<size_t>(t[0][1])];
        const double y1 = rows[t[1][0]]->y[j + static_cast<size_t>(t[1][1])];
        const double y2 = rows[t[2][0]]->y[j + static_cast<size_t>(t[2][1])];
        return y0 + (y1 - y0) * b1 + (y2 - y0) * b2;
      }
    }
  }
  return std::nan("");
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
