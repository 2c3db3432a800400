// Outfit codec and the phone's wardrobe pages. For now it keeps no saved looks and draws nothing.
#pragma once

#include <array>
#include <string>

namespace city {

class wardrobe {
 public:
  std::array<int, 3> looks{-1, -1, -1};  // saved outfit codes, -1 empty
  int replace = -1;

  void dispose();
  void preview();
  void act(const std::string& action);
};

}  // namespace city
