// Reading single pixels of a rendered picture for the region checks of the picture tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/core/math.h"
#include "engine/data/image.h"

namespace test {

struct Rgb {
  int r, g, b;
};

// The RGBA8 pixel under `p` (x right, y down), clamped into the picture.
inline Rgb pixel(const engine::Image& img, engine::vec2 p) {
  const int x = std::clamp(static_cast<int>(p.x), 0, img.width - 1),
            y = std::clamp(static_cast<int>(p.y), 0, img.height - 1);
  const uint8_t* c =
      &img.pixels[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
  return {c[0], c[1], c[2]};
}

}  // namespace test
