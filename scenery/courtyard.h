// Courtyard dressing built on the mesh kit. `square` is the outdoor chess set that stands on every
// chess-table square beside the main road: the pieces in their starting places on the table top,
// the flower pots at the four corners and the two picket fences at x = ±6 (the table and the
// board themselves are not part of it). Each call builds a new mesh on a fresh kit: a user builds it
// once and shares it among its squares.
#pragma once

#include "engine/scene/mesh.h"

#include <string_view>

namespace city {

class courtyard {
 public:
  static constexpr std::string_view IRON = "273745";
  static constexpr std::string_view WOOD = "c88655";
  static constexpr std::string_view LIGHT = "ffdfac";  // the light pieces, on the +x side
  static constexpr std::string_view DARK = "242531";   // the dark pieces, on the -x side
  static constexpr std::string_view PINK = "e57697";
  static constexpr std::string_view CREAM = "ffe0ac";
  static constexpr float FILE_STEP = 0.136f;  // m between files, along z

  static engine::MeshRef square();
};

}  // namespace city
