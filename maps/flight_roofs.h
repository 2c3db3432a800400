// Roofs of the aerial houses, flat or hipped, tagged for the house shader. The house batch calls
// `append` once per footprint while it meshes an aerial tile, after it has put one roof vertex per
// outline point (at the roof height, facing up) into its arrays and before it adds the walls.
//
// The roof tag, the second texture coordinates of every roof vertex, is one value per footprint:
// x = 8 + half length (+ 1024 when hipped), y = round(4 x half width) + 0.999 x seed. Walls carry
// (seed, edge length / 2), whose x is below 1, so a shader tells roof from wall by x >= 8, a hipped
// roof by x >= 1024, and reads the half width in quarter metres from y's whole part and the seed from
// its fraction. Half length and half width are those of the footprint's box along and across its
// longest edge; the first texture coordinates are a roof vertex's place in that box, from its middle.
//
// The profile is the house row's real value: above 0 its fraction is the roof seed and 2 or more
// asks for a ridge (1.7 does not), so it must not be cut to a whole number on the way in. At 0 or
// less the roof decides by itself: a ridge when the seed exceeds 0.52 and the box is more than 1.16
// times as long as wide. Only a near-rectangle of four points with a half width between 2 and 16 m
// is hipped; everything else gets a flat roof.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <vector>

namespace city {

class flight_roofs {
 public:
  static constexpr float TAG = 8.0f;       // roof tags start here
  static constexpr float HIPPED = 1024.0f;  // added to the tag of a hipped roof
  static constexpr float RIDGE_CAP = 4.2f;  // the highest ridge above the wall tops
  static constexpr float RIDGE_RISE = 0.41f;  // ridge height per metre of half width
  static constexpr float HIP_RUN = 0.82f;     // each hip ends the ridge this many half widths short

  // `first` is the index of the roof vertex of outline[0] in the shared arrays; those n vertices get
  // their texture and second coordinates here, a hipped roof appends two ridge vertices to all four
  // vertex arrays, and the roof's triangles go into `triangles`. An outline of fewer than three
  // points, or one whose vertices are not all in the arrays, gets no triangles.
  static void append(const std::vector<engine::vec2>& outline, int first, float height, float seed,
                     std::vector<engine::vec3>& positions, std::vector<engine::vec3>& normals,
                     std::vector<engine::vec2>& uv, std::vector<engine::vec2>& uv2,
                     std::vector<uint32_t>& triangles, float profile = 0.0f);

  // Whether a roof of this box and profile wants a ridge (the first test of a hipped roof).
  static bool ridge_wanted(engine::vec2 half, float seed, float profile);
};

}  // namespace city
