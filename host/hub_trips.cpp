// Group trips in the room: a passenger proposes a route to the driver whose car carries him. The
// host passes the proposal on only to that driver, naming the passenger from his connection, and
// only for the four routes 0 to 3; the trip itself travels in the driver's pose line.
#include <algorithm>
#include <array>
#include <cmath>

#include "host/hub.h"

namespace city_host {

namespace {

using engine::Json;

constexpr int64_t ROUTES = 4;

// "suggestTrip" {peer, route}: the passenger proposes route 0..3 to his driver.
void suggest_trip(hub& h, Client& sender, const Json& line) {
  const std::optional<double> peer = engine::json_number_at(line, "peer");
  const std::optional<double> route = engine::json_number_at(line, "route");
  if (!sender.joined || sender.driver == 0 || !peer || !route) return;
  if (*peer != static_cast<double>(sender.driver)) return;
  if (std::floor(*route) != *route || *route < 0.0 || *route >= static_cast<double>(ROUTES)) return;
  Client* driver = h.find(sender.driver);
  if (driver == nullptr || !driver->joined ||
      std::find(driver->crew.begin(), driver->crew.end(), sender.id) == driver->crew.end()) {
    return;
  }
  h.send_line(*driver, Json{{"op", "suggestTrip"}, {"peer", sender.id}, {"route", static_cast<int64_t>(*route)}});
}

constexpr std::array<Op, 1> TABLE{{
    {"suggestTrip", suggest_trip},
}};

}  // namespace

const std::span<const Op> TRIP_OPS{TABLE};

}  // namespace city_host
