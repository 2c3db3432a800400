// The surfaces of a sector packet: the sector block's parts, the road and path strips, the 17 x 17
// ground, the building mesh, and the hull cutter `HullBatch` that turns a surface into collision
// pieces of at most 768 triangles.
//
// The ground triangle list is shared by every cell and the strip index lists are kept per lane
// count, growing by doubling; everything else is built per surface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/house_mesher.h"
#include "engine/core/clock.h"
#include "engine/core/math.h"
#include "engine/physics/collision_mesh.h"
#include "engine/scene/mesh.h"

namespace city {

// Hull cutter: a surface's triangles, in index order, cut into consecutive pieces of at most
// MAX_TRIANGLES, each a triangle shape colliding on both faces with its vertices snapped to SNAP.
// Each piece is made ready for the collision world as it is cut (its search tree built), so that
// this sliced work, not the assembly step that adds the surface's body, pays for it.
class HullBatch {
 public:
  static constexpr size_t MAX_TRIANGLES = 768;
  static constexpr size_t MAX_INDICES = 3 * MAX_TRIANGLES;  // 2304
  static constexpr double SNAP = 0.0001;                    // metres

  using Shape = engine::CollisionMeshRef;

  // Starts over on a new surface. A trailing partial triangle is ignored; a triangle that names a
  // vertex outside `positions` (or a broken one) adds nothing to its piece.
  void set_geometry(std::vector<engine::vec3> positions, std::vector<uint32_t> indices);
  // Cuts pieces until the list is done (true) or, with a deadline (engine clock, microseconds;
  // 0 = none), until the next piece would not be done by it (false): each piece's time is taken,
  // and a piece is started only when the time left holds what the pieces so far cost (in `cost`,
  // per triangle; the batch's own measure without one). The slice's first step is always taken,
  // and before any piece is measured only that one.
  // An empty list is done at once.
  bool advance(int64_t deadline_usec = 0);
  bool advance(engine::TimeSlice& slice, engine::StepCost& cost);
  bool finished() const { return next_ >= indices_.size(); }

  std::vector<Shape> pieces;

 private:
  engine::StepCost own_cost_;
  std::vector<engine::vec3> positions_;
  std::vector<uint32_t> indices_;
  size_t next_ = 0;
};

class SectorSurfaces {
 public:
  static constexpr int PARTS = 14;
  static constexpr int GROUND_SIDE = 17;
  static constexpr int GROUND_POINTS = GROUND_SIDE * GROUND_SIDE;  // 289
  static constexpr float GROUND_STEP = 25.0f;
  static constexpr int ROAD_LANES = 7, PATH_LANES = 4;
  static constexpr size_t EXTRA = 6;  // floats of a strip row before its heights

  // Sector parts in block order.
  enum Part : int {
    HEIGHTS = 0,
    HOUSES = 1,
    ROADS = 2,
    PATHS = 3,
    FOREST = 4,
    STREETS = 5,
    ENTRIES = 6,
    YARDS = 7,
    POSTS = 8,
    RIM = 9,
    STONES = 10,
    SCRUB = 11,
    TERRACES = 12,
    POCKETS = 13
  };
  using Parts = std::array<std::vector<float>, PARTS>;

  SectorSurfaces();

  // The 14 parts of a sector block, each a uint32 length and that many bytes, read as floats
  // (floor(length / 4) of them). A length past the end, or a block that ends early, leaves that part
  // and all after it empty.
  static Parts split(std::span<const uint8_t> block);
  // The same layout of parts as bytes, at most `most` of them (an aerial tile holds six): the parts
  // before the first length that runs past the end, or the end of the block.
  static std::vector<std::span<const uint8_t>> split_bytes(std::span<const uint8_t> block, size_t most);

  // One triangle surface, or null when there is no triangle. Normals default to up; the second UVs
  // are taken only with the first. Attribute arrays of the wrong length are left out and triangles
  // naming missing vertices dropped.
  static engine::MeshRef make_mesh(std::vector<engine::vec3> positions, std::vector<uint32_t> indices,
                                   const std::vector<engine::vec2>* uv = nullptr,
                                   const std::vector<engine::vec2>* uv2 = nullptr,
                                   const std::vector<engine::vec3>* normals = nullptr);
  // A whole surface in array form as a mesh (a layer packet's `sector_surface`); the hull cutter,
  // when given, gets its vertices and triangles. An unindexed surface is a plain triangle list.
  static engine::MeshRef surface_mesh(const engine::SurfaceArrays& surface, HullBatch* hull = nullptr);

  // The 17 x 17 ground of a cell whose north-west corner is `corner`; null unless `heights` holds
  // exactly 289 finite values. The hull cutter's geometry is set either way (empty without ground).
  engine::MeshRef ground(engine::vec2 corner, std::span<const float> heights,
                         HullBatch* hull = nullptr) const;
  // Strip rows of N = `lanes` heights (7 roads, 4 paths): rows 2m and 2m + 1 make one piece; an odd
  // last row adds nothing, and so does a piece whose kind does not fit N or whose values are broken.
  engine::MeshRef strips(std::span<const float> rows, int lanes, HullBatch* hull = nullptr);
  // The finished building mesher's surface; from a batch that is done with, its lists are taken
  // over rather than copied.
  static engine::MeshRef house_mesh(const HouseBatch& batch, HullBatch* hull = nullptr);
  static engine::MeshRef house_mesh(HouseBatch&& batch, HullBatch* hull = nullptr);

  const std::vector<uint32_t>& ground_triangles() const { return ground_; }
  // The first `pieces` pieces of the strip index list for N lanes.
  std::span<const uint32_t> strip_indices(int lanes, size_t pieces);

 private:
  std::vector<uint32_t> ground_;
  std::vector<uint32_t> road_strips_, path_strips_;
};

}  // namespace city
