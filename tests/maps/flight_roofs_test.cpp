// The roof builder of the aerial houses as the house batch calls it.
#include "maps/flight_roofs.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// The house row's profile is a real: 2 or more asks for a ridge and 1.7 does not, so the seam must
// not cut it to a whole number on the way in.
TEST(FlightRoofs, TakesTheRowProfileAsAReal) {
  using Append = void (*)(const std::vector<engine::vec2>&, int, float, float, std::vector<engine::vec3>&,
                          std::vector<engine::vec3>&, std::vector<engine::vec2>&, std::vector<engine::vec2>&,
                          std::vector<uint32_t>&, float);
  static_assert(std::is_same_v<decltype(&city::flight_roofs::append), Append>);
  SUCCEED();
}

}  // namespace
