// Courtyard dressing built on the mesh kit. `layout` is the yard detail set in three variants that
// every parking yard shows: the stall markings and numbers, two parking signs, the pots on the
// planter beds, the string of small lamps with a hanging basket on each side, two post tops and the
// variant's item at the yard's +x end (waste bins, book-exchange cabinets or a bicycle at a rack).
// `square` is the outdoor chess set that stands on every
// chess-table square beside the main road: the pieces in their starting places on the table top,
// the flower pots at the four corners and the two picket fences at x = ±6 (the table and the
// board themselves are not part of it). Each call builds a new mesh on a fresh kit: a user builds it
// once and shares it among its squares.
#pragma once

#include "engine/scene/mesh.h"

#include <array>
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

  static constexpr int VARIANTS = 3;
  // Accent and flower colours of the yard detail by variant.
  static constexpr std::array<std::string_view, VARIANTS> ACCENTS{"ee8947", "51afbd", "c0424b"};
  static constexpr std::array<std::string_view, VARIANTS> FLOWERS{"f1cf6b", "f7e6be", "ea739a"};
  static constexpr float STALL_FIRST = -2.97f, STALL_STEP = 2.86f;  // stall centres along z
  static constexpr float TWENTIETH = 0.31415927f;                    // a twentieth of a turn
  static constexpr float WHEEL_STOP_X = -6.283f;                     // inner face of the stops

  // The yard detail set of variant `v` (taken modulo 3, non-negative) in the yard's own frame.
  static engine::MeshRef layout(int v);
  static engine::MeshRef square();
};

}  // namespace city
