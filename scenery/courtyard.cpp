#include "scenery/courtyard.h"

#include "core/furnish.h"

#include <array>
#include <cmath>
#include <memory>

namespace city {

namespace {

// Body heights of the back rank by file: rook, knight, bishop, queen, king, bishop, knight, rook.
constexpr std::array<float, 8> BACK_HEIGHTS{0.114f, 0.131f, 0.148f, 0.172f, 0.181f, 0.148f, 0.131f, 0.114f};

void pawn(furnish& kit, float x, float z, std::string_view colour) {
  kit.round_at(x, 0.833f, z, 0.081f, 0.044f, colour);
  kit.round_at(x, 0.871f, z, 0.041f, 0.067f, colour);
  kit.piece(kit.ball, {x, 0.916f, z}, engine::vec3(0.064f), colour);
}

// A back-rank piece of file `file` at x, its side's centre toward -sign(x).
void officer(furnish& kit, int file, float x, float z, std::string_view colour) {
  const float h = BACK_HEIGHTS[static_cast<size_t>(file)];
  kit.round_at(x, 0.837f, z, 0.099f, 0.051f, colour);
  kit.round_at(x, 0.831f + h / 2.0f, z, 0.055f, h, colour);
  kit.round_at(x, 0.837f + h, z, 0.084f, 0.043f, colour);
  const float top = 0.837f + h + 0.0215f;
  switch (file) {
    case 4:  // the king's cross
      kit.box(x, top + 0.04f, z, 0.014f, 0.08f, 0.014f, colour);
      kit.box(x, top + 0.05f, z, 0.014f, 0.014f, 0.05f, colour);
      break;
    case 1:
    case 6: {  // the knight's head, set toward the centre
      const float inward = x > 0.0f ? -0.024f : 0.024f;
      kit.box(x + inward, top + 0.025f, z, 0.07f, 0.05f, 0.04f, colour);
      break;
    }
    case 2:
    case 3:
    case 5:
      kit.piece(kit.ball, {x, top + 0.031f, z}, engine::vec3(0.062f), colour);
      break;
    default:  // the rooks carry nothing more
      break;
  }
}

}  // namespace

engine::MeshRef courtyard::square() {
  furnish kit;
  for (int side = -1; side <= 1; side += 2) {
    const std::string_view colour = side > 0 ? LIGHT : DARK;
    for (int j = 0; j < 8; ++j) {
      const float z = (static_cast<float>(j) - 3.5f) * FILE_STEP;
      // The king's pawn has moved two squares.
      pawn(kit, static_cast<float>(side) * (j == 4 ? 0.068f : 0.34f), z, colour);
      officer(kit, j, static_cast<float>(side) * 0.476f, z, colour);
    }
  }
  for (int s = -1; s <= 1; s += 2) {
    for (int t = -1; t <= 1; t += 2) {
      const float fs = static_cast<float>(s), ft = static_cast<float>(t);
      for (int i = 0; i < 3; ++i) {
        const float fi = static_cast<float>(i);
        kit.pot(fs * (3.86f + 0.84f * fi), 0.535f, 3.71f * ft, 0.66f + 0.24f * std::sin(2.7f * fi), s == t ? PINK : CREAM);
      }
      for (int i = 0; i < 12; ++i) {
        kit.box(6.0f * fs, 0.412f, ft * (0.222f + 0.499f * static_cast<float>(i)), 0.036f, 0.748f, 0.038f, IRON);
      }
    }
  }
  return kit.bake();
}

}  // namespace city
