// Outfit codec and the phone's wardrobe pages. For now it draws nothing; it keeps the three saved
// looks and carries them and the avatar's outfit through the settings file (sections "wardrobe"
// and "avatar").
#pragma once

#include <array>
#include <string>

#include "engine/data/settings.h"

namespace city {

class town;
class walker;

class wardrobe {
 public:
  static constexpr int LIMIT = 4500;  // outfit codes are 0 .. LIMIT - 1

  std::array<int, 3> slots{-1, -1, -1};  // saved outfit codes, -1 empty
  int replace = -1;

  void dispose();
  void preview();
  void act(const std::string& action);
  // The saved looks from "wardrobe" (a value that is no code 0..4499 is an empty slot), then the
  // avatar dressed from "avatar": face, look with trousers, hair, accessory with build. The figure
  // wraps values out of range. Without an avatar only the slots are read.
  void restore(const engine::Settings& cfg, const town& district, walker* avatar);
  // The saved looks and the avatar's outfit into `cfg`.
  void save(engine::Settings& cfg, const walker* avatar) const;
};

}  // namespace city
