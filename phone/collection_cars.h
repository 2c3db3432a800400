// The three ready-made cars of the shop. For now applying one changes nothing and they draw
// nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace city {

class drive;
class handset;

class collection_cars {
 public:
  static void apply(drive& game, int index);
  // One shop tile of page 15 (its hit area "item" + (4 + index) when enabled).
  static void entry(handset& phone, int index, std::string_view title, int64_t price, bool owned,
                    bool enabled);
  // The large view of the purchase question.
  static void preview(handset& phone, int index);
};

}  // namespace city
