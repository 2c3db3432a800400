// The district resource, the core quarter packets with their layers, and the coast models.
#include "engine/core/rng.h"
#include "tools/bake/meshing.h"
#include "tools/bake/models.h"
#include "tools/bake/writers.h"

#include <cmath>
#include <cstdio>
#include <array>
#include <map>
#include <utility>

namespace bake {

using engine::Resource;
using engine::ResourceList;
using engine::SurfaceArrays;
using engine::vec2;
using engine::vec3;

std::string stamp_line(uint64_t seed) {
  // The baker prints this text both for --stamp and after a finished bake, so the two agree for
  // the same seed.
  return "bake " + std::to_string(BAKER_VERSION) + " seed " + std::to_string(seed);
}

namespace {

std::vector<vec3> to_vec3(const std::vector<P3>& pts) {
  std::vector<vec3> out;
  out.reserve(pts.size());
  for (const P3& p : pts) out.push_back(vec3(p.x, p.y, p.z));
  return out;
}

// Records of one cell, flattened; `xz` gives the float positions of x and z in a record.
std::vector<float> records_in(const std::vector<Pose>& all, int stride, int cell, int xi = 0, int zi = 2) {
  // Records keep their order from the plan, and a cell without any gives an empty list. The stride
  // must not exceed the floats a Pose holds, since that many are copied without a check.
  std::vector<float> out;
  for (const Pose& p : all) {
    if (cell_of(p.v[xi], p.v[zi]) != cell) continue;
    out.insert(out.end(), p.v, p.v + stride);
  }
  return out;
}

// The same choice by cell as for the records, but the points stay whole vectors and are not
// flattened to floats.
std::vector<vec3> points_in(const std::vector<P3>& all, int cell) {
  std::vector<vec3> out;
  for (const P3& p : all)
    if (cell_of(p.x, p.z) == cell) out.push_back(vec3(p.x, p.y, p.z));
  return out;
}

// Plaza paving of the stage and the chess gardens (slot 5), lane markings (slot 6).
SurfaceArrays paving(const CityPlan& plan) {
  SurfaceArrays s;
  auto patch = [&](P2 c, double r) {
    // Cells are at most 4 m wide: a radius of 16 gives 8 cells of 4 m and 81 vertices, a radius of
    // 7 gives ceil(3.5) = 4 cells of 3.5 m. The fine grid lets the paving follow the ground.
    const int n = static_cast<int>(std::ceil(2 * r / 4.0));
    // Taken before the vertices are added, so that the indices of each patch point at its own
    // vertices.
    const uint32_t base = static_cast<uint32_t>(s.positions.size());
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        const P2 p = c + P2{-r + 2 * r * i / n, -r + 2 * r * j / n};
        s.positions.push_back(vec3(static_cast<float>(p.x), static_cast<float>(plan.ground(p.x, p.z) + 0.04), static_cast<float>(p.z)));
        s.normals.push_back(vec3(0, 1, 0));
        s.uv.push_back(vec2(static_cast<float>(p.x), static_cast<float>(p.z)));
      }
    }
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        const uint32_t a = base + static_cast<uint32_t>(i + (n + 1) * j), w = static_cast<uint32_t>(n + 1);
        s.indices.insert(s.indices.end(), {a, a + w, a + 1, a + 1, a + w, a + w + 1});
      }
    }
  };
  patch({-165.0, -622.0}, 16.0);
  for (const P3& g : plan.gardens) patch({g.x, g.z}, 7.0);
  // Only the arrays the paving has: positions, normals and the ground-plane UV.
  const auto plain = [&s](SurfaceArrays box) {
    // The box comes by value, so this changes only the copy. UVs are made again from world x and
    // z, as on the patches, and uv2 and colours are dropped because the patches have none: each
    // array must stay as long as the positions or stay empty.
    box.uv.clear();
    for (const vec3& p : box.positions) box.uv.push_back(vec2(p.x, p.z));
    box.uv2.clear();
    box.colors.clear();
    append_surface(s, box);
  };
  // The chess tables the game's chess sets stand on (their pieces rest on a top 0.81 m up), each
  // with a bench on either side, inside the table's solid box.
  for (const P3& g : plan.gardens) {
    const P2 c{g.x, g.z};
    plain(box_surface(c, g.y + 0.76, g.y + 0.81, 0.65, 0.6, 0.0));
    plain(box_surface(c, g.y, g.y + 0.76, 0.12, 0.12, 0.0));
    for (double x : {-1.38, 1.38}) plain(box_surface(c + P2{x, 0.0}, g.y, g.y + 0.46, 0.2, 0.6, 0.0));
  }
  // The seats and legs of the street benches, in front of their solid backs (a seen, never touched
  // surface: the sitter's standing capsule must stay free at the seat point).
  for (size_t k = 0; k + 4 <= plan.benches.size(); k += 4) {
    // Benches lie in one flat list, four numbers each: x, y, z and yaw. The loop condition leaves
    // out an incomplete record at the end.
    const P2 seat{plan.benches[k], plan.benches[k + 2]};
    const double y = plan.benches[k + 1], yaw = plan.benches[k + 3];
    const P2 ahead = facing(yaw), across = left_of(ahead);
    // The seat's middle lies 0.16 m behind the seat point. With a half depth of 0.24 the board
    // reaches from 0.40 m behind that point to 0.08 m in front of it.
    const P2 middle = seat - ahead * 0.16;
    plain(box_surface(middle, y + 0.41, y + 0.47, 0.8, 0.24, yaw));
    for (double x : {-0.68, 0.68}) plain(box_surface(middle + across * x, y, y + 0.41, 0.05, 0.2, yaw));
  }
  return s;
}

// Dashes this far over the road surface under them, in steps of a metre so they follow it.
constexpr double MARK_LIFT = 0.03;

SurfaceArrays markings(const CityPlan& plan) {
  SurfaceArrays s;
  for (size_t si : {size_t{0}, size_t{4}}) {  // the main road and the course street
    const Street& st = plan.streets[si];
    // Only the two ends of the street are read, so the dashes lie on the straight line between
    // them.
    const P2 a = st.pts.front(), b = st.pts.back();
    const P2 dir = normalized(b - a), side = right_of(dir) * 0.08;
    // A dash is laid only if it ends before the street does: on 20 m they start at 0 and 9, while
    // 18 is dropped because 18 + 3 is past the end.
    const double len = length(b - a);
    // On the road's own dashes (3 m of every 9 from the street's start), narrower.
    for (double t = 0.0; t + 3.0 < len; t += 9.0) {
      const uint32_t k = static_cast<uint32_t>(s.positions.size());
      for (int step = 0; step <= 3; ++step) {
        const P2 c = a + dir * (t + step);
        for (P2 v : {c - side, c + side}) {
          // Each corner takes its own height, so a dash also follows the road's tilt. NaN means
          // that no strip height was found there, and road_y stands in.
          const double road = strip_height(plan, si, v);
          const double y = (std::isnan(road) ? plan.road_y(v.x, v.z) : road) + MARK_LIFT;
          s.positions.push_back(vec3(static_cast<float>(v.x), static_cast<float>(y), static_cast<float>(v.z)));
          s.normals.push_back(vec3(0, 1, 0));
          s.uv.push_back(vec2(0, 0));
        }
      }
      // Four pairs of vertices make three quads, starting at k, k + 2 and k + 4.
      for (uint32_t q = k; q < k + 6; q += 2) s.indices.insert(s.indices.end(), {q, q + 2, q + 1, q + 1, q + 2, q + 3});
    }
  }
  return s;
}

// One flat quad facing `outward`, with the arrays of the path strips (no colours, zero UVs).
void facing_quad(SurfaceArrays& s, std::array<vec3, 4> q, const vec3& outward) {
  // The normal comes from the first three corners, so the four must lie in one plane and be given
  // in order around the quad.
  vec3 n = glm::cross(q[1] - q[0], q[2] - q[0]);
  // Corners that coincide or lie in line have no normal, and normalizing a zero vector would give
  // NaN; such a quad is left out.
  if (glm::length(n) < 1e-9f) return;
  n = glm::normalize(n);
  if (glm::dot(n, outward) < 0.0f) {
    // Swapping the second and fourth corners turns the order around while the first stays put.
    // Winding and normal then agree, and callers may list the corners in either direction.
    std::swap(q[1], q[3]);
    n = -n;
  }
  const auto base = static_cast<uint32_t>(s.positions.size());
  for (const vec3& p : q) {
    s.positions.push_back(p);
    s.normals.push_back(n);
    s.uv.push_back(vec2(0.f));
    s.uv2.push_back(vec2(0.f));
  }
  s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

vec3 at(P2 p, double y) { return vec3(static_cast<float>(p.x), static_cast<float>(y), static_cast<float>(p.z)); }

// A terrace's paved platform (its top and its faces down below the ground) and the solid base
// under its flight, a little narrower than the steps so that their sides hide it where they reach.
SurfaceArrays terrace_surface(const CityPlan& plan, const TerraceSite& t) {
  SurfaceArrays s;
  const P2 u = t.uphill, along = left_of(u);
  const vec3 up(0.f, 1.f, 0.f), back(static_cast<float>(u.x), 0.f, static_cast<float>(u.z));
  const vec3 side(static_cast<float>(along.x), 0.f, static_cast<float>(along.z));
  // Index 0 is the side against `along`, index 1 the side with it; f is the front edge and b the
  // back edge, t.depth further uphill.
  const P2 f0 = t.front - along * (0.5 * t.width), f1 = t.front + along * (0.5 * t.width);
  const P2 b0 = f0 + u * t.depth, b1 = f1 + u * t.depth;
  facing_quad(s, {at(f0, t.top), at(f1, t.top), at(b1, t.top), at(b0, t.top)}, up);
  const std::array<std::array<P2, 2>, 4> edges{{{f0, f1}, {b0, b1}, {f0, b0}, {f1, b1}}};
  // Matched by index to the edges above: front, back, then the two sides. Reordering one list
  // without the other would turn faces inward.
  const std::array<vec3, 4> out{-back, back, -side, side};
  for (size_t e = 0; e < edges.size(); ++e) {
    const P2 a = edges[e][0], b = edges[e][1];
    facing_quad(s, {at(a, t.bottom), at(b, t.bottom), at(b, t.top), at(a, t.top)}, out[e]);
  }
  // The flight's base: from just under the ground at its foot to under its top step.
  const P2 foot = t.foot();
  // The slope starts 5 cm under the ground at the foot, so its lower edge does not show, and ends
  // 0.42 of t.rise below the platform top.
  const double low = plan.ground(foot.x, foot.z) - 0.05, high = t.top - 0.42 * t.rise;
  constexpr double HALF = 1.2;
  const P2 l0 = foot - along * HALF, r0 = foot + along * HALF, l1 = t.front - along * HALF, r1 = t.front + along * HALF;
  facing_quad(s, {at(l0, low), at(r0, low), at(r1, high), at(l1, high)}, up);
  // Both sides are upright four-cornered faces whose top edge follows the slope from low to high.
  // The upper end needs no face, as it lies in the plane of the platform's front.
  facing_quad(s, {at(l0, t.bottom), at(l1, t.bottom), at(l1, high), at(l0, low)}, -side);
  facing_quad(s, {at(r0, t.bottom), at(r1, t.bottom), at(r1, high), at(r0, low)}, side);
  facing_quad(s, {at(l0, t.bottom), at(r0, t.bottom), at(r0, low), at(l0, low)}, -back);
  return s;
}

}  // namespace

SurfaceArrays core_terrain(const CityPlan& plan) {
  SurfaceArrays s;
  const int n = CORE_N;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double x = CORE_X0 + CORE_STEP * i, z = CORE_Z0 + CORE_STEP * j;
      const double h = plan.core_sample(i, j);
      // The slope is measured between the neighbours on both sides, two steps apart, hence 2 *
      // CORE_STEP in the normal. On the border this asks core_sample for indices -1 and n, so it
      // must answer one sample outside the grid.
      const double dx = plan.core_sample(i + 1, j) - plan.core_sample(i - 1, j);
      const double dz = plan.core_sample(i, j + 1) - plan.core_sample(i, j - 1);
      const vec3 nrm = glm::normalize(vec3(static_cast<float>(-dx), static_cast<float>(2 * CORE_STEP), static_cast<float>(-dz)));
      s.positions.push_back(vec3(static_cast<float>(x), static_cast<float>(h), static_cast<float>(z)));
      s.normals.push_back(nrm);
      s.uv.push_back(vec2(static_cast<float>(x / 25.0), static_cast<float>(z / 25.0)));
    }
  }
  for (int j = 0; j + 1 < n; ++j) {
    for (int i = 0; i + 1 < n; ++i) {
      // Vertices were added row by row along x, so the next one in x is a + 1 and the next in z is
      // a + n. Both loops must keep this order.
      const uint32_t a = static_cast<uint32_t>(i + n * j), w = static_cast<uint32_t>(n);
      s.indices.insert(s.indices.end(), {a, a + 1, a + w, a + 1, a + w + 1, a + w});
    }
  }
  return s;
}

SurfaceArrays deck_surface(const CityPlan& plan, int bridge) {
  const Bridge& b = plan.bridges[static_cast<size_t>(bridge)];
  SurfaceArrays s;
  // Spans are at most 10 m long: a half length of 42 gives ceil(8.4) = 9 spans and ten rows of
  // three vertices.
  const int n = static_cast<int>(std::ceil(2 * b.half / 10.0));
  const P2 side = right_of(b.axis);
  const double lanes[3] = {-DECK_HALF_WIDTH, 0.0, DECK_HALF_WIDTH};
  for (int k = 0; k <= n; ++k) {
    const double t = -b.half + 2 * b.half * k / n;
    for (double u : lanes) {
      const P2 p = b.at(t) + side * u;
      s.positions.push_back(vec3(static_cast<float>(p.x), static_cast<float>(b.deck_y(t)), static_cast<float>(p.z)));
      s.normals.push_back(vec3(0, 1, 0));
      // Across the deck u runs from -1 to 1 with 0 on the middle line; v is the distance in metres
      // from the deck's start.
      s.uv.push_back(vec2(static_cast<float>(u / DECK_HALF_WIDTH), static_cast<float>(t + b.half)));
      s.uv2.push_back(vec2(3.f, 0.f));
    }
  }
  for (uint32_t k = 0; k < static_cast<uint32_t>(n); ++k) {
    for (uint32_t i = 0; i < 2; ++i) {
      const uint32_t a = 3 * k + i;
      s.indices.insert(s.indices.end(), {a, a + 3, a + 1, a + 3, a + 4, a + 1});
    }
  }
  (void)plan;
  return s;
}

std::vector<P3> street_segments(const CityPlan& plan, int cell) {
  std::vector<P3> out;
  for (const Street& st : plan.streets) {
    if (st.kind < 1) continue;
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const P2 a = st.pts[k], b = st.pts[k + 1];
      // Long legs are cut into pieces of 50 m or less: 120 m gives three of 40 m. The minimum of
      // one keeps a leg of zero length from dividing by zero.
      const int n = std::max(1, static_cast<int>(std::ceil(length(b - a) / 50.0)));
      for (int j = 0; j < n; ++j) {
        const P2 p = a + (b - a) * (static_cast<double>(j) / n), q = a + (b - a) * (static_cast<double>(j + 1) / n);
        const P2 m = (p + q) * 0.5;
        // The midpoint decides, so a piece that crosses a border belongs to one cell only and is
        // not written twice.
        const int c = cell_of(m.x, m.z);
        // A cell of zero or more selects that cell alone; a negative one selects all core cells.
        if (cell >= 0 ? c != cell : !is_core_cell(c)) continue;
        // Points come in pairs, start and end. Their y is not a height: the start carries the
        // street's kind, the end zero.
        out.push_back({static_cast<float>(p.x), static_cast<float>(st.kind), static_cast<float>(p.z)});
        out.push_back({static_cast<float>(q.x), 0.f, static_cast<float>(q.z)});
      }
    }
  }
  return out;
}

Resource district_resource(const CityPlan& plan) {
  Resource r;
  r.set("materials", material_atlas(plan.seed()));
  r.set("leaves", leaves_texture(plan.seed()));
  r.set("shop_atlas", shop_atlas(plan.seed()));
  ResourceList meshes;
  const SurfaceArrays terrain = core_terrain(plan);
  const SurfaceArrays deck0 = deck_surface(plan, 0), deck1 = deck_surface(plan, 1);
  const std::map<int, engine::MeshRef> car = car_meshes();
  const engine::MeshRef torso = torso_mesh();
  // The position in the list is the slot number, so each pass must push exactly one entry, and
  // unused slots get an empty value. Leaving one out would shift all later meshes.
  for (int slot = 0; slot <= 61; ++slot) {
    switch (slot) {
      case 0: meshes.push_back(mesh_of(terrain, "core_terrain")); break;
      case 1:
      case 2:
      case 3:
      case 9: meshes.push_back(engine::ResourceValue()); break;
      case 5: meshes.push_back(mesh_of(paving(plan), "district_paving")); break;
      case 6: meshes.push_back(mesh_of(markings(plan), "district_markings")); break;
      case 8: meshes.push_back(torso); break;
      case 22: meshes.push_back(twig_mesh()); break;
      case 34: meshes.push_back(mesh_of(deck0, "deck_0")); break;
      case 35: meshes.push_back(mesh_of(deck1, "deck_1")); break;
      // The remaining slots must all be in the car map, as at() throws for a missing key.
      default: meshes.push_back(car.at(slot)); break;
    }
  }
  r.set("meshes", meshes);
  // Built from the same arrays as slots 0, 34 and 35, so what is touched matches what is seen.
  r.set("colliders", ResourceList{shape_of(terrain), shape_of(deck0), shape_of(deck1)});
  r.set("hills", hills_texture(plan.seed()));
  r.set("rails", to_vec3(plan.rails));
  std::vector<vec3> junctions;
  // Two vectors per junction, the spot and then the axis.
  for (const Junction& j : plan.junctions) {
    junctions.push_back(vec3(j.spot.x, j.spot.y, j.spot.z));
    junctions.push_back(vec3(j.axis.x, j.axis.y, j.axis.z));
  }
  r.set("junctions", junctions);
  r.set("signals", plan.signals);
  r.set("gardens", to_vec3(plan.gardens));
  std::vector<vec3> drives;
  for (const Drive& d : plan.drives) {
    // A header opens each drive and gives its point count, so a drive of 4 points takes 5 entries
    // and a reader finds the next header by that count.
    drives.push_back(vec3(static_cast<float>(d.pts.size()), static_cast<float>(d.klass), static_cast<float>(d.bay)));
    for (const P3& p : d.pts) drives.push_back(vec3(p.x, p.y, p.z));
  }
  r.set("drives", drives);
  r.set("streetscape", streetscape_models());
  r.set("walkers", walker_patterns(torso));
  r.set("street_models", bake::street_models());
  r.set("shore_models", bake::shore_models());
  r.set("avenue", to_vec3(plan.avenue));
  r.set("lights", to_vec3(plan.lights));
  r.set("streets", to_vec3(street_segments(plan, -1)));
  r.set("benches", plan.benches);
  r.set("path", to_vec3(plan.path));
  return r;
}

namespace {

// Quarters fill rows of five cells: quarter 7 is column 24 in row 47. The number is not checked
// against a range.
int quarter_cell(int q) { return (22 + q % 5) + COLUMNS * (46 + q / 5); }

}  // namespace

Resource quarter_resource(const CityPlan& plan, int quarter) {
  const int cell = quarter_cell(quarter);
  Resource r;
  std::vector<float> shops, trim;
  // shops and shop_cell run in parallel, as do trim and trim_cell; entry i of one belongs to entry
  // i of the other.
  for (size_t i = 0; i < plan.shops.size(); ++i)
    if (plan.shop_cell[i] == cell) shops.insert(shops.end(), plan.shops[i].begin(), plan.shops[i].end());
  for (size_t i = 0; i < plan.trim.size(); ++i)
    if (plan.trim_cell[i] == cell) trim.insert(trim.end(), plan.trim[i].begin(), plan.trim[i].end());
  r.set("shops", shops);
  r.set("meshes", ResourceList{});
  r.set("trim", trim);
  r.set("entries", records_in(plan.entries, 5, cell));
  r.set("yards", records_in(plan.yards, 4, cell));
  r.set("pockets", records_in(plan.pockets, 5, cell));
  r.set("porches", records_in(plan.porches, 4, cell));
  // Rim records hold z in their second float, unlike the other lists here, so the positions are
  // given explicitly.
  r.set("rim", records_in(plan.rim, 4, cell, 0, 1));
  r.set("stones", records_in(plan.stones, 6, cell));
  r.set("scrub", records_in(plan.scrub, 6, cell));
  r.set("terraces", records_in(plan.terraces, 7, cell));
  r.set("forest", points_in(plan.forest, cell));
  return r;
}

Resource layer_resource(const CityPlan& plan, int quarter, int layer) {
  const int cell = quarter_cell(quarter);
  SurfaceArrays s;
  if (layer == 1) {
    std::vector<float> rows;
    for (const House& h : plan.houses)
      if (h.cell == cell) append_house_row(rows, h.outline, h.base, h.roof, h.floor);
    s = house_surface(rows);
    for (const CityPlan::Prop& p : plan.props) {
      if (cell_of(p.centre.x, p.centre.z) != cell) continue;
      append_surface(s, box_surface({p.centre.x, p.centre.z}, p.centre.y - p.hy, p.centre.y + p.hy, p.hx, p.hz, p.yaw));
    }
  } else {
    std::vector<float> rows;
    for (size_t st = 0; st < plan.streets.size(); ++st) {
      // Layer 2 keeps streets of kind 1 and up, and the other strip layer keeps those below. The
      // two tests must agree, so no street lands in both.
      if ((layer == 2) != (plan.streets[st].kind >= 1)) continue;
      append_strips(plan, st, rows, [&](P2 m) { return cell_of(m.x, m.z) == cell; });
    }
    s = strip_surface(rows, layer == 2 ? 7 : 4);
    if (layer == 3) {
      for (const TerraceSite& t : plan.terrace_sites) {
        // The front point alone decides the cell, so a terrace reaching over a border is still
        // written whole and once.
        if (cell_of(t.front.x, t.front.z) == cell) append_surface(s, terrace_surface(plan, t));
      }
    }
  }
  Resource r;
  r.set("sector_surface", s);
  return r;
}

}  // namespace bake
