#include "characters/street_people.h"

#include "core/drive.h"

#include <memory>
#include <string>

namespace city {

void street_people::add(drive& game, int n) {
  if (n < 0 || n >= COUNT || n != static_cast<int>(game.pedestrians.size())) return;
  // In the live map tab a pedestrian is a bare marker without a figure; for now every figure is.
  auto figure = std::make_unique<walker>("pedestrian_" + std::to_string(n));
  figure->visible = false;
  walker* placed = static_cast<walker*>(game.add_child(std::move(figure)));
  game.pedestrians.push_back(placed);
  states.emplace_back();
}

void street_people::tick(drive& game, double dt) {
  // The bus rider: when the bus places it this step, nothing else happens to it.
  const size_t rider = static_cast<size_t>(transit::RIDER);
  if (rider < states.size() && rider < game.pedestrians.size() && game.pedestrians[rider] != nullptr) {
    game.boulevard->transit.ride(game, *game.pedestrians[rider], states[rider], static_cast<float>(dt));
  }
}

}  // namespace city
