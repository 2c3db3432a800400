/*
 * Assembles two sets of outdoor furniture from boxes, rounds, balls, bars and pots, each baked
 * into one mesh. The helpers append to a kit passed by reference and keep no state of their own,
 * so their calls can be reordered without moving any part. Mirrored halves come from a sign of -1
 * or 1 multiplied into the coordinates. In the yard set the variant chooses the colours and the
 * item at the +x end, and the rest keeps its shape and place.
 */
#include "scenery/courtyard.h"

#include "core/furnish.h"
#include "engine/core/math.h"

#include <array>
#include <cmath>
#include <memory>

namespace city {

namespace {

// Angle in radians of cord c out of three: 0, 120 and 240 degrees.
float courtyard_third(int c) { return engine::TAU / 3.0f * static_cast<float>(c); }

// Body heights of the back rank by file: rook, knight, bishop, queen, king, bishop, knight, rook.
constexpr std::array<float, 8> BACK_HEIGHTS{0.114f, 0.131f, 0.148f, 0.172f, 0.181f, 0.148f, 0.131f, 0.114f};

// Foot, body and head overlap a little in height, so no gap shows between them.
void pawn(furnish& kit, float x, float z, std::string_view colour) {
  kit.round_at(x, 0.833f, z, 0.081f, 0.044f, colour);
  kit.round_at(x, 0.871f, z, 0.041f, 0.067f, colour);
  kit.piece(kit.ball, {x, 0.916f, z}, engine::vec3(0.064f), colour);
}

// A back-rank piece of file `file` at x, its side's centre toward -sign(x).
void officer(furnish& kit, int file, float x, float z, std::string_view colour) {
  const float h = BACK_HEIGHTS[static_cast<size_t>(file)];
  kit.round_at(x, 0.837f, z, 0.099f, 0.051f, colour);
  // The body's centre is raised by half its height, so its base stays at 0.831 whatever the file
  // and only the upper end moves.
  kit.round_at(x, 0.831f + h / 2.0f, z, 0.055f, h, colour);
  kit.round_at(x, 0.837f + h, z, 0.084f, 0.043f, colour);
  // Upper face of the collar, on which the head parts are placed. For the king, h = 0.181 gives
  // 1.0395, and his cross ends 0.08 above that.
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
      // The centre is one radius above the collar, so the ball just rests on it.
      kit.piece(kit.ball, {x, top + 0.031f, z}, engine::vec3(0.062f), colour);
      break;
    default:  // the rooks carry nothing more
      break;
  }
}

// Seven-segment strokes of the stall numbers 1, 2 and 3: (column, row) of each segment.
struct Stroke {
  int column, row;
};
// Column counts across x and row along z, with -z at the top of the digit. Crossbars have column 0
// and an even row, uprights column -1 or 1 and an odd row; numeral() relies on column 0 to tell
// them apart.
constexpr Stroke SEG_A{0, -2}, SEG_B{1, -1}, SEG_C{1, 1}, SEG_D{0, 2}, SEG_E{-1, 1}, SEG_G{0, 0};
constexpr std::array<std::array<Stroke, 5>, 3> DIGITS{{
    {SEG_B, SEG_C, SEG_C, SEG_C, SEG_C},  // 1 (repeats are skipped)
    {SEG_A, SEG_B, SEG_G, SEG_E, SEG_D},  // 2
    {SEG_A, SEG_B, SEG_G, SEG_C, SEG_D},  // 3
}};
// Strokes to draw for each digit. The count of 2 stops the digit 1 before its filler entries,
// which would otherwise stack equal boxes in one place.
constexpr std::array<int, 3> DIGIT_STROKES{2, 5, 5};
constexpr std::string_view PAINT = "f0deaf";

// Paints the digit j + 1 flat on the ground around z; j must be 0 to 2, as it indexes both tables.
// For j = 0 the two strokes lie at x = -1.262, 0.115 m either side of z, and join into one line.
void numeral(furnish& kit, int j, float z) {
  for (int k = 0; k < DIGIT_STROKES[static_cast<size_t>(j)]; ++k) {
    const Stroke s = DIGITS[static_cast<size_t>(j)][static_cast<size_t>(k)];
    const bool bar = s.column == 0;  // a, d and g lie across x
    kit.box(-1.39f + 0.128f * static_cast<float>(s.column), 0.058f, z + 0.115f * static_cast<float>(s.row),
            bar ? 0.258f : 0.054f, 0.006f, bar ? 0.054f : 0.235f, PAINT);
  }
}

void parking_sign(furnish& kit, float z) {
  constexpr float X = -6.65f;
  kit.box(X, 0.814f, z, 0.075f, 1.63f, 0.074f, courtyard::IRON);
  kit.box(X, 1.573f, z, 0.069f, 0.615f, 0.533f, "f6eddb");
  // Each layer of the sign sits a little further toward +x than the one behind it, board, blue
  // panel, then letter, so that no two faces share a plane and flicker.
  const float face = X + 0.04f;
  kit.box(face, 1.573f, z, 0.012f, 0.551f, 0.476f, "245e9e");
  // The letter P on the face: the stem, the top and middle bars and the bowl's side.
  const float lx = face + 0.009f;
  kit.box(lx, 1.573f, z - 0.09f, 0.006f, 0.38f, 0.06f, "fff5df");
  kit.box(lx, 1.733f, z + 0.0f, 0.006f, 0.06f, 0.2f, "fff5df");
  kit.box(lx, 1.593f, z + 0.0f, 0.006f, 0.06f, 0.2f, "fff5df");
  kit.box(lx, 1.663f, z + 0.1f, 0.006f, 0.2f, 0.06f, "fff5df");
}

void leaf(furnish& kit, const engine::vec3& at, const engine::vec3& size, std::string_view colour) {
  kit.piece(kit.ball, at, size, colour);
}

// Dresses one half of the yard, with s = -1 or 1 choosing the side in z.
void side_dressing(furnish& kit, float s, std::string_view accent, std::string_view flower) {
  for (int i = 0; i < 4; ++i) {
    const float fi = static_cast<float>(i);
    // The sine only varies the pot sizes in a repeatable way: about 0.78, 1.0, 0.72 and 0.58.
    kit.pot(2.07f + 0.48f * fi, 0.461f, 3.97f * s, 0.78f + 0.22f * std::sin(1.7f * fi), flower);
  }
  for (int j = 0; j < 4; ++j) {
    const float z = s * (0.4f + 0.695f * static_cast<float>(j));
    // The cord ends at 3.04, inside the lamp, whose top is at 3.063.
    kit.stem({4.79f, 3.28f, z}, {4.79f, 3.04f, z}, 0.014f, courtyard::IRON);
    kit.box(4.79f, 3.015f, z, 0.182f, 0.096f, 0.167f, "ffe4aa");
  }
  const engine::vec3 hook(4.79f, 3.28f, 2.84f * s);
  for (int c = 0; c < 3; ++c) {
    const float a = courtyard_third(c);
    const engine::vec3 end = hook + engine::vec3(0.182f * std::cos(a), -0.69f, 0.182f * std::sin(a));
    kit.stem(hook, end, 0.014f, courtyard::IRON);
  }
  kit.pot(hook.x, 2.364f, hook.z, 0.82f, flower);
  for (int l = 0; l < 6; ++l) {
    // Six steps of 1.05 radians come to almost exactly one full turn, so the leaves ring the
    // basket evenly.
    const float a = 1.05f * static_cast<float>(l);
    leaf(kit, {hook.x + 0.17f * std::cos(a), 2.2f - 0.06f * static_cast<float>(l % 3), hook.z + 0.17f * std::sin(a)},
         {0.07f, 0.2f, 0.06f}, l % 2 == 0 ? "538054" : "85a85e");
  }
  kit.box(6.41f, 0.94f, 1.48f * s, 0.46f, 0.085f, 0.45f, accent);
  kit.box(6.41f, 0.94f + 0.06f, 1.48f * s, 0.25f, 0.036f, 0.31f, courtyard::IRON);
}

void bins(furnish& kit) {
  constexpr std::array<std::string_view, 3> LABELS{"428c96", "f09b51", "65b693"};
  for (int b = 0; b < 3; ++b) {
    const float z = -0.52f + 0.52f * static_cast<float>(b);
    kit.box(6.43f, 0.67f, z, 0.49f, 1.34f, 0.47f, courtyard::IRON);
    const float face = 6.43f - 0.25f;
    kit.box(face, 1.0f, z, 0.012f, 0.42f, 0.36f, LABELS[static_cast<size_t>(b)]);
    // Moved 4 mm further out than the label it crosses, so that it shows in front of it.
    kit.box(face - 0.004f, 1.12f, z, 0.012f, 0.05f, 0.24f, "172432");
    kit.box(face, 0.3f, z, 0.012f, 0.42f, 0.4f, courtyard::WOOD);
  }
}

void cabinets(furnish& kit, std::string_view accent) {
  constexpr std::array<std::string_view, 3> COVERS{"f4dea9", "cd7348", "76a99b"};
  constexpr std::array<float, 3> SHELVES{0.39f, 0.8f, 1.21f};
  for (int c = -1; c <= 1; c += 2) {
    const float z = 0.405f * static_cast<float>(c);
    // The back and sides of the cabinet, open toward -x.
    kit.box(6.67f, 0.71f, z, 0.04f, 1.42f, 0.785f, courtyard::WOOD);
    kit.box(6.46f, 0.71f, z - 0.37f, 0.47f, 1.42f, 0.045f, courtyard::WOOD);
    kit.box(6.46f, 0.71f, z + 0.37f, 0.47f, 1.42f, 0.045f, courtyard::WOOD);
    for (int shelf = 0; shelf < 3; ++shelf) {
      const float y = SHELVES[static_cast<size_t>(shelf)];
      kit.box(6.46f, y, z, 0.45f, 0.025f, 0.7f, courtyard::IRON);
      for (int book = 0; book < 6; ++book) {
        // Heights vary with shelf plus book, between 0.16 and 0.31 m, which fits the 0.41 m from
        // one shelf to the next.
        const float h = 0.232f + 0.07f * std::sin(static_cast<float>(shelf + book));
        // 0.0125 is half the shelf's thickness, so each book stands on the board. The first one,
        // 0.232 high on the shelf at 0.39, is centred at 0.5185.
        kit.box(6.5f, y + 0.0125f + h / 2.0f, z - 0.3f + 0.12f * static_cast<float>(book), 0.26f, h, 0.107f,
                COVERS[static_cast<size_t>((shelf + book) % 3)]);
      }
    }
  }
  kit.box(6.46f, 1.5f, 0.0f, 0.79f, 0.124f, 1.879f, accent);
}

void bicycle(furnish& kit, std::string_view accent) {
  for (const float pair : {-1.0f, 1.0f}) {
    // The two rack hoops are not mirror images: each runs 0.21 m toward +z from its first post.
    const float z0 = pair < 0.0f ? -0.69f : 0.69f, z1 = pair < 0.0f ? -0.48f : 0.9f;
    kit.stem({6.4f, 0.02f, z0}, {6.4f, 0.9f, z0}, 0.056f, courtyard::IRON);
    kit.stem({6.4f, 0.02f, z1}, {6.4f, 0.9f, z1}, 0.056f, courtyard::IRON);
    kit.stem({6.4f, 0.9f, z0}, {6.4f, 0.9f, z1}, 0.056f, courtyard::IRON);
  }
  constexpr float X = 6.05f, HUB = 0.376f, R = 0.3145f;  // ring centre line between 0.292 and 0.337
  const engine::vec3 bracket(X, 0.37f, 0.0f), saddle(X, 0.849f, -0.306f), head(X, 0.849f, 0.306f);
  for (const float side : {-1.0f, 1.0f}) {
    const engine::vec3 hub(X, HUB, 0.575f * side);
    // The tyre is a ring of 20 straight bars. Each ends where the next begins, and the last closes
    // the circle.
    for (int k = 0; k < 20; ++k) {
      const float a0 = courtyard::TWENTIETH * static_cast<float>(k), a1 = a0 + courtyard::TWENTIETH;
      kit.stem(hub + engine::vec3(0.0f, R * std::cos(a0), R * std::sin(a0)),
               hub + engine::vec3(0.0f, R * std::cos(a1), R * std::sin(a1)), 0.045f, courtyard::IRON);
    }
    for (int k = 0; k < 6; ++k) {
      // Twenty twentieths over six is a sixth of a turn. The spokes stop at 0.29, just short of
      // the tyre's inner edge at 0.292.
      const float a = courtyard::TWENTIETH * 20.0f / 6.0f * static_cast<float>(k);
      kit.stem(hub, hub + engine::vec3(0.0f, 0.29f * std::cos(a), 0.29f * std::sin(a)), 0.008f, "aebac2");
    }
    // Both wheels get bars to saddle, head and bracket alike; the three bars after the loop
    // complete the frame.
    kit.stem(hub, saddle, 0.02f, courtyard::IRON);
    kit.stem(hub, head, 0.02f, courtyard::IRON);
    kit.stem(hub, bracket, 0.03f, accent);
  }
  kit.stem(saddle, bracket, 0.035f, accent);
  kit.stem(head, bracket, 0.035f, accent);
  kit.stem(saddle, head, 0.035f, accent);
  kit.box(X, 0.88f, -0.36f, 0.1f, 0.04f, 0.22f, courtyard::IRON);
  kit.stem(head, head + engine::vec3(0.0f, 0.12f, 0.05f), 0.03f, courtyard::IRON);
  kit.box(X, 0.98f, 0.37f, 0.506f, 0.03f, 0.03f, courtyard::IRON);
}

}  // namespace

engine::MeshRef courtyard::layout(int v) {
  // The wrapped value indexes the colour tables, so negative input has to be brought into range
  // first: -1 gives variant 2, and 4 gives variant 1.
  const size_t variant = static_cast<size_t>(engine::mod_pos(v, VARIANTS));
  const std::string_view accent = ACCENTS[variant], flower = FLOWERS[variant];
  furnish kit;
  for (int j = 0; j < 3; ++j) {
    const float z = STALL_FIRST + STALL_STEP * static_cast<float>(j);
    for (const float dz : {-0.52f, 0.52f}) kit.box(WHEEL_STOP_X, 0.145f, z + dz, 0.032f, 0.09f, 0.26f, "ffd680");
    numeral(kit, j, z);
  }
  parking_sign(kit, -4.18f);
  parking_sign(kit, 4.07f);
  for (const float s : {-1.0f, 1.0f}) side_dressing(kit, s, accent, flower);
  switch (variant) {
    case 0:
      bins(kit);
      break;
    case 1:
      cabinets(kit, accent);
      break;
    default:
      bicycle(kit, accent);
      break;
  }
  return kit.bake();
}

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
        // Comparing the signs gives diagonally opposite corners the same colour.
        kit.pot(fs * (3.86f + 0.84f * fi), 0.535f, 3.71f * ft, 0.66f + 0.24f * std::sin(2.7f * fi), s == t ? PINK : CREAM);
      }
      for (int i = 0; i < 12; ++i) {
        // Each pass plants half a fence, from 0.222 to 5.711 m on its side of z = 0, so the two
        // halves together give 24 pickets at each end.
        kit.box(6.0f * fs, 0.412f, ft * (0.222f + 0.499f * static_cast<float>(i)), 0.036f, 0.748f, 0.038f, IRON);
      }
    }
  }
  return kit.bake();
}

}  // namespace city
