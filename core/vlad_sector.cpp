/*
 * Turns the bytes of a sector block into meshes to draw and triangle pieces to collide with.
 * `split` cuts the block into float lists; the ground, strip and house calls take heights, rows or
 * a batch to vertex and index lists, and the meshes are put together in `mesh_of`, which drops
 * triangles naming missing vertices. A `HullBatch` passed along gets its own copy of the same
 * geometry, but `set_geometry` only stores it: nothing collides until `advance` has cut it, over
 * as many calls as the time allows.
 */
#include "core/vlad_sector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/town.h"
#include "engine/core/clock.h"

namespace city {

using engine::vec2;
using engine::vec3;

namespace {

constexpr vec3 UP{0.0f, 1.0f, 0.0f};

// Puts the value together byte by byte, so `at` needs no alignment. The caller makes sure that
// four bytes are left.
uint32_t u32_at(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Works in double because the step count outgrows a float: 10300 m is 103,000,000 steps, past the
// 2^24 up to which a float holds every whole number. For example, 12.34567 becomes 12.3457.
float snap(float v) {
  return static_cast<float>(std::round(static_cast<double>(v) / HullBatch::SNAP) * HullBatch::SNAP);
}

bool all_finite(std::span<const float> f) {
  for (float v : f)
    if (!std::isfinite(v)) return false;
  return true;
}

// Lane offsets of a strip row's kind for N lanes; empty when the kind does not go with N.
std::span<const float> lane_offsets(float kind, int lanes) {
  // The kind is stored as a float and picks a table row: with seven lanes, kind 2 reads
  // `ROAD_OFFSETS[1]`. Kind 0 goes only with four lanes, so a path row among roads gets no
  // offsets.
  const std::optional<int64_t> k = engine::round_to_int(kind);
  if (!k) return {};
  if (lanes == SectorSurfaces::PATH_LANES && *k == 0) return StripRow::PATH_OFFSETS;
  if (lanes == SectorSurfaces::ROAD_LANES && *k >= 1 && *k <= 3)
    return StripRow::ROAD_OFFSETS[static_cast<size_t>(*k - 1)];
  return {};
}

}  // namespace

// ---- hull cutter ----------------------------------------------------------------------------------

void HullBatch::set_geometry(std::vector<vec3> positions, std::vector<uint32_t> indices) {
  positions_ = std::move(positions);
  indices_ = std::move(indices);
  // `advance` reads three indices at a time without a further check, so the length must be a
  // multiple of three: 8 indices become 6.
  indices_.resize(indices_.size() / 3 * 3);
  pieces.clear();
  next_ = 0;
}

bool HullBatch::advance(int64_t deadline_usec) {
  engine::TimeSlice slice(deadline_usec);
  return advance(slice, own_cost_);
}

bool HullBatch::advance(engine::TimeSlice& slice, engine::StepCost& cost) {
  while (next_ < indices_.size()) {
    // `MAX_INDICES` is itself a multiple of three, so no cut splits a triangle: 5001 indices give
    // pieces of 768, 768 and 131 triangles.
    const size_t end = next_ + std::min(MAX_INDICES, indices_.size() - next_);
    const auto triangles = static_cast<int64_t>((end - next_) / 3);
    // Nothing has changed yet at this point, so the next call takes up the same piece again.
    if (!slice.admits(cost.estimate(triangles))) return false;
    const int64_t began = slice.deadline_usec() != 0 ? engine::ticks_usec() : 0;
    engine::TriangleShape shape;
    shape.backface_collision = true;
    shape.faces.reserve(end - next_);
    for (size_t t = next_; t < end; t += 3) {
      const uint32_t i0 = indices_[t], i1 = indices_[t + 1], i2 = indices_[t + 2];
      if (i0 >= positions_.size() || i1 >= positions_.size() || i2 >= positions_.size()) continue;
      const vec3 a = positions_[i0], b = positions_[i1], c = positions_[i2];
      if (!engine::finite(a) || !engine::finite(b) || !engine::finite(c)) continue;
      for (const vec3& p : {a, b, c}) shape.faces.push_back(vec3(snap(p.x), snap(p.y), snap(p.z)));
    }
    // Moves on before the build result is known, so a piece that yields no shape is passed over
    // rather than tried again. `pieces` can therefore hold fewer entries than there were cuts.
    next_ = end;
    if (Shape piece = engine::CollisionMesh::build(shape)) pieces.push_back(std::move(piece));
    if (slice.deadline_usec() != 0) cost.add(triangles, engine::ticks_usec() - began);
    slice.progressed();
  }
  return true;
}

// ---- surfaces ---------------------------------------------------------------------------------------

SectorSurfaces::SectorSurfaces() {
  ground_.reserve(6 * (GROUND_SIDE - 1) * (GROUND_SIDE - 1));
  for (uint32_t j = 0; j + 1 < GROUND_SIDE; ++j) {
    for (uint32_t i = 0; i + 1 < GROUND_SIDE; ++i) {
      const uint32_t a = i + GROUND_SIDE * j;
      // Two triangles per square, 1536 indices in all. The first square gives 0, 1, 17 and 1, 18,
      // 17.
      ground_.insert(ground_.end(), {a, a + 1, a + GROUND_SIDE, a + 1, a + GROUND_SIDE + 1, a + GROUND_SIDE});
    }
  }
}

// The returned spans point into `block`, which must outlive them.
std::vector<std::span<const uint8_t>> SectorSurfaces::split_bytes(std::span<const uint8_t> block, size_t most) {
  std::vector<std::span<const uint8_t>> parts;
  size_t at = 0;
  while (parts.size() < most && block.size() - at >= 4) {
    const uint32_t length = u32_at(block, at);
    at += 4;
    // `at` never passes the block's end, so this subtraction cannot wrap, whereas adding a huge
    // length to `at` could. In a 20-byte block, a first part of 4 bytes leaves `at` at 8; a next
    // length of 10 finds only 8 bytes behind it and ends the list with one part.
    if (length > block.size() - at) break;
    parts.push_back(block.subspan(at, length));
    at += length;
  }
  return parts;
}

SectorSurfaces::Parts SectorSurfaces::split(std::span<const uint8_t> block) {
  Parts parts;
  const std::vector<std::span<const uint8_t>> bytes = split_bytes(block, PARTS);
  for (size_t k = 0; k < bytes.size(); ++k) {
    parts[k].resize(bytes[k].size() / 4);
    // Copied rather than cast, since a part of, say, 10 bytes (two floats) leaves the following
    // ones unaligned. Empty parts are skipped because their data pointers may be null, which
    // `memcpy` does not allow.
    if (!parts[k].empty()) std::memcpy(parts[k].data(), bytes[k].data(), parts[k].size() * 4);  // little-endian floats
  }
  return parts;
}

namespace {

// `SectorSurfaces::make_mesh` on lists it may keep; an attribute list is taken when its length fits.
engine::MeshRef mesh_of(std::vector<vec3> positions, std::vector<uint32_t> indices, std::vector<vec2> uv,
                        std::vector<vec2> uv2, std::vector<vec3> normals) {
  // Taken before `positions` is moved from; the attribute lists are measured against it below.
  const size_t count = positions.size();
  indices.resize(indices.size() / 3 * 3);
  size_t kept = 0;
  for (size_t t = 0; t < indices.size(); t += 3) {
    if (indices[t] >= count || indices[t + 1] >= count || indices[t + 2] >= count) continue;
    // Compacts in place: `kept` never runs ahead of `t`, so no unread index is overwritten. With
    // four vertices, 0 1 2, 0 1 9, 1 2 3 becomes 0 1 2, 1 2 3. Vertices stay where they are, so
    // attributes still line up.
    for (size_t k = 0; k < 3; ++k) indices[kept + k] = indices[t + k];
    kept += 3;
  }
  indices.resize(kept);
  if (indices.empty()) return nullptr;
  engine::Surface surface;
  engine::SurfaceArrays& s = surface.arrays;
  s.positions = std::move(positions);
  s.indices = std::move(indices);
  if (normals.size() == count) {
    s.normals = std::move(normals);
  } else {
    s.normals.assign(count, UP);
  }
  // `count` is above zero here, as a surviving index lies below it, so an empty list counts as
  // absent.
  if (uv.size() == count) {
    s.uv = std::move(uv);
    if (uv2.size() == count) s.uv2 = std::move(uv2);
  }
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->surfaces.push_back(std::move(surface));
  return mesh;
}

template <typename T>
std::vector<T> copy_of(const std::vector<T>* list) {
  // A null pointer becomes an empty list, which `mesh_of` treats as a missing attribute.
  return list ? *list : std::vector<T>{};
}

}  // namespace

engine::MeshRef SectorSurfaces::make_mesh(std::vector<vec3> positions, std::vector<uint32_t> indices,
                                          const std::vector<vec2>* uv, const std::vector<vec2>* uv2,
                                          const std::vector<vec3>* normals) {
  return mesh_of(std::move(positions), std::move(indices), copy_of(uv), copy_of(uv2), copy_of(normals));
}

engine::MeshRef SectorSurfaces::surface_mesh(const engine::SurfaceArrays& surface, HullBatch* hull) {
  std::vector<uint32_t> indices = surface.indices;
  if (indices.empty()) {
    indices.resize(surface.positions.size() / 3 * 3);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint32_t>(i);
  }
  // Must come before the indices are moved into the mesh.
  if (hull) hull->set_geometry(surface.positions, indices);
  engine::MeshRef mesh =
      make_mesh(surface.positions, std::move(indices), &surface.uv, &surface.uv2, &surface.normals);
  if (mesh) {
    engine::SurfaceArrays& s = mesh->surfaces[0].arrays;
    // Whatever else the layer carries (vertex colours) goes along when it fits.
    if (surface.colors.size() == s.positions.size()) s.colors = surface.colors;
  }
  return mesh;
}

engine::MeshRef SectorSurfaces::ground(vec2 corner, std::span<const float> heights, HullBatch* hull) const {
  if (heights.size() != GROUND_POINTS || !all_finite(heights)) {
    if (hull) hull->set_geometry({}, {});
    return nullptr;
  }
  std::vector<vec3> positions(GROUND_POINTS);
  for (int i = 0; i < GROUND_POINTS; ++i) {
    // Row by row from the north-west: for the corner (-10300, -20075), point 18 lies at (-10275,
    // -20050). The last column and row lie 400 m out, on the neighbouring cells' edges.
    positions[static_cast<size_t>(i)] =
        vec3(corner.x + GROUND_STEP * static_cast<float>(i % GROUND_SIDE), heights[static_cast<size_t>(i)],
             corner.y + GROUND_STEP * static_cast<float>(i / GROUND_SIDE));
  }
  if (hull) hull->set_geometry(positions, ground_);
  return make_mesh(std::move(positions), ground_);
}

// `lanes` must be one of the two lane counts, which `strips` checks first. The span points into
// the kept list and holds only until a later call makes that list grow.
std::span<const uint32_t> SectorSurfaces::strip_indices(int lanes, size_t pieces) {
  std::vector<uint32_t>& list = lanes == ROAD_LANES ? road_strips_ : path_strips_;
  const auto n = static_cast<uint32_t>(lanes);
  const size_t per_piece = 6 * static_cast<size_t>(n - 1);
  if (list.size() < pieces * per_piece) {
    size_t have = list.size() / per_piece;
    const size_t want = std::max(pieces, 2 * have);
    list.reserve(want * per_piece);
    for (; have < want; ++have) {
      for (uint32_t i = 0; i + 1 < n; ++i) {
        // Each piece has 2n vertices, one row after the other. Piece 1 with four lanes starts at
        // vertex 8, and its first square is 8, 12, 9 and 12, 13, 9.
        const auto k = static_cast<uint32_t>(2 * have) * n + i;
        list.insert(list.end(), {k, k + n, k + 1, k + n, k + n + 1, k + 1});
      }
    }
  }
  return std::span<const uint32_t>(list).first(pieces * per_piece);
}

engine::MeshRef SectorSurfaces::strips(std::span<const float> rows, int lanes, HullBatch* hull) {
  // Emptied first, so that no early return leaves the hull with an earlier surface.
  if (hull) hull->set_geometry({}, {});
  if (lanes != ROAD_LANES && lanes != PATH_LANES) return nullptr;
  const size_t stride = static_cast<size_t>(lanes) + EXTRA;
  const size_t whole = rows.size() / stride;
  std::vector<vec3> positions;
  std::vector<vec2> uv, uv2;
  size_t pieces = 0;
  // Steps by pairs: of five rows, 0 with 1 and 2 with 3 are used.
  for (size_t m = 0; m + 1 < whole; m += 2) {
    const std::span<const float> pair = rows.subspan(m * stride, 2 * stride);
    if (!all_finite(pair)) continue;
    const std::span<const float> u0 = lane_offsets(pair[5], lanes),
                                 u1 = lane_offsets(pair[stride + 5], lanes);
    if (u0.empty() || u1.empty()) continue;
    for (int r = 0; r < 2; ++r) {
      const float* row = pair.data() + static_cast<size_t>(r) * stride;
      const std::span<const float> u = r == 0 ? u0 : u1;
      for (int j = 0; j < lanes; ++j) {
        const float uj = u[static_cast<size_t>(j)];
        // A row starts with a point (x, z), a direction across the strip and a distance along the
        // texture. Point (100, 200) with direction (0, 1) and offset -3 gives x 100, z 197.
        positions.push_back(
            vec3(row[0] + row[2] * uj, row[EXTRA + static_cast<size_t>(j)], row[1] + row[3] * uj));
        uv.push_back(vec2(uj, row[4]));
        uv2.push_back(vec2(row[5], 0.0f));
      }
    }
    // Counts accepted pairs only. A skipped pair has added no vertices, so the index list for the
    // first `pieces` pieces fits without gaps.
    ++pieces;
  }
  if (pieces == 0) return nullptr;
  const std::span<const uint32_t> list = strip_indices(lanes, pieces);
  std::vector<uint32_t> indices(list.begin(), list.end());
  if (hull) hull->set_geometry(positions, indices);
  return make_mesh(std::move(positions), std::move(indices), &uv, &uv2);
}

engine::MeshRef SectorSurfaces::house_mesh(const HouseBatch& batch, HullBatch* hull) {
  if (hull) hull->set_geometry(batch.positions, batch.indices);
  return make_mesh(batch.positions, batch.indices, &batch.uv, &batch.uv2, &batch.normals);
}

engine::MeshRef SectorSurfaces::house_mesh(HouseBatch&& batch, HullBatch* hull) {
  // The hull copies the lists here, before the next statement empties the batch.
  if (hull) hull->set_geometry(batch.positions, batch.indices);
  return mesh_of(std::move(batch.positions), std::move(batch.indices), std::move(batch.uv), std::move(batch.uv2),
                 std::move(batch.normals));
}

}  // namespace city
