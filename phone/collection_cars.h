// The three collectable cars that the wallet sells as goods 4, 5 and 6: what each puts on the
// player's car, a small vector side view of each drawn with the phone's kit, the shop tile of page
// 15 and the large view of the wallet's purchase question. No state: two constant tables and four
// operations, which the wallet reaches as its `CARS`.
//
// The side view is drawn in its own units: about 100 wide, y down, the nose to the right, the
// wheels' ground line near y = 41. `draw_car` places that drawing with a translation and a scale
// and puts the phone's transform back afterwards.
#pragma once

#include <array>
#include <string_view>

#include "engine/core/math.h"

namespace city {

class drive;
class handset;

class collection_cars {
 public:
  // What a preset puts on the car: indices into the car model's BODIES, RIMS, PALETTE and
  // LIGHTS/GLOW, the window film's tint step and the sport kit's side skirts.
  struct model {
    std::string_view good;  // the good's name in the shop
    int body;
    int rims;
    int paint;
    int film;
    int glow;
    bool skirts;
  };
  static constexpr int COUNT = 3;
  static constexpr int FIRST_GOOD = 4;  // the wallet's good of preset 0; presets follow in order
  static constexpr std::array<model, COUNT> MODELS{{
      {"Каскад", 0, 1, 2, 1, 2, true},
      {"Север", 3, 0, 4, 3, 1, false},
      {"Форсаж", 2, 2, 1, 2, 3, true},
  }};
  // The roof outline of each side view, from the tail to the windscreen's foot.
  static constexpr std::array<std::array<engine::vec2, 5>, COUNT> ROOF{{
      {{{12, 21}, {33, 10}, {40, 9}, {54, 9}, {73, 21}}},
      {{{7, 21}, {10, 4}, {52, 4}, {60, 6}, {70, 20}}},
      {{{16, 23}, {34, 13}, {45, 12}, {55, 13}, {72, 23}}},
  }};
  // The tile of page 15 for preset n: (19, 167 + 81 n), 284 x 74 phone units.
  static constexpr float TILE_X = 19.0f, TILE_TOP = 167.0f, TILE_STEP = 81.0f;
  static constexpr float TILE_WIDTH = 284.0f, TILE_HEIGHT = 74.0f;
  static constexpr std::string_view OWNED_PLATE = "184847";

  // Puts preset `index` on the player's car: body, rims and paint for this game, window film,
  // underglow and side skirts as the settings file keeps them. An index outside the table does
  // nothing.
  static void apply(drive& game, int index);
  // The side view of preset `index` with its origin at `at` (phone units), `scale` phone units a
  // drawing unit. Draws only while the phone draws (its `pen` is set).
  static void draw_car(const handset& phone, engine::vec2 at, float scale, int index);
  // The shop tile of preset `index` with the good's `title` and `price`; when `enabled` it is the
  // hit area of the wallet's "item" action for the good (with the phone's "priv" prefix).
  static void entry(handset& phone, int index, std::string_view title, int price, bool owned, bool enabled);
  // The large view of the purchase question, with the body style's and rim style's names below.
  static void preview(const handset& phone, int index);
};

}  // namespace city
