/*
 * Turns bare tree points into posed instances of shared meshes. Planting groups the points by
 * cell, then grow_tree computes the poses of each tree and plant_cell writes them into three
 * parallel batches, while the tufts go into a batch of their own. Nothing random is drawn: sines
 * and cosines of a tree's position give all variation, so the same point grows the same tree
 * again. The mesh builders at the end make the bough and the tuft that a stock can carry, and
 * planting reads that stock without changing it. The parent node owns the batches, so the pointers
 * handed back do not.
 */
#include "core/grove.h"

#include "engine/scene/mesh_tools.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace city {

namespace {

using engine::mat3;
using engine::vec2;
using engine::vec3;
using engine::vec4;

constexpr vec3 UP(0.0f, 1.0f, 0.0f);
constexpr double TAU = 6.283185307179586;

// Splits 0xRRGGBB into channels from 0 to 1 with alpha 1, without any colour space conversion:
// 0x493029 gives 73, 48 and 41 over 255, about (0.29, 0.19, 0.16).
constexpr vec4 hex(uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 255u) / 255.0f, static_cast<float>((rgb >> 8) & 255u) / 255.0f,
          static_cast<float>(rgb & 255u) / 255.0f, 1.0f};
}

// Per species: bark, crown and twig colours.
struct species_colours {
  vec4 bark, crown, twig;
};
// The row order must match species_kind, because the colour getters index this table with the
// species number.
constexpr std::array<species_colours, 4> COLOURS{{
    {hex(0x493029), hex(0x095849), vec4(0.0f, 0.0f, 0.0f, 1.0f)},  // fir
    {vec4(1.0f), vec4(1.0f), vec4(0.0f, 1.0f, 0.0f, 1.0f)},         // birch
    {hex(0x493029), hex(0x609051), vec4(1.0f)},                      // columnar tree
    {hex(0x493029), hex(0x609051), vec4(1.0f)},                      // broadleaf tree
}};

// Turns about the up axis (a heading h faces (sin h, 0, cos h)) and about the x axis.
mat3 yaw(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return mat3(vec3(c, 0.0f, -s), vec3(0.0f, 1.0f, 0.0f), vec3(s, 0.0f, c));
}
// A positive angle leans the up axis towards +z, since the second column, the image of up, is (0,
// cos a, sin a).
mat3 pitch(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return mat3(vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, c, s), vec3(0.0f, -s, c));
}
mat3 scaling(const vec3& s) { return mat3(vec3(s.x, 0.0f, 0.0f), vec3(0.0f, s.y, 0.0f), vec3(0.0f, 0.0f, s.z)); }
vec3 turned(const vec3& v, float a) { return yaw(a) * v; }

// Rounds down, not towards zero, so x = -10 falls in cell -1 and x = 10 in cell 0. Truncation
// would merge both into one cell of double width.
int cell_of(float v) { return engine::floor_to_int(static_cast<double>(v) / grove::TREE_CELL); }

// ---- the bough mesh ----

struct limb {
  // r0 is the radius at a, r1 the radius at b. The ends must differ in height, because add_limb
  // divides by the climb from a to b.
  vec3 a, b;
  float r0, r1;
  int sides;
};

// Appends an open tapered tube: two vertices a side, the one at a before the one at b, and two
// triangles a side. The ends stay uncapped. Indices count from the vertices already present, so
// several limbs can share one surface.
void add_limb(engine::SurfaceArrays& s, const limb& l) {
  const auto first = static_cast<uint32_t>(s.positions.size());
  const vec3 along = l.b - l.a;
  for (int m = 0; m < l.sides; ++m) {
    const double angle = TAU * m / l.sides;
    const vec3 n(static_cast<float>(std::cos(angle)), 0.0f, static_cast<float>(std::sin(angle)));
    // The slope of the taper leans the ring's normals up or down; the rings stay horizontal.
    const vec3 normal = glm::normalize(n - UP * ((glm::dot(n, along) + l.r1 - l.r0) / along.y));
    s.positions.push_back(l.a + n * l.r0);
    s.positions.push_back(l.b + n * l.r1);
    s.normals.push_back(normal);
    s.normals.push_back(normal);
  }
  for (int m = 0; m < l.sides; ++m) {
    const uint32_t u = first + static_cast<uint32_t>(2 * m);
    // The modulo joins the last side to the first: with five sides, side 4 runs from vertex pair
    // 8, 9 back to pair 0, 1.
    const uint32_t v = first + static_cast<uint32_t>(2 * ((m + 1) % l.sides));
    s.indices.insert(s.indices.end(), {u, v, u + 1, v, v + 1, u + 1});
  }
}

// ---- the meadow tuft ----

// A triangle list with one first UV per vertex; `normal` is the current normal.
struct tuft_builder {
  // Held by reference, so the surface must outlive the builder. Vertices are only appended and no
  // indices are written.
  engine::SurfaceArrays& s;
  // Stays in force until it is set again, so a caller sets it before the vertices it is meant for.
  vec3 normal = UP;
  void vertex(const vec3& p, const vec2& uv) {
    s.positions.push_back(p);
    s.normals.push_back(normal);
    s.uv.push_back(uv);
  }
  void triangle(const vec3& a, const vec3& b, const vec3& c, const vec2& uv) {
    vertex(a, uv);
    vertex(b, uv);
    vertex(c, uv);
  }
};

// Appends a lumpy dome of 35 flat-shaded triangles, open below: three rings of seven points and a
// fan to the top. It is shaped at unit size, then stretched by e and moved to c. b turns the
// lumps, and tag goes into the first UV coordinate to mark the part.
void mound(tuft_builder& t, const vec3& c, const vec3& e, float b, float tag) {
  std::array<std::array<vec3, 7>, 3> ring{};
  for (int m = 0; m < 3; ++m) {
    for (int k = 0; k < 7; ++k) {
      const double bk = b + TAU * k / 7.0;
      // The wobble does not repeat after a full turn, yet no seam opens, because the faces below
      // return to point 0 by index instead of computing an eighth point.
      const double r = (1.0 + 0.118 * std::sin(12.7 * bk)) * (m == 2 ? 0.59 : 1.0);
      ring[static_cast<size_t>(m)][static_cast<size_t>(k)] =
          vec3(static_cast<float>(r * std::cos(bk)), static_cast<float>(-0.87 + 0.82 * m + 0.126 * std::cos(3.0 * bk)),
               static_cast<float>(r * std::sin(bk)));
    }
  }
  const auto face = [&](const vec3& p, const vec3& q, const vec3& r) {
    // The normal is the direction from the dome's middle to the face, taken before the stretch by
    // e. The second UV coordinate is height, from about 0 at the lowest possible point (y =
    // -0.996) to 1 at the top.
    t.normal = glm::normalize(p + q + r);
    for (const vec3& v : {p, q, r}) t.vertex(c + v * e, vec2(tag, 0.5f + 0.5f * v.y));
  };
  for (size_t k = 0; k < 7; ++k) {
    const size_t l = (k + 1) % 7;
    for (size_t m = 0; m < 2; ++m) {
      const vec3 &p1 = ring[m][k], &p2 = ring[m][l], &p3 = ring[m + 1][l], &p4 = ring[m + 1][k];
      face(p1, p2, p3);
      face(p1, p3, p4);
    }
    face(ring[2][k], ring[2][l], UP);
  }
}

}  // namespace

// The mask keeps the index within the four rows for any int: 4 reads row 0 and -1 reads row 3.
vec4 grove::bark_colour(int species) { return COLOURS[static_cast<size_t>(species & 3)].bark; }
vec4 grove::crown_colour(int species) { return COLOURS[static_cast<size_t>(species & 3)].crown; }
vec4 grove::twig_colour(int species) { return COLOURS[static_cast<size_t>(species & 3)].twig; }

int grove::species_at(float x, float z) {
  // Worked in double from the float position. At (10, 0) the sum is 8.1, floor 8, species 0; at
  // (-1, 0) it is -0.81, floor -1, which mod_pos turns into 3. A sum without a 64-bit floor falls
  // back to broadleaf.
  const double s0 = 0.81 * x + 2.93 * z;
  const std::optional<int64_t> whole = engine::floor_to_int64(s0);
  return whole ? static_cast<int>(engine::mod_pos(*whole, 4)) : broadleaf;
}

// Copy 0 carries the trunk, copies 1 to 3 branches that fork low and copies 4 to 6 branches that
// fork higher. The steps build on one another: the species case adjusts or replaces the general
// radius, crown and rise, and the wood pose then needs the finished crown centre. The point must
// be finite, which plant_cell checks.
grove::tree grove::grow_tree(const vec3& t) {
  tree out;
  const double s0 = 0.81 * t.x + 2.93 * t.z;
  // Ranges from 0.67 to 1.19.
  const double size = 0.93 + 0.26 * std::cos(53.0 * s0);
  const int species = species_at(t.x, t.z);
  out.species = species;
  out.size = static_cast<float>(size);
  for (int j = 0; j < COPIES; ++j) {
    // Each copy turns a further 2.39 radians, about 137 degrees, so successive branches spread
    // around the trunk without lining up.
    const double a = s0 + 2.39 * j;
    // 1 to 5.
    double radius = j == 0 ? 0.0 : (1.55 + 0.38 * std::sin(3.1 * a)) * size;
    vec3 limb_dir(static_cast<float>(std::sin(a)), 0.0f, static_cast<float>(std::cos(a)));
    if (j > 3) {
      radius *= 1.18;
      limb_dir = turned(limb_dir, static_cast<float>(0.28 * std::sin(2.31 * a)));
    }
    vec3 crown = vec3(3.21f, j == 0 ? 3.98f : 2.89f, 3.04f) * static_cast<float>(size);
    crown *= vec3(static_cast<float>(1.0 + 0.14 * std::sin(5.1 * a)), static_cast<float>(1.0 + 0.145 * std::cos(3.74 * a)),
                  static_cast<float>(1.0 + 0.19 * std::sin(7.0 * a)));
    double rise = j == 0 ? 2.63 : 1.01 + std::sin(7.0 * a);
    // 6. The species' own shape.
    switch (species) {
      case columnar:
        radius *= 0.51;
        crown *= vec3(0.73f, 1.41f, 0.7f);
        rise *= 1.54;
        break;
      case birch:
        radius *= 0.76;
        crown *= vec3(0.84f, 1.31f, 0.84f);
        rise += 1.08 + 0.51 * std::sin(1.72 * a);
        break;
      // Replaces the general values, also for copy 0, to stack flat tiers close to the trunk. From
      // copy 0 to copy 6 the rise goes from -0.95 to 4.57 and the width factor from 4.94 down to
      // 1.58, which gives the pointed outline.
      case fir: {
        radius = (0.18 + 0.119 * std::cos(7.0 * a)) * size;
        rise = -0.95 + 0.92 * j;
        const double across = (4.94 - 0.56 * j) * size;
        crown = vec3(static_cast<float>(across), static_cast<float>((1.78 + 0.2 * std::sin(a)) * size),
                     static_cast<float>(across)) *
                static_cast<float>(1.0 + 0.12 * std::sin(7.0 * a));
        break;
      }
      default: break;
    }
    // 7 to 9. The crown pose.
    const vec3 centre = t + limb_dir * static_cast<float>(radius) + vec3(0.0f, static_cast<float>(rise * size), 0.0f);
    const double tilt = species == fir     ? 0.076 * std::cos(a)
                        : species == birch ? 0.235 * std::sin(1.83 * a)
                                           : -0.18 * std::sin(1.83 * a);
    const mat3 turn = yaw(static_cast<float>(a));
    copy& c = out.copies[static_cast<size_t>(j)];
    // Read from the right: stretch, then tilt, then turn. Stretching last would shear the tilted
    // crown.
    c.crown = {turn * pitch(static_cast<float>(tilt)) * scaling(crown), centre};
    // 10, 11. The wood pose: the trunk for copy 0, else a branch from its fork to the crown.
    if (j == 0) {
      const float girth = species == birch ? 0.23f : 0.29f;
      // The bough's trunk spans -1 to 1 in height, so a scale of 3.05 centred 1.45 below the point
      // reaches from 4.5 below it to 1.6 above. The tree's size is not applied here.
      c.wood = {turn * scaling(vec3(girth, 3.05f, girth)), t - vec3(0.0f, 1.45f, 0.0f)};
      continue;
    }
    vec3 fork = t - vec3(0.0f, j <= 3 ? 1.73f : 0.65f, 0.0f);
    vec3 delta = centre - fork;
    if (species == fir) {
      // The cap at 1.5 keeps the fork under the trunk's top at 1.6. At size 1, copy 3 forks at
      // 0.93, while copy 4 would fork at 1.85 and is held at 1.5.
      fork = t + vec3(0.0f, static_cast<float>(std::min(1.5, (rise - 0.88) * size)), 0.0f);
      delta = (limb_dir * static_cast<float>(1.93 - 0.21 * j) - vec3(0.0f, 0.18f, 0.0f)) * static_cast<float>(size);
    }
    const float girth = j <= 3 ? static_cast<float>(0.131 + 0.031 * size) : 0.101f;
    const float length = glm::length(delta);
    // A branch of no length has no direction; UP stands in to avoid dividing by zero.
    const vec3 towards = length > 1e-6f ? delta / length : UP;
    const mat3 arc = glm::mat3_cast(engine::shortest_arc(UP, towards));
    // The turn comes before the arc, so it spins the bough about its own axis. Along the branch
    // the mesh covers 0.46 ± 0.51 of the length, from -0.05 to 0.97: the foot starts slightly
    // behind the fork, and the end stops just short of the crown's centre.
    c.wood = {arc * turn * scaling(vec3(girth, 0.51f * length, girth)), fork + 0.46f * delta};
  }
  return out;
}

std::vector<std::vector<vec3>> grove::plant_cells(std::span<const vec3> points) {
  std::vector<std::vector<vec3>> cells;
  std::map<std::pair<int, int>, size_t> index;
  for (const vec3& p : points) {
    if (!engine::finite(p)) continue;
    // Offers the next free slot as the cell's number and keeps it only if the cell is new. Points
    // at x = 10, 90 and 20 in one row give the cells {10, 20} and {90}.
    const auto [found, added] = index.try_emplace({cell_of(p.x), cell_of(p.z)}, cells.size());
    if (added) cells.emplace_back();
    cells[found->second].push_back(p);
  }
  return cells;
}

engine::MultiMeshInstance* grove::tree_batch(const stock& kit, engine::Node* parent, engine::MeshRef mesh, size_t count,
                                             float limit, engine::MaterialRef material) {
  if (parent == nullptr) return nullptr;
  auto batch = std::make_unique<engine::MultiMeshInstance>();
  batch->set_mesh(std::move(mesh));
  batch->setup(count, true, false);
  batch->visibility_range_end = limit;
  batch->cull_instances = true;
  batch->cull_group = COPIES;
  // The null tests matter: trunks come without a material, and with an unset canopy in the stock
  // they would otherwise match it and join the crown group. The comparison must also come before
  // the material is moved away below.
  if (material && material == kit.canopy) {
    batch->add_to_group(CANOPY_GROUP);
    if (kit.map_shown) batch->visibility_range_end = 0.0f;
  } else if (material && material == kit.twigs) {
    batch->layers = TWIG_LAYERS;
    batch->cast_shadow = engine::ShadowCasting::off;
  }
  batch->material_override = std::move(material);
  return static_cast<engine::MultiMeshInstance*>(parent->add_child(std::move(batch)));
}

void grove::plant_cell(const stock& kit, std::span<const vec3> points, engine::Node* parent) {
  if (parent == nullptr) return;
  const auto finite_count = static_cast<size_t>(std::count_if(points.begin(), points.end(), [](const vec3& p) {
    return engine::finite(p);
  }));
  if (finite_count == 0) return;
  // The limit on instances may cut the last trees; the loop below then drops them whole.
  const size_t count = std::min(COPIES * finite_count, engine::MultiMeshInstance::MAX_INSTANCES);
  engine::MultiMeshInstance* trunks = tree_batch(kit, parent, kit.timber, count, WOOD_RANGE);
  engine::MultiMeshInstance* crowns = tree_batch(kit, parent, kit.foliage, count, WOOD_RANGE, kit.canopy);
  engine::MultiMeshInstance* twigs = tree_batch(kit, parent, kit.clusters, count, TWIG_RANGE, kit.twigs);
  // Counts finite points only, so a skipped point leaves no gap in the batches.
  size_t i = 0;
  for (const vec3& t : points) {
    if (!engine::finite(t)) continue;
    if (COPIES * (i + 1) > count) break;
    const tree grown = grow_tree(t);
    for (size_t j = 0; j < COPIES; ++j) {
      // Slot k means the same copy in all three batches, and a tree fills seven slots in a row, as
      // the culling by groups of COPIES requires. Copy 3 of the third tree is slot 17.
      const size_t k = COPIES * i + j;
      const copy& c = grown.copies[j];
      trunks->set_instance_transform(k, c.wood);
      trunks->set_instance_color(k, bark_colour(grown.species));
      crowns->set_instance_transform(k, c.crown);
      crowns->set_instance_color(k, crown_colour(grown.species));
      twigs->set_instance_transform(k, c.crown);
      twigs->set_instance_color(k, twig_colour(grown.species));
    }
    ++i;
  }
}

namespace {

// A tuft stands TUFT_DROP below its tree point; planted ones are narrow strips turned by `angle`.
engine::Transform3D tuft_pose(const vec3& p, bool planted, float angle) {
  const vec3 base = p - vec3(0.0f, grove::TUFT_DROP, 0.0f);
  if (planted) return {yaw(angle) * scaling(vec3(1.0f, 1.41f, 0.27f)), base};
  // Widens or narrows the tuft by 0.75 to 1.11 and leaves its height alone.
  const float s = 0.93f + 0.18f * std::cos(base.z);
  return {yaw(1.88f * base.x) * scaling(vec3(s, 1.0f, s)), base};
}

// The parent must not be null; both callers check it first.
engine::MultiMeshInstance* tuft_batch(const grove::stock& kit, const std::vector<engine::Transform3D>& poses,
                                      engine::Node* parent) {
  if (poses.empty()) return nullptr;
  auto batch = std::make_unique<engine::MultiMeshInstance>();
  batch->set_mesh(kit.tuft);
  batch->setup(poses.size(), false, false);
  for (size_t i = 0; i < poses.size(); ++i) batch->set_instance_transform(i, poses[i]);
  batch->material_override = kit.meadow;
  batch->visibility_range_end = grove::TUFT_RANGE;
  batch->cast_shadow = engine::ShadowCasting::off;
  batch->cull_instances = true;
  return static_cast<engine::MultiMeshInstance*>(parent->add_child(std::move(batch)));
}

}  // namespace

void grove::understory(const stock& kit, std::span<const vec3> points, engine::Node* parent, bool planted, float angle) {
  if (parent == nullptr) return;
  std::vector<engine::Transform3D> poses;
  poses.reserve(points.size());
  for (const vec3& p : points) {
    if (engine::finite(p)) poses.push_back(tuft_pose(p, planted, angle));
  }
  tuft_batch(kit, poses, parent);
}

void grove::planted_tufts(const stock& kit, std::span<const vec3> points, std::span<const float> angles,
                          engine::Node* parent) {
  if (parent == nullptr) return;
  std::vector<engine::Transform3D> poses;
  poses.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // Looked up by the point's own index, before bad points are dropped, so a skipped point does
    // not shift the angles of those after it.
    const float angle = i < angles.size() && std::isfinite(angles[i]) ? angles[i] : 0.0f;
    if (engine::finite(points[i])) poses.push_back(tuft_pose(points[i], true, angle));
  }
  tuft_batch(kit, poses, parent);
}

void grove::vegetation(const stock& kit, std::span<const vec3> points, engine::Node* parent, bool ground) {
  plant_cell(kit, points, parent);
  if (ground) understory(kit, points, parent);
}

void grove::plant(const stock& kit, std::span<const vec3> points, engine::Node* parent, bool ground) {
  for (const std::vector<vec3>& cell : plant_cells(points)) vegetation(kit, cell, parent, ground);
}

// ---- meshes ----

engine::MeshRef grove::build_bough() {
  const vec3 elbow(0.21f, -0.105f, -0.18f), top(-0.14f, 1.0f, 0.17f);
  // The first two limbs share the elbow and its radius of 0.41, so the trunk bends without a step.
  // The two side limbs start inside the trunk with smaller radii, which hides their open ends.
  const std::array<limb, 4> limbs{{
      {vec3(0.0f, -1.0f, 0.0f), elbow, 0.621f, 0.41f, 5},
      {elbow, top, 0.41f, 0.148f, 5},
      {elbow, vec3(3.76f, 0.655f, 2.1f), 0.266f, 0.072f, 3},
      {elbow + 0.31f * (top - elbow), vec3(-2.87f, 0.82f, -2.61f), 0.211f, 0.064f, 3},
  }};
  engine::SurfaceArrays s;
  for (const limb& l : limbs) add_limb(s, l);
  engine::MeshRef mesh = engine::make_mesh(std::move(s));
  mesh->name = "bough";
  return mesh;
}

engine::MeshRef grove::bough() {
  // Built on the first call and kept until the program ends. Every caller gets the same mesh, so a
  // change made through one reference shows in all plantings that use it.
  static const engine::MeshRef shared = build_bough();
  return shared;
}

// Sets six clumps around the centre: 1 and 4 are pairs of low mounds, the other four a taller
// mound with 27 fronds. The first UV coordinate marks the part: -1 low mound, -2 tall mound, -3
// frond.
void grove::grow(engine::SurfaceArrays& s) {
  tuft_builder t{s};
  for (int i = 0; i < 6; ++i) {
    const double az = 2.39996 * i;
    const vec3 q = vec3(static_cast<float>(std::cos(az)), 0.0f, static_cast<float>(std::sin(az))) *
                   static_cast<float>(0.85 + 0.22 * (i % 4));
    if (i % 3 == 1) {
      mound(t, q, vec3(0.34f, 0.24f, 0.31f), static_cast<float>(az), -1.0f);
      mound(t, q + vec3(0.31f, 0.0f, 0.07f), vec3(0.18f, 0.12f, 0.19f), static_cast<float>(az + 1.0), -1.0f);
      continue;
    }
    const double h = 0.81 + 0.22 * std::sin(5.0 * az);
    const vec3 c = q + vec3(0.0f, static_cast<float>(0.34 * h), 0.0f);
    mound(t, c, vec3(0.49f, static_cast<float>(0.52 * h), 0.48f), static_cast<float>(az), -2.0f);
    for (int k = 0; k < 27; ++k) {
      const double theta = az + 2.4 * k + 0.174 * std::sin(5.0 * k);
      const vec3 axis(static_cast<float>(std::cos(theta)), 0.0f, static_cast<float>(std::sin(theta)));
      const vec3 lateral = glm::cross(axis, UP);
      // The square root spreads the fronds evenly over the disc's area instead of crowding its
      // middle. It runs from 0.14 to 0.99.
      const double spread = std::sqrt((k + 0.5) / 27.0);
      const double reach = 0.59 + 0.113 * std::sin(5.13 * theta);
      // The tips sink outwards: the factor on h falls from about 0.44 for the first frond to -0.31
      // for the last.
      const vec3 tip = c + axis * static_cast<float>(spread * reach) +
                       vec3(0.0f, static_cast<float>(0.28 + h * (0.45 - 0.77 * spread * spread) + 0.11 * std::cos(3.1 * theta)),
                            0.0f);
      const vec3 root = c + 0.42f * (tip - c) - vec3(0.0f, 0.1f, 0.0f);
      t.normal = glm::normalize(axis * static_cast<float>(spread) + vec3(0.0f, static_cast<float>(1.2 - spread), 0.0f));
      // Two mirrored triangles make one frond, sharing the root and the normal set above.
      for (const float side_sign : {-1.0f, 1.0f}) {
        const vec3 side = 0.127f * side_sign * lateral;
        const vec3 top = tip + 0.72f * side;
        t.vertex(root, vec2(-3.0f, 0.15f));
        t.vertex(root + 0.68f * (top - root) + side, vec2(-3.0f, 0.68f));
        t.vertex(top + 0.119f * axis, vec2(-3.0f, 1.0f));
      }
    }
  }
  t.normal = UP;
}

engine::MeshRef grove::meadow_mesh() {
  engine::SurfaceArrays s;
  tuft_builder t{s};
  constexpr int BLADES = 117;
  for (int i = 0; i < BLADES; ++i) {
    // 1. A grass blade.
    const double az = 2.39996 * i;
    // Integer division gives three successive blades one direction at growing distances: blades 0,
    // 1 and 2 stand at about 0.15, 0.26 and 0.33 from the centre.
    const double g = 2.39996 * (i / 3);
    const vec3 q = vec3(static_cast<float>(std::cos(g)), 0.0f, static_cast<float>(std::sin(g))) *
                   static_cast<float>(std::sqrt((i + 0.5) / BLADES) * 2.26);
    const vec3 axis(static_cast<float>(std::sin(7.0 * az)), 0.0f, static_cast<float>(std::cos(7.0 * az)));
    const vec3 side(axis.z, 0.0f, -axis.x);
    const double height = 0.29 + 0.13 * std::sin(1.94 * i);
    const vec3 tip = q + vec3(0.0f, static_cast<float>(height), 0.0f) +
                     axis * static_cast<float>(0.076 + 0.067 * std::cos(2.35 * az));
    // The flower and stalk of this blade reuse this normal, so it has to be set before them.
    t.normal = glm::normalize(0.74f * UP + 0.67f * axis);
    t.triangle(q - 0.032f * side, tip, q + 0.032f * side, vec2(0.0f, 0.0f));
    // 2. A flower at the tip of every sixth blade.
    if (i % 6 == 0) {
      for (int k = 0; k < 4; ++k) {
        const vec3 p = turned(axis, 1.57f * static_cast<float>(k));
        const vec3 edge = glm::cross(p, UP) * 0.039f;
        // The second UV coordinate varies by flower: blades 0, 6, 12, 18 and 24 give 0, 0.2, 0.4,
        // 0.6 and 0.8, then the cycle repeats.
        t.triangle(tip + 0.073f * p + edge, tip - vec3(0.0f, 0.054f, 0.0f), tip + 0.073f * p - edge,
                   vec2(1.0f, static_cast<float>(i % 5) / 5.0f));
      }
    }
    // 3. A leafy stalk beside every fifth.
    if (i % 5 == 1) {
      for (int k = 0; k < 6; ++k) {
        const vec3 p = turned(axis, 1.047f * static_cast<float>(k));
        const vec3 edge = glm::cross(p, UP) * 0.087f;
        const vec3 stalk = q + vec3(0.0f, static_cast<float>(0.33 + 0.21 * std::sin(az * k)), 0.0f) + 0.32f * p;
        t.triangle(q, stalk + edge, stalk - edge, vec2(0.5f, 0.2f));
        t.triangle(stalk + edge, stalk + 0.17f * p + vec3(0.0f, 0.16f, 0.0f), stalk - edge, vec2(0.5f, 0.2f));
      }
    }
  }
  // 4, 5.
  grow(s);
  engine::MeshRef mesh = engine::make_mesh(engine::weld(s));
  if (mesh) mesh->name = "meadow_tuft";
  return mesh;
}

}  // namespace city
