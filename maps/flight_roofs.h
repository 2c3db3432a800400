// Roofs of the aerial houses, flat or hipped. For now no roof is appended.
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
                     std::vector<uint32_t>& triangles, int profile = 0);
};

}  // namespace city
