// The five named shore places and the three coast models near them. For now `stream` loads no
// model; the table of places is complete.
#pragma once

#include "engine/core/math.h"

#include <array>

namespace city {

class drive;

class coast {
 public:
  static constexpr std::array<engine::vec2, 5> SPOTS{{{-4372.0f, 3877.45f},
                                                      {-1808.5f, -722.25f},
                                                      {636.32f, -437.88f},
                                                      {654.14f, -6151.24f},
                                                      {-715.8f, 2063.89f}}};
  static constexpr std::array<engine::vec2, 5> AIMS{{{-4324.0f, 3955.0f},
                                                     {-1840.0f, -747.0f},
                                                     {542.0f, -471.0f},
                                                     {664.72f, -6158.79f},
                                                     {-734.48f, 2052.26f}}};
  static constexpr std::array<engine::vec2, 5> PARKING{{{-4418.0f, 3736.0f},
                                                        {-1710.0f, -712.3f},
                                                        {287.0f, -535.77f},
                                                        {640.0f, -6146.2f},
                                                        {-622.0f, 1938.0f}}};
  static constexpr std::array<float, 5> HEADINGS{0.12f, -0.624f, 1.816f, -2.547f, 0.91f};

  void stream(drive& game, float x, float z);
};

}  // namespace city
