// Roofs of the aerial houses, flat or hipped. For now no roof is appended. The profile is the house
// row's real value: above 0 its fraction is the roof seed and 2 or more asks for a ridge (1.7 does
// not), so it must not be cut to a whole number on the way in.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <vector>

namespace city {

class flight_roofs {
 public:
  static void append(const std::vector<engine::vec2>& outline, int first, float height, float seed,
                     std::vector<engine::vec3>& positions, std::vector<engine::vec3>& normals,
                     std::vector<engine::vec2>& uv, std::vector<engine::vec2>& uv2,
                     std::vector<uint32_t>& triangles, float profile = 0.0f);
};

}  // namespace city
