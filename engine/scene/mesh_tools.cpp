/*
 * Checks, builds and reshapes triangle surfaces on the CPU. Most functions read one SurfaceArrays
 * and return a new one, while add_surface(), merge_surface() and generate_normals() change their
 * argument in place. The lighter mesh forms go through each_surface(), which applies one surface
 * function to every surface of a mesh; those functions hand back an unindexed or invalid surface
 * unchanged. JoinedForms keeps finished joined and shadow forms for reuse, and mesh_aabb() keeps
 * its result in the mesh itself until the key made by bounds_key() changes.
 */
#include "engine/scene/mesh_tools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace engine {

bool surface_is_valid(const SurfaceArrays& a) {
  const size_t n = a.positions.size();
  if (n == 0) return false;
  if ((!a.normals.empty() && a.normals.size() != n) || (!a.colors.empty() && a.colors.size() != n) ||
      (!a.uv.empty() && a.uv.size() != n) || (!a.uv2.empty() && a.uv2.size() != n)) {
    return false;
  }
  // Indices are 32 bits wide, so a larger vertex count could not be addressed.
  if (n > 0xFFFFFFFFull) return false;
  // Without indices each three vertices in a row are one triangle, so 7 vertices are refused and 6
  // or 9 pass.
  if (a.indices.empty()) return n % 3 == 0;
  if (a.indices.size() % 3 != 0) return false;
  for (uint32_t i : a.indices) {
    if (i >= n) return false;
  }
  return true;
}

// Returns null when add_surface() refuses the arrays, so callers must check the result before
// using it.
MeshRef make_mesh(SurfaceArrays arrays, std::shared_ptr<Material> material) {
  auto mesh = std::make_shared<Mesh>();
  if (!add_surface(*mesh, std::move(arrays), std::move(material))) return nullptr;
  return mesh;
}

// A refused surface leaves the mesh as it was; the arrays were passed by value and are gone either
// way unless the caller kept a copy.
bool add_surface(Mesh& mesh, SurfaceArrays arrays, std::shared_ptr<Material> material) {
  if (!surface_is_valid(arrays)) return false;
  mesh.surfaces.push_back(Surface{std::move(arrays), std::move(material)});
  return true;
}

// This and the two getters below return copies, and an empty list for a surface number out of
// range.
std::vector<vec3> surface_positions(const Mesh& mesh, size_t s) {
  return s < mesh.surfaces.size() ? mesh.surfaces[s].arrays.positions : std::vector<vec3>{};
}
std::vector<vec3> surface_normals(const Mesh& mesh, size_t s) {
  return s < mesh.surfaces.size() ? mesh.surfaces[s].arrays.normals : std::vector<vec3>{};
}
std::vector<uint32_t> surface_indices(const Mesh& mesh, size_t s) {
  return s < mesh.surfaces.size() ? mesh.surfaces[s].arrays.indices : std::vector<uint32_t>{};
}

namespace {
// Keeps an attribute either absent or exactly one entry per vertex when two surfaces join. If dst
// has 3 vertices without colours and src brings 3 with them, dst first gets 3 fill values and then
// the 3 real ones. `dst_had` must therefore be the vertex count from before the merge.
template <class T>
void append_attr(std::vector<T>& dst, size_t dst_had, const std::vector<T>& src, size_t src_n, const T& fill) {
  if (dst.empty() && src.empty()) return;  // neither side has it
  if (dst.empty()) dst.assign(dst_had, fill);
  if (!src.empty()) {
    dst.insert(dst.end(), src.begin(), src.end());
  } else {
    dst.insert(dst.end(), src_n, fill);
  }
}
}  // namespace

void merge_surface(SurfaceArrays& dst, const SurfaceArrays& src, const Transform3D& t) {
  if (src.positions.empty()) return;
  const size_t base = dst.positions.size();
  const size_t n = src.positions.size();
  // An empty dst is left alone here and simply takes on the form of src. Otherwise a plain dst of
  // 3 vertices gets the indices 0, 1, 2, because once any index exists the unindexed vertices
  // would no longer be drawn as triangles.
  if (dst.indices.empty() != src.indices.empty() && base > 0) {
    // Mixed forms: give the plain list its implicit indices.
    if (dst.indices.empty()) {
      dst.indices.resize(base);
      for (size_t i = 0; i < base; ++i) dst.indices[i] = static_cast<uint32_t>(i);
    }
  }
  dst.positions.reserve(base + n);
  for (const vec3& p : src.positions) dst.positions.push_back(t * p);

  std::vector<vec3> normals;
  if (!src.normals.empty()) {
    // The inverse transpose keeps normals perpendicular to their faces under uneven scaling. With
    // a scale of (2, 1, 1) the normal direction (1, 1, 0) becomes (0.5, 1, 0), while the basis
    // itself would tilt it the wrong way to (2, 1, 0).
    mat3 nm = glm::transpose(glm::inverse(t.basis));
    if (!std::isfinite(nm[0][0])) nm = t.basis;
    normals.reserve(n);
    for (const vec3& v : src.normals) {
      const vec3 w = nm * v;
      const float l = glm::length(w);
      // A normal whose length is zero or not a number fails this test and becomes straight up.
      normals.push_back(l > 1e-12f ? w / l : vec3(0.0f, 1.0f, 0.0f));
    }
  }
  append_attr(dst.normals, base, normals, n, vec3(0.0f, 1.0f, 0.0f));
  append_attr(dst.colors, base, src.colors, n, vec4(1.0f));
  append_attr(dst.uv, base, src.uv, n, vec2(0.0f));
  append_attr(dst.uv2, base, src.uv2, n, vec2(0.0f));

  if (!src.indices.empty()) {
    dst.indices.reserve(dst.indices.size() + src.indices.size());
    // Indices of src count from its own first vertex, so each is moved past the vertices dst
    // already had.
    for (uint32_t i : src.indices) dst.indices.push_back(static_cast<uint32_t>(base + i));
  } else if (!dst.indices.empty()) {
    for (size_t i = 0; i < n; ++i) dst.indices.push_back(static_cast<uint32_t>(base + i));
  }
  // A mirroring transform flips the winding; flip it back so the faces stay front-facing.
  if (glm::determinant(t.basis) < 0.0f) {
    if (!dst.indices.empty()) {
      // Only the indices just added are flipped; a plain src added one per vertex. Triangles that
      // were in dst before keep their order.
      const size_t first = dst.indices.size() - (src.indices.empty() ? n : src.indices.size());
      for (size_t i = first; i + 2 < dst.indices.size(); i += 3) std::swap(dst.indices[i + 1], dst.indices[i + 2]);
    } else {
      // With no indices to exchange, whole vertices trade places, and every attribute present has
      // to move along with its position.
      auto swap_vertices = [&](size_t a, size_t b) {
        std::swap(dst.positions[a], dst.positions[b]);
        if (!dst.normals.empty()) std::swap(dst.normals[a], dst.normals[b]);
        if (!dst.colors.empty()) std::swap(dst.colors[a], dst.colors[b]);
        if (!dst.uv.empty()) std::swap(dst.uv[a], dst.uv[b]);
        if (!dst.uv2.empty()) std::swap(dst.uv2[a], dst.uv2[b]);
      };
      for (size_t i = base; i + 2 < dst.positions.size(); i += 3) swap_vertices(i + 1, i + 2);
    }
  }
}

// Writes one vertex per index, so a quad of 4 vertices and 6 indices becomes a plain list of 6
// vertices. A surface that has no indices is returned as a copy.
SurfaceArrays deindexed(const SurfaceArrays& src) {
  if (src.indices.empty()) return src;
  SurfaceArrays out;
  const size_t n = src.positions.size();
  auto pick = [&](auto& dst, const auto& arr) {
    if (arr.empty()) return;
    dst.reserve(src.indices.size());
    // An index out of range takes vertex 0 instead of being skipped, since a missing corner would
    // shift all later triangles.
    for (uint32_t i : src.indices) dst.push_back(i < n ? arr[i] : arr[0]);
  };
  pick(out.positions, src.positions);
  pick(out.normals, src.normals);
  pick(out.colors, src.colors);
  pick(out.uv, src.uv);
  pick(out.uv2, src.uv2);
  return out;
}

SurfaceArrays weld(const SurfaceArrays& src_in, float epsilon) {
  // Unpacking first means that each triangle corner is judged anew and vertices no triangle uses
  // disappear. The result has one index per corner in the original order, so triangles keep their
  // sequence.
  const SurfaceArrays src = deindexed(src_in);
  SurfaceArrays out;
  const size_t n = src.positions.size();
  if (n == 0) return out;
  const float eps = finite(epsilon) && epsilon > 0.0f ? epsilon : 1e-5f;
  // Positions snap to a grid of `eps`; a vertex joins an earlier one in its own or a neighbouring
  // cell whose attributes all match.
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  // Two cells with the same hash only cost time, because Key's equality decides whether a cell
  // matches.
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return static_cast<size_t>((k.x * 73856093) ^ (k.y * 19349663) ^ (k.z * 83492791));
    }
  };
  std::unordered_map<Key, std::vector<uint32_t>, KeyHash> cells;
  auto cell = [&](const vec3& p) {
    return Key{static_cast<int64_t>(std::floor(p.x / eps)), static_cast<int64_t>(std::floor(p.y / eps)),
               static_cast<int64_t>(std::floor(p.z / eps))};
  };
  // `a` counts in src and `b` in out. The comparison is with the first vertex kept, which is never
  // averaged, so a row of close points cannot pull a joined vertex along step by step.
  auto same = [&](size_t a, uint32_t b) {
    if (glm::any(glm::greaterThan(glm::abs(src.positions[a] - out.positions[b]), vec3(eps)))) return false;
    if (!src.normals.empty() && glm::any(glm::greaterThan(glm::abs(src.normals[a] - out.normals[b]), vec3(1e-4f)))) return false;
    if (!src.colors.empty() && src.colors[a] != out.colors[b]) return false;
    if (!src.uv.empty() && glm::any(glm::greaterThan(glm::abs(src.uv[a] - out.uv[b]), vec2(1e-6f)))) return false;
    if (!src.uv2.empty() && glm::any(glm::greaterThan(glm::abs(src.uv2[a] - out.uv2[b]), vec2(1e-6f)))) return false;
    return true;
  };
  out.indices.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const vec3& p = src.positions[i];
    uint32_t found = UINT32_MAX;
    // A position that is not finite has no cell: it is never looked up or registered, and always
    // gets a vertex of its own.
    if (finite(p)) {
      const Key k = cell(p);
      // Points within eps of each other on an axis can lie in adjoining cells: with eps 0.1, 0.09
      // is in cell 0 and 0.11 in cell 1. Searching one cell to each side on three axes, 27 in all,
      // finds them.
      for (int64_t dx = -1; dx <= 1 && found == UINT32_MAX; ++dx) {
        for (int64_t dy = -1; dy <= 1 && found == UINT32_MAX; ++dy) {
          for (int64_t dz = -1; dz <= 1 && found == UINT32_MAX; ++dz) {
            auto it = cells.find(Key{k.x + dx, k.y + dy, k.z + dz});
            if (it == cells.end()) continue;
            for (uint32_t c : it->second) {
              if (same(i, c)) {
                found = c;
                break;
              }
            }
          }
        }
      }
    }
    if (found == UINT32_MAX) {
      found = static_cast<uint32_t>(out.positions.size());
      out.positions.push_back(p);
      if (!src.normals.empty()) out.normals.push_back(src.normals[i]);
      if (!src.colors.empty()) out.colors.push_back(src.colors[i]);
      if (!src.uv.empty()) out.uv.push_back(src.uv[i]);
      if (!src.uv2.empty()) out.uv2.push_back(src.uv2[i]);
      if (finite(p)) cells[cell(p)].push_back(found);
    }
    out.indices.push_back(found);
  }
  return out;
}

// Each triangle gets three vertices of its own, since a vertex shared between faces could hold
// only one normal.
SurfaceArrays flat_normals(const SurfaceArrays& src) {
  SurfaceArrays out = deindexed(src);
  // Rounds down to whole triangles, 7 vertices to 6, so the loop below can read i + 2 without a
  // check. Every attribute present is cut to the same length.
  const size_t n = out.positions.size() / 3 * 3;
  out.positions.resize(n);
  out.normals.assign(n, vec3(0.0f, 1.0f, 0.0f));
  if (!out.colors.empty()) out.colors.resize(n);
  if (!out.uv.empty()) out.uv.resize(n);
  if (!out.uv2.empty()) out.uv2.resize(n);
  for (size_t i = 0; i < n; i += 3) {
    const vec3 c = glm::cross(out.positions[i + 1] - out.positions[i], out.positions[i + 2] - out.positions[i]);
    const float l = glm::length(c);
    const vec3 nrm = l > 1e-20f && std::isfinite(l) ? c / l : vec3(0.0f, 1.0f, 0.0f);
    out.normals[i] = out.normals[i + 1] = out.normals[i + 2] = nrm;
  }
  return out;
}

// Smooths only across vertices shared by index. In a plain list each vertex belongs to one
// triangle, so the result there is flat shading; weld() can supply the sharing first.
void generate_normals(SurfaceArrays& a) {
  const size_t n = a.positions.size();
  a.normals.assign(n, vec3(0.0f));
  auto face = [&](size_t i0, size_t i1, size_t i2) {
    if (i0 >= n || i1 >= n || i2 >= n) return;
    // The cross product is as long as twice the triangle's area. Adding it without normalising
    // lets large faces weigh more in a shared normal than slivers.
    const vec3 c = glm::cross(a.positions[i1] - a.positions[i0], a.positions[i2] - a.positions[i0]);
    if (!finite(c)) return;
    a.normals[i0] += c;
    a.normals[i1] += c;
    a.normals[i2] += c;
  };
  if (a.indices.empty()) {
    for (size_t i = 0; i + 2 < n; i += 3) face(i, i + 1, i + 2);
  } else {
    for (size_t i = 0; i + 2 < a.indices.size(); i += 3) face(a.indices[i], a.indices[i + 1], a.indices[i + 2]);
  }
  for (vec3& v : a.normals) {
    const float l = glm::length(v);
    // Vertices in no usable triangle still hold a zero sum and point straight up.
    v = l > 1e-20f ? v / l : vec3(0.0f, 1.0f, 0.0f);
  }
}

// Turns a surface inside out. Normals are negated along with the corner order, because changing
// only one would light the visible side from behind.
SurfaceArrays reversed_winding(const SurfaceArrays& src) {
  SurfaceArrays out = src;
  for (vec3& v : out.normals) v = -v;
  if (!out.indices.empty()) {
    for (size_t i = 0; i + 2 < out.indices.size(); i += 3) std::swap(out.indices[i + 1], out.indices[i + 2]);
    return out;
  }
  auto swap_all = [](auto& arr, size_t a, size_t b) {
    // The range test also skips attributes the surface does not have, whose arrays are empty.
    if (b < arr.size()) std::swap(arr[a], arr[b]);
  };
  for (size_t i = 0; i + 2 < out.positions.size(); i += 3) {
    swap_all(out.positions, i + 1, i + 2);
    swap_all(out.normals, i + 1, i + 2);
    swap_all(out.colors, i + 1, i + 2);
    swap_all(out.uv, i + 1, i + 2);
    swap_all(out.uv2, i + 1, i + 2);
  }
  return out;
}

AABB surface_aabb(const SurfaceArrays& a) { return AABB::from_points(a.positions); }

namespace {

// What the cached bounds of a mesh were measured over: its revision and each surface's position
// array (where its storage lies and how long it is).
uint64_t bounds_key(const Mesh& mesh) {
  // The key covers the storage of the positions and not their values, so checking it costs one
  // step per surface, however many vertices there are. The revision is what makes edits within the
  // same storage count.
  uint64_t key = 1469598103934665603ull ^ mesh.revision();
  auto mix = [&key](uint64_t v) { key = (key ^ v) * 1099511628211ull; };
  mix(mesh.surfaces.size());
  for (const Surface& s : mesh.surfaces) {
    mix(reinterpret_cast<uintptr_t>(s.arrays.positions.data()));
    mix(s.arrays.positions.size());
  }
  return key;
}

}  // namespace

// Writes the cache even though the mesh is const, so a call is not a pure read of the mesh.
AABB mesh_aabb(const Mesh& mesh) {
  Mesh::BoundsCache& cache = mesh.bounds_cache();
  const uint64_t key = bounds_key(mesh);
  if (cache.valid && cache.key == key) return {cache.position, cache.size};
  // The first measured box replaces the default one instead of merging with it, so the default
  // cannot stretch the result.
  bool any = false;
  AABB box;
  for (const Surface& s : mesh.surfaces) {
    if (s.arrays.positions.empty()) continue;
    const AABB b = surface_aabb(s.arrays);
    box = any ? box.merged(b) : b;
    any = true;
  }
  cache = {key, true, box.position, box.size};
  return box;
}

namespace {

// The directions a coarse piece keeps its outermost vertex in: the 6 axes (0..5: +x -x +y -y +z -z)
// and the 8 diagonals (6..13), and the 24 outward (counter-clockwise) faces between them, four
// round each axis (a cube's faces, each split about its centre).
struct Directions {
  std::array<vec3, 14> dirs;
  std::vector<std::array<uint32_t, 3>> faces;
};
// The table is built on the first call and shared by every later one.
const Directions& coarse_directions() {
  static const Directions d = [] {
    Directions out;
    for (int a = 0; a < 3; ++a) {
      for (int s = 0; s < 2; ++s) {
        vec3 n(0.0f);
        n[a] = s == 0 ? 1.0f : -1.0f;
        out.dirs[static_cast<size_t>(2 * a + s)] = n;
      }
    }
    auto diagonal = [](const vec3& c) {
      return static_cast<uint32_t>(6 + (c.x < 0 ? 1 : 0) + (c.y < 0 ? 2 : 0) + (c.z < 0 ? 4 : 0));
    };
    // The bits of k must match diagonal() above: k = 2 gives the signs (+, -, +) in slot 8, and
    // diagonal() returns 6 + 2 = 8 for the same signs.
    for (uint32_t k = 0; k < 8; ++k) {
      out.dirs[6 + k] = glm::normalize(vec3(k & 1 ? -1.0f : 1.0f, k & 2 ? -1.0f : 1.0f, k & 4 ? -1.0f : 1.0f));
    }
    for (uint32_t f = 0; f < 6; ++f) {
      const vec3 n = out.dirs[f];
      const int a = static_cast<int>(f / 2);
      vec3 u(0.0f), v(0.0f);
      u[(a + 1) % 3] = 1.0f;
      v[(a + 2) % 3] = 1.0f;
      // u and v must turn counter-clockwise as seen from outside. They do so for the positive axes
      // and are exchanged for the negative ones. For +x the corners start at (1, 1, 1) and (1, -1,
      // 1), which makes the first face {0, 6, 8}.
      if (glm::dot(glm::cross(u, v), n) < 0.0f) std::swap(u, v);
      const vec3 corners[4] = {n + u + v, n - u + v, n - u - v, n + u - v};
      for (int c = 0; c < 4; ++c) out.faces.push_back({f, diagonal(corners[c]), diagonal(corners[(c + 1) % 4])});
    }
    return out;
  }();
  return d;
}

// Follows the parents to the vertex that is its own parent, the mark of a set's root. Each step
// also links v to its grandparent, which shortens the path for later searches.
uint32_t root_of(std::vector<uint32_t>& parent, uint32_t v) {
  while (parent[v] != v) {
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

// Whether the piece is a convex solid: every vertex lies behind (or on) the plane of each of its
// triangles, and some lie well behind it (a flat piece is no solid).
bool convex_piece(const SurfaceArrays& a, const std::vector<uint32_t>& triangles, const std::vector<uint32_t>& vertices) {
  float reach = 0.0f;
  for (uint32_t v : vertices) reach = std::max(reach, glm::length(a.positions[v] - a.positions[vertices[0]]));
  // The tolerance grows with the piece: at a reach of 1 m it is about 1 mm, and the depth asked
  // for below is about 10 cm.
  const float slack = 1e-3f * reach + 1e-6f;
  for (uint32_t t : triangles) {
    // `t` is the offset of a triangle's first index in a.indices, not a triangle number.
    const vec3 p = a.positions[a.indices[t]];
    const vec3 n = glm::cross(a.positions[a.indices[t + 1]] - p, a.positions[a.indices[t + 2]] - p);
    const float len = glm::length(n);
    // A triangle without area has no plane to test against.
    if (!(len > 0.0f)) continue;
    float deepest = 0.0f;
    for (uint32_t v : vertices) {
      const float out = glm::dot(a.positions[v] - p, n / len);
      if (out > slack) return false;
      deepest = std::min(deepest, out);
    }
    // Measured from each triangle in turn, so one face with too little depth behind it is enough
    // to reject the piece.
    if (deepest > -100.0f * slack) return false;
  }
  return true;
}

// Replaces each convex piece of more than `min_triangles` triangles by at most 24 triangles on 14
// vertices, and copies all other pieces. A piece is what hangs together through shared indices, so
// vertices that merely lie at the same place do not connect.
SurfaceArrays coarse_surface(const SurfaceArrays& a, size_t min_triangles) {
  if (a.indices.empty() || !surface_is_valid(a)) return a;
  const auto n = static_cast<uint32_t>(a.positions.size());
  std::vector<uint32_t> parent(n);
  for (uint32_t i = 0; i < n; ++i) parent[i] = i;
  for (size_t t = 0; t + 3 <= a.indices.size(); t += 3) {
    const uint32_t r = root_of(parent, a.indices[t]);
    // Joins the sets of a triangle's three corners; after this loop two vertices have the same
    // root exactly when a chain of triangles links them.
    for (size_t k = 1; k < 3; ++k) parent[root_of(parent, a.indices[t + k])] = r;
  }
  // The pieces in the order their first triangle comes, each with its triangles and vertices.
  std::unordered_map<uint32_t, size_t> piece_of;
  std::vector<std::vector<uint32_t>> triangles, vertices;
  for (size_t t = 0; t + 3 <= a.indices.size(); t += 3) {
    const uint32_t r = root_of(parent, a.indices[t]);
    // The number offered is the current count of pieces, which is the slot the two emplace_back
    // calls then create.
    auto [it, fresh] = piece_of.emplace(r, triangles.size());
    if (fresh) {
      triangles.emplace_back();
      vertices.emplace_back();
    }
    triangles[it->second].push_back(static_cast<uint32_t>(t));
  }
  for (uint32_t v = 0; v < n; ++v) {
    const auto it = piece_of.find(root_of(parent, v));
    // A vertex that no triangle uses is its own root and was never entered in piece_of, so it is
    // left out.
    if (it != piece_of.end()) vertices[it->second].push_back(v);
  }
  SurfaceArrays out;
  const bool normals = !a.normals.empty(), colors = !a.colors.empty(), uv = !a.uv.empty(), uv2 = !a.uv2.empty();
  std::vector<uint32_t> moved(n, UINT32_MAX);
  auto copy_vertex = [&](uint32_t v) {
    out.positions.push_back(a.positions[v]);
    if (normals) out.normals.push_back(a.normals[v]);
    if (colors) out.colors.push_back(a.colors[v]);
    if (uv) out.uv.push_back(a.uv[v]);
    if (uv2) out.uv2.push_back(a.uv2[v]);
    return static_cast<uint32_t>(out.positions.size() - 1);
  };
  for (size_t p = 0; p < triangles.size(); ++p) {
    if (triangles[p].size() <= min_triangles || !convex_piece(a, triangles[p], vertices[p])) {
      for (uint32_t t : triangles[p]) {
        for (size_t k = 0; k < 3; ++k) {
          const uint32_t v = a.indices[t + k];
          // Shared vertices are copied on first use and then reused, which keeps the piece as
          // compact as it was.
          if (moved[v] == UINT32_MAX) moved[v] = copy_vertex(v);
          out.indices.push_back(moved[v]);
        }
      }
      continue;
    }
    vec3 centre(0.0f);
    for (uint32_t v : vertices[p]) centre += a.positions[v];
    centre /= static_cast<float>(vertices[p].size());
    const auto base = static_cast<uint32_t>(out.positions.size());
    const Directions& kept = coarse_directions();
    // Adds one vertex for each of the 14 directions, even when two of them choose the same source
    // vertex. The faces below count on this fixed layout from `base`.
    for (const vec3& d : kept.dirs) {
      uint32_t best = vertices[p][0];
      float far = -INFINITY;
      vec3 facing(0.0f);
      for (uint32_t v : vertices[p]) {
        const float reach = glm::dot(a.positions[v] - centre, d);
        if (reach > far) {
          far = reach;
          best = v;
        }
        // Every normal leaning towards d adds to the sum by how far it leans, and those facing
        // away add nothing. The new vertex thus gets the average facing of that side rather than
        // the normal of one source vertex.
        if (normals) facing += a.normals[v] * std::max(0.0f, glm::dot(a.normals[v], d));
      }
      copy_vertex(best);
      if (normals) out.normals.back() = glm::length(facing) > 0.0f ? glm::normalize(facing) : d;
    }
    for (const auto& f : kept.faces) {
      const vec3 x = out.positions[base + f[0]], y = out.positions[base + f[1]], z = out.positions[base + f[2]];
      if (!(glm::length(glm::cross(y - x, z - x)) > 0.0f)) continue;  // two directions met one vertex
      out.indices.insert(out.indices.end(), {base + f[0], base + f[1], base + f[2]});
    }
  }
  return out;
}

// Thins a surface by replacing all vertices of a group with one and dropping the triangles that
// collapse. A cell that is zero, negative or not a number returns the surface as it is.
SurfaceArrays joined_surface(const SurfaceArrays& a, float cell, bool by_place) {
  if (a.indices.empty() || !surface_is_valid(a) || !(cell > 0.0f)) return a;
  const bool normals = !a.normals.empty(), colors = !a.colors.empty();
  const bool uv = !a.uv.empty(), uv2 = !a.uv2.empty();
  // A vertex's group: its cube, the way it faces (0..5) and its colour to 1/64; by place, its cube alone.
  using Key = std::array<int32_t, 5>;
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = 1469598103934665603ull;
      for (int32_t v : k) h = (h ^ static_cast<uint32_t>(v)) * 1099511628211ull;
      return static_cast<size_t>(h ^ (h >> 32));
    }
  };
  auto key_of = [&](size_t v) {
    const vec3 p = a.positions[v] / cell;
    int32_t facing = 0;
    if (normals && !by_place) {
      const vec3 n = a.normals[v];
      const vec3 m = glm::abs(n);
      const int axis = m.x >= m.y && m.x >= m.z ? 0 : (m.y >= m.z ? 1 : 2);
      // A normal of (0.2, -0.9, 0.1) is longest along y and negative there, giving 2 * 1 + 1 = 3.
      // Keeping the facings apart stops the two sides of a thin wall from sharing one vertex and
      // one normal.
      facing = 2 * axis + (n[axis] < 0.0f ? 1 : 0);
    }
    int32_t tint = 0;
    if (colors && !by_place) {
      for (int c = 0; c < 4; ++c) {
        // Each channel becomes a step from 0 to 63, and four of them take 24 bits, which fits the
        // int32_t.
        tint = tint * 64 + static_cast<int32_t>(std::clamp(a.colors[v][c], 0.0f, 1.0f) * 63.0f + 0.5f);
      }
    }
    // Rounding down and not towards zero keeps the cells even: -0.2 falls in cell -1 and 0.2 in
    // cell 0, where truncation would put both in 0.
    return Key{static_cast<int32_t>(std::floor(p.x)), static_cast<int32_t>(std::floor(p.y)),
               static_cast<int32_t>(std::floor(p.z)), facing, tint};
  };
  std::unordered_map<Key, uint32_t, KeyHash> group_of;
  std::vector<uint32_t> joined(a.positions.size());
  std::vector<vec3> sums, normal_sums;
  std::vector<uint32_t> counts;
  SurfaceArrays out;
  for (size_t v = 0; v < a.positions.size(); ++v) {
    auto [it, fresh] = group_of.emplace(key_of(v), static_cast<uint32_t>(sums.size()));
    if (fresh) {
      sums.emplace_back(0.0f);
      normal_sums.emplace_back(0.0f);
      counts.push_back(0);
      // The first vertex of a group provides its colour and texture coordinates for good; the
      // position and normal entered here are replaced by averages later.
      out.positions.push_back(a.positions[v]);
      if (normals) out.normals.push_back(a.normals[v]);
      if (colors) out.colors.push_back(a.colors[v]);
      if (uv) out.uv.push_back(a.uv[v]);
      if (uv2) out.uv2.push_back(a.uv2[v]);
    }
    const uint32_t g = it->second;
    joined[v] = g;
    sums[g] += a.positions[v];
    if (normals) normal_sums[g] += a.normals[v];
    ++counts[g];
  }
  for (size_t g = 0; g < sums.size(); ++g) {
    out.positions[g] = sums[g] / static_cast<float>(counts[g]);
    // Normals that cancel out leave no direction, and the group then keeps the normal of its first
    // vertex.
    if (normals && glm::length(normal_sums[g]) > 0.0f) out.normals[g] = glm::normalize(normal_sums[g]);
  }
  for (size_t t = 0; t + 3 <= a.indices.size(); t += 3) {
    const uint32_t x = joined[a.indices[t]], y = joined[a.indices[t + 1]], z = joined[a.indices[t + 2]];
    // Two corners in one group leave only a line or a point, so the triangle is dropped.
    if (x == y || y == z || z == x) continue;
    out.indices.insert(out.indices.end(), {x, y, z});
  }
  // Vertices no triangle uses any more are left out.
  std::vector<uint32_t> kept(out.positions.size(), UINT32_MAX);
  SurfaceArrays packed;
  // `i` is a reference: each index is rewritten in place to its packed number, and the finished
  // list is then moved into the result.
  for (uint32_t& i : out.indices) {
    if (kept[i] == UINT32_MAX) {
      kept[i] = static_cast<uint32_t>(packed.positions.size());
      packed.positions.push_back(out.positions[i]);
      if (normals) packed.normals.push_back(out.normals[i]);
      if (colors) packed.colors.push_back(out.colors[i]);
      if (uv) packed.uv.push_back(out.uv[i]);
      if (uv2) packed.uv2.push_back(out.uv2[i]);
    }
    i = kept[i];
  }
  packed.indices = std::move(out.indices);
  return packed;
}

// Hangs a wall `depth` metres down from every border edge, which is an edge that only one triangle
// uses. Edges match by vertex index, so a seam with doubled vertices counts as a border and gets
// walls on both sides.
SurfaceArrays skirted_surface(const SurfaceArrays& a, float depth) {
  if (a.indices.empty() || !surface_is_valid(a)) return a;
  std::unordered_map<uint64_t, int> uses;
  auto edge_key = [](uint32_t x, uint32_t y) {
    // Neighbouring triangles usually run along their common edge in opposite directions, so the
    // smaller index goes first to give 3-7 and 7-3 one key.
    return (static_cast<uint64_t>(std::min(x, y)) << 32) | std::max(x, y);
  };
  for (size_t t = 0; t + 3 <= a.indices.size(); t += 3) {
    for (size_t k = 0; k < 3; ++k) ++uses[edge_key(a.indices[t + k], a.indices[t + (k + 1) % 3])];
  }
  SurfaceArrays out = a;
  const bool normals = !a.normals.empty(), colors = !a.colors.empty();
  const bool uv = !a.uv.empty(), uv2 = !a.uv2.empty();
  const vec3 down(0.0f, -depth, 0.0f);
  for (size_t t = 0; t + 3 <= a.indices.size(); t += 3) {
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t x = a.indices[t + k], y = a.indices[t + (k + 1) % 3], c = a.indices[t + (k + 2) % 3];
      if (uses[edge_key(x, y)] != 1) continue;
      const vec3 along = a.positions[y] - a.positions[x];
      vec3 out_dir = glm::cross(along, vec3(0.0f, 1.0f, 0.0f));
      // The third corner c lies on the inner side of the edge, so the direction is turned to point
      // away from it. A vertical edge has no sideways direction, and its wall gets an upward
      // normal.
      if (glm::dot(out_dir, a.positions[x] - a.positions[c]) < 0.0f) out_dir = -out_dir;
      out_dir = glm::length(out_dir) > 0.0f ? glm::normalize(out_dir) : vec3(0.0f, 1.0f, 0.0f);
      const auto base = static_cast<uint32_t>(out.positions.size());
      for (uint32_t v : {x, y}) {
        for (int low = 0; low < 2; ++low) {
          out.positions.push_back(a.positions[v] + (low ? down : vec3(0.0f)));
          if (normals) out.normals.push_back(out_dir);
          if (colors) out.colors.push_back(a.colors[v]);
          // The wall samples halfway between the edge and the opposite corner, so coordinates of 0
          // and 1 give 0.5. Top and low vertices get the same value, and nothing changes down the
          // wall.
          if (uv) out.uv.push_back((a.uv[v] + a.uv[c]) * 0.5f);
          if (uv2) out.uv2.push_back((a.uv2[v] + a.uv2[c]) * 0.5f);
        }
      }
      // base: x top, +1 x low, +2 y top, +3 y low.
      out.indices.insert(out.indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
    }
  }
  return out;
}

}  // namespace

// Cuts `count` triangles starting at triangle `first` out of an indexed surface. Vertices are
// renumbered in the order they are first used, and one that two ranges share is copied into both.
SurfaceArrays triangle_range(const SurfaceArrays& a, size_t first, size_t count) {
  if (a.indices.empty() || !surface_is_valid(a)) return a;
  const size_t triangles = a.indices.size() / 3;
  // Limiting the count before adding avoids overflow with a very large `count`. Of 10 triangles,
  // first 8 and count 5 give an end of 10; a start past the last triangle gives an empty surface.
  const size_t end = first >= triangles ? first : first + std::min(count, triangles - first);
  const bool normals = !a.normals.empty(), colors = !a.colors.empty();
  const bool uv = !a.uv.empty(), uv2 = !a.uv2.empty();
  std::unordered_map<uint32_t, uint32_t> moved;
  SurfaceArrays out;
  for (size_t i = 3 * first; i < 3 * end; ++i) {
    const uint32_t v = a.indices[i];
    auto [it, fresh] = moved.emplace(v, static_cast<uint32_t>(out.positions.size()));
    if (fresh) {
      out.positions.push_back(a.positions[v]);
      if (normals) out.normals.push_back(a.normals[v]);
      if (colors) out.colors.push_back(a.colors[v]);
      if (uv) out.uv.push_back(a.uv[v]);
      if (uv2) out.uv2.push_back(a.uv2[v]);
    }
    out.indices.push_back(it->second);
  }
  return out;
}

namespace {

// A copy of `mesh` whose every surface is `form` of the original's, with the same material.
template <class Form>
MeshRef each_surface(const Mesh& mesh, Form form) {
  auto out = std::make_shared<Mesh>();
  out->name = mesh.name;
  // Surfaces are appended directly because add_surface() would refuse one that lost all its
  // triangles. The count and order must stay as they were for MeshInstance::drawn_mesh() to accept
  // the result as a far form.
  for (const Surface& s : mesh.surfaces) out->surfaces.push_back(Surface{form(s.arrays), s.material});
  return out;
}

}  // namespace

MeshRef skirted_form(const Mesh& mesh, float depth) {
  return each_surface(mesh, [depth](const SurfaceArrays& a) { return skirted_surface(a, depth); });
}

// Vertices that face differently or differ in colour stay apart, so edges and painted areas
// survive the thinning.
MeshRef joined_form(const Mesh& mesh, float cell) {
  return each_surface(mesh, [cell](const SurfaceArrays& a) { return joined_surface(a, cell, false); });
}

// Groups by place alone, so the three vertices at a hard-edged box corner become one and more is
// saved than in joined_form().
MeshRef shadow_form(const Mesh& mesh, float cell) {
  return each_surface(mesh, [cell](const SurfaceArrays& a) { return joined_surface(a, cell, true); });
}

// Builds a form on the first request for a model, cell size and kind, and returns the stored one
// afterwards. Only the model's identity is compared, so editing its arrays does not rebuild the
// form. `model` must not be null, since building reads through it.
const MeshRef& JoinedForms::form(const MeshRef& model, float cell, bool shadow) {
  auto& [source, made] = forms_[{model.get(), cell, shadow}];
  if (source != model || !made) {
    source = model;
    made = shadow ? shadow_form(*model, cell) : joined_form(*model, cell);
  }
  return made;
}

// Leaves pieces of up to `min_triangles` triangles untouched, as well as any that are not convex
// solids.
MeshRef coarse_form(const Mesh& mesh, size_t min_triangles) {
  return each_surface(mesh, [min_triangles](const SurfaceArrays& a) { return coarse_surface(a, min_triangles); });
}

}  // namespace engine
