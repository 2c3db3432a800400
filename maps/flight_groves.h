// The trees of the aerial model: the two unit tree meshes that every aerial tree batch instances,
// and the extra trees scattered over a tile from its cover.
//
// A unit tree spans about one unit (the near crown's trunk foot at y = -0.97, its top near 0.62);
// size, height and tint come per instance. Its texture x tells the tree shader which part a vertex
// belongs to: 0 to 4 a foliage lobe (the distant crown's one lobe is 0), -2 trunk and branches (near
// crown only), 6 to 8 (7 + cos a, with texture y = sin a) the flat octagon at y = 0 that the shader
// lays on the ground as the tree's shadow.
//
// The scatter reads a tile's cover (208 x 208 RGBA, 3.90625 m a pixel): on open ground (red 0, blue
// at most 60, alpha at most 35) a green of 104 is wood and takes a tree; a green of 0 is grass and
// takes one only in every third cell. It visits the tile's 33 x 33 cells of 6 pixels in a fixed
// order that steps 413 cells at a time, so the 256 trees of a full tile lie spread over it, and
// a seeded generator jitters each cell's pixel: the same tile always gets the same trees.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/mesh.h"

#include <cstdint>
#include <span>
#include <vector>

namespace city {

class skyline;

class flight_groves {
 public:
  static constexpr int CELLS = 33;             // cells a side
  static constexpr int STRIDE = 413;           // the visiting step through the 1089 cells
  static constexpr int MOST = 256;             // trees a tile gets at most
  static constexpr uint8_t WOOD = 104;         // green of wooded ground
  static constexpr float LOWEST = 1.0f;        // no tree below this relief height
  static constexpr float CROWN_LIFT = 4.4f;    // a scattered point stands this far above the relief
  static constexpr int SEED_OFFSET = 34677;    // the generator's seed is the tile id plus this

  // The near unit tree (five lobes, trunk and branches) or, when distant, the one-lobe crown.
  static engine::MeshRef crown(bool distant = false);

  // Appends to `plants` the trees the cover `survey` gives tile `id` (up to MOST, at the relief
  // height of `sky`); nothing unless the cover is exactly SIDE x SIDE x 4 bytes.
  static void scatter(const skyline& sky, int id, std::vector<engine::vec3>& plants, std::span<const uint8_t> survey);
};

}  // namespace city
