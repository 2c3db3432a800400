#include "maps/flight_roofs.h"

namespace city {

void flight_roofs::append(const std::vector<engine::vec2>& /*outline*/, int /*first*/, float /*height*/,
                          float /*seed*/, std::vector<engine::vec3>& /*positions*/,
                          std::vector<engine::vec3>& /*normals*/, std::vector<engine::vec2>& /*uv*/,
                          std::vector<engine::vec2>& /*uv2*/, std::vector<uint32_t>& /*triangles*/,
                          float /*profile*/) {}

}  // namespace city
