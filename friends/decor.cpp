/*
 * Builds the inside of a shop or an apartment out of boxes, drums, balls and stems, and records
 * which floor areas are blocked. arrange() is the entry: it clears the footprints, draws the
 * shell, adds the furniture for the chosen kind and bakes the pieces into one mesh. Drawing and
 * blocking are separate steps, so a piece that is moved or resized needs its solid() call changed
 * as well. The room is centred on the origin with y up, the counter and the inner rooms toward
 * negative z and the entrance at positive z.
 */
#include "friends/decor.h"

#include <cmath>
#include <string>

namespace city {

using engine::quat;
using engine::vec3;

namespace {

// Half the inner size: the room spans x -5 to 5 and z -6 to 6. Walls, windows and planks are
// placed from these values, but much of the furniture uses plain coordinates and would not follow
// a change.
constexpr float HALF_X = 5.0f, HALF_Z = 6.0f;
// Height and thickness of the inner partitions. portal() uses both too, so its infill lines up
// with the walls beside it.
constexpr float PARTITION = 3.72f, WALL = 0.154f;
constexpr float FRONT_WALL_Z = -2.13f;  // the bedroom and washroom fronts
// Centre lines of the two partitions that run along z, so their faces lie half of WALL to either
// side.
constexpr float BEDROOM_X = -0.68f, WASHROOM_X = 1.694f;
constexpr std::string_view PARTITION_TONE = "e8d2b1";

// The angle is in radians, and glm expects the unit axis given here. The same holds for the two
// helpers below.
quat about_y(float a) {
  return glm::angleAxis(a, vec3(0.0f, 1.0f, 0.0f));
}
quat about_x(float a) {
  return glm::angleAxis(a, vec3(1.0f, 0.0f, 0.0f));
}
quat about_z(float a) {
  return glm::angleAxis(a, vec3(0.0f, 0.0f, 1.0f));
}

}  // namespace

// Takes the centre and full size of a footprint and stores its low corner and size, widened by
// GROW on all four sides. With x 2 and w 1 the stored span starts at 1.5 - GROW and is 1 + 2 *
// GROW wide.
void decor::solid(float x, float z, float w, float d) {
  blocked.push_back({x - w / 2.0f - GROW, z - d / 2.0f - GROW, w + 2.0f * GROW, d + 2.0f * GROW});
}

void decor::tilted_box(const vec3& centre, const vec3& size, const quat& turn, std::string_view colour) {
  piece(cube, centre, size, colour, turn);
}

engine::MeshRef decor::arrange(int kind, std::string_view tint) {
  // Footprints would pile up from the previous layout if arrange() ran again without this.
  blocked.clear();
  // The shell comes with any kind, so an unknown kind still yields a bare room with its two corner
  // plants.
  shell(kind, tint);
  if (kind == 3) {
    apartment(tint);
  } else if (kind >= 0 && kind <= 2) {
    counter(tint);
    // Two rows on each side of the aisle give four stands. Kind 0 skips both branches in the loop
    // because coffee() places its own tables.
    static constexpr std::array<float, 2> ROWS{-0.67f, 2.69f};
    if (kind == 0) coffee();
    for (float side : {-1.0f, 1.0f}) {
      for (float z : ROWS) {
        if (kind == 1) bookcase(3.34f * side, z);
        if (kind == 2) flower_stand(3.34f * side, z);
      }
    }
  }
  return bake();
}

// ---- the shell ---------------------------------------------------------------------------------

void decor::window(float side, float z, int index) {
  const float face = side * (HALF_X - 0.012f);  // the glass, just in front of the wall
  // Offsets multiplied by this point into the room on either wall. On the right wall face is 4.988
  // and in is -1, so the frame at 0.03 lands on x 4.958.
  const float in = -side;                       // toward the room
  constexpr float W = 3.0f, BOTTOM = 0.78f, TOP = 3.28f;
  const float h = TOP - BOTTOM, mid = (TOP + BOTTOM) / 2.0f;
  box(face, mid, z, 0.01f, h, W, "87aab6");
  // The skyline behind the glass: six buildings with two rows of lit windows on the taller ones.
  for (int k = 0; k < 6; ++k) {
    // The height stays between 0.046 and 0.614, so no building vanishes or turns inside out.
    // Adding index gives the three windows of a wall different skylines.
    const float tall = 0.33f + 0.284f * std::sin(7.7f * static_cast<float>(k) + static_cast<float>(index));
    const float bz = z - W / 2.0f + 0.25f + 0.5f * static_cast<float>(k);
    // Glass, buildings and lights are thin layers whose front faces lie 0.005, 0.008 and 0.011 in
    // from face. The steps keep them from sharing a plane and flickering.
    box(face + in * 0.006f, BOTTOM + tall / 2.0f, bz, 0.004f, tall, 0.44f, "4d6473");
    // The lower row of lights sits 0.15 below the roof line, so on a building shorter than this it
    // would come close to the sill or drop under it.
    if (tall > 0.24f) {
      for (int row = 0; row < 2; ++row) {
        for (int c = 0; c < 3; ++c) {
          box(face + in * 0.009f, BOTTOM + tall - 0.07f - 0.08f * static_cast<float>(row),
              bz - 0.12f + 0.12f * c, 0.004f, 0.035f, 0.05f, "ffd795");
        }
      }
    }
  }
  // Frame, mullions and transom.
  const float frame = face + in * 0.03f;
  box(frame, TOP + 0.03f, z, 0.06f, 0.06f, W + 0.12f, IRON);
  box(frame, BOTTOM - 0.03f, z, 0.06f, 0.06f, W + 0.12f, IRON);
  // The extra 0.12 makes the side posts reach the outer edges of the top and bottom bars, which
  // closes the corners of the frame.
  for (float e : {-1.0f, 1.0f}) box(frame, mid, z + e * (W / 2.0f + 0.03f), 0.06f, h + 0.12f, 0.06f, IRON);
  for (int m = -1; m <= 1; ++m) box(frame, mid, z + 0.75f * static_cast<float>(m), 0.04f, h, 0.035f, IRON);
  box(frame, 2.5f, z, 0.04f, 0.04f, W, IRON);
  // Wood jambs and a pelmet of three slats.
  for (float e : {-1.0f, 1.0f})
    box(face + in * 0.07f, mid, z + e * (W / 2.0f + 0.1f), 0.14f, h + 0.2f, 0.08f, WOOD);
  for (int s = 0; s < 3; ++s) {
    box(face + in * (0.05f + 0.05f * s), TOP + 0.1f + 0.035f * s, z, 0.045f, 0.03f, W + 0.3f, WOOD);
  }
  // The deep sill with its latch, and the radiator with 16 ribs under it.
  box(face + in * 0.16f, 0.742f, z, 0.32f, 0.05f, W + 0.3f, WOOD);
  box(face + in * 0.05f, 1.55f, z + 0.02f, 0.03f, 0.12f, 0.04f, BRASS);
  // Sixteen ribs at 0.12 span 1.8, so they run from z - 0.9 to z + 0.9 and stay centred under the
  // window.
  for (int r = 0; r < 16; ++r) {
    box(face + in * 0.12f, 0.4f, z - 0.9f + 0.12f * static_cast<float>(r), 0.08f, 0.5f, 0.06f, LINEN);
  }
  box(face + in * 0.12f, 0.14f, z, 0.06f, 0.04f, 1.9f, LINEN);
  // The rolled blind: two slats (three in the middle window), two cords and a brass weight.
  const int slats = index == 1 ? 3 : 2;
  for (int s = 0; s < slats; ++s) {
    box(face + in * 0.1f, TOP - 0.06f - 0.05f * s, z, 0.05f, 0.04f, W - 0.1f, LINEN);
  }
  for (float e : {-0.6f, 0.6f}) box(face + in * 0.12f, TOP - 0.45f, z + e, 0.008f, 0.7f, 0.008f, LINEN);
  // Only one of the two cords carries the weight, which starts where the cord ends, about 0.8
  // below TOP.
  round_at(face + in * 0.12f, TOP - 0.82f, z + 0.6f, 0.035f, 0.05f, BRASS);
}

void decor::shell(int kind, std::string_view tint) {
  // Floor: a walnut slab under 25 by 5 planks.
  box(0.0f, -0.06f, 0.0f, 2.0f * HALF_X + 0.4f, 0.1f, 2.0f * HALF_Z + 0.4f, WALNUT);
  // 25 planks of 0.4 and 5 of 2.4 cover the 10 by 12 floor exactly. Each is drawn 0.008 short, so
  // the dark slab shows through as a seam.
  for (int i = 0; i < 25; ++i) {
    for (int j = 0; j < 5; ++j) {
      // Mixes both indices into a tone from 0 to 4, so neighbouring rows get different patterns.
      // Plank i 1, j 1 gives 12 % 5 = 2, and i 2, j 1 gives 16 % 5 = 1.
      const std::string_view tone = PLANKS[static_cast<size_t>((3 * i + 8 * j + i * j) % 5)];
      box(-HALF_X + 0.2f + 0.4f * static_cast<float>(i), 0.0f, -HALF_Z + 1.2f + 2.4f * static_cast<float>(j),
          0.392f, 0.02f, 2.392f, tone);
    }
  }
  box(0.0f, HEIGHT + 0.05f, 0.0f, 2.0f * HALF_X + 0.4f, 0.1f, 2.0f * HALF_Z + 0.4f, "eed7b6");
  // Back wall in the tint; front wall with the double door.
  box(0.0f, HEIGHT / 2.0f, -HALF_Z - 0.1f, 2.0f * HALF_X + 0.4f, HEIGHT + 0.2f, 0.2f, tint);
  constexpr float DOOR_W = 1.95f, DOOR_H = 2.36f;
  constexpr std::string_view FRONT = "e2c9a7";
  // Width of the wall on each side of the doorway, out to the outer face of the side wall: 5.2 -
  // 0.975 = 4.225. Its centre is then 3.0875, so the panel runs from 0.975 to 5.2.
  const float side_w = HALF_X + 0.2f - DOOR_W / 2.0f;
  for (float e : {-1.0f, 1.0f}) {
    box(e * (DOOR_W / 2.0f + side_w / 2.0f), HEIGHT / 2.0f, HALF_Z + 0.1f, side_w, HEIGHT + 0.2f, 0.2f,
        FRONT);
  }
  box(0.0f, (DOOR_H + HEIGHT) / 2.0f, HALF_Z + 0.1f, DOOR_W, HEIGHT - DOOR_H, 0.2f, FRONT);
  for (float e : {-1.0f, 1.0f})
    box(e * (DOOR_W / 2.0f - 0.04f), DOOR_H / 2.0f, HALF_Z - 0.02f, 0.08f, DOOR_H, 0.06f, IRON);
  box(0.0f, DOOR_H - 0.04f, HALF_Z - 0.02f, DOOR_W, 0.08f, 0.06f, IRON);
  for (float e : {-1.0f, 1.0f}) {
    // A quarter of the doorway is the middle of one leaf, at x 0.4875 or -0.4875. The handles sit
    // at 0.12 from the centre, on the edges where the leaves meet.
    const float cx = e * DOOR_W / 4.0f;
    box(cx, DOOR_H / 2.0f - 0.02f, HALF_Z + 0.01f, DOOR_W / 2.0f - 0.1f, DOOR_H - 0.12f, 0.04f, WOOD);
    box(cx, 1.45f, HALF_Z - 0.015f, DOOR_W / 2.0f - 0.36f, 1.2f, 0.012f, "6f8a99");
    box(e * 0.12f, 1.05f, HALF_Z - 0.04f, 0.03f, 0.32f, 0.03f, BRASS);
  }
  // Side walls with skirting, cornice and three windows each.
  constexpr std::string_view SIDE = "e9d2b3";
  for (float e : {-1.0f, 1.0f}) {
    box(e * (HALF_X + 0.1f), HEIGHT / 2.0f, 0.0f, 0.2f, HEIGHT + 0.2f, 2.0f * HALF_Z + 0.4f, SIDE);
    box(e * (HALF_X - 0.015f), 0.16f, 0.0f, 0.03f, 0.32f, 2.0f * HALF_Z, WALNUT);
    box(e * (HALF_X - 0.03f), 3.45f, 0.0f, 0.06f, 0.12f, 2.0f * HALF_Z, WALNUT);
    // The index, not the position, selects the skyline and the number of blind slats, so opposite
    // windows look alike.
    for (size_t j = 0; j < WINDOWS.size(); ++j) window(e, WINDOWS[j], static_cast<int>(j));
  }
  // Ceiling beams and pendant lamps at each window row.
  for (float z : WINDOWS) {
    box(0.0f, 3.624f + 0.09f, z, 2.0f * HALF_X, 0.18f, 0.22f, WALNUT);
    for (float e : {-1.0f, 1.0f}) {
      const float x = 2.28f * e;
      box(x, 3.2f, z, 0.015f, 0.64f, 0.015f, IRON);
      round_at(x, 2.89f, z, 0.09f, 0.1f, BRASS);
      round_at(x, 2.74f, z, 0.576f, 0.2f, IRON);
      // The pale disc reaches just below the rim of the shade, which ends at 2.64, so it is
      // visible from underneath.
      round_at(x, 2.636f, z, 0.52f, 0.012f, "ffebac");
    }
  }
  // Battens beside each back corner.
  for (float e : {-1.0f, 1.0f}) {
    for (int i = 0; i < 9; ++i) {
      box(e * (3.125f + 0.191f * static_cast<float>(i)), HEIGHT / 2.0f, -HALF_Z + 0.025f, 0.07f, HEIGHT,
          0.05f, WOOD);
    }
  }
  for (float e : {-1.0f, 1.0f}) {
    pot(4.22f * e, 0.0f, 5.0f, 1.62f, "eed8b0");
    // A square footprint of 1 by 1 keeps people out of the corner around the plant.
    solid(4.22f * e, 5.0f, 1.0f, 1.0f);
  }
  // The runner carpet with its pale border (shops and the public studio).
  if (kind != 3 || furnishings < 0) {
    // An apartment with furnishings of 0 or more goes without this runner, and apartment() can lay
    // its own rug there.
    constexpr float W = 2.85f, D = 5.65f, Z = 1.71f;
    constexpr std::string_view PALE = "d7ba82";
    // The carpet fills y 0.010 to 0.022, starting at the top of the planks. The pale trim reaches
    // 0.027, so it shows above the carpet and not inside it.
    box(0.0f, 0.016f, Z, W, 0.012f, D, tint);
    for (float e : {-1.0f, 1.0f}) {
      box(e * (W / 2.0f - 0.14f), 0.024f, Z, 0.05f, 0.006f, D - 0.2f, PALE);
      box(0.0f, 0.024f, Z + e * (D / 2.0f - 0.14f), W - 0.2f, 0.006f, 0.05f, PALE);
      // Nineteen marks at 0.278 span 5.004 of the 5.65 length, which leaves about 0.32 free at
      // either end.
      for (int t = 0; t < 19; ++t) {
        box(e * (W / 2.0f - 0.28f), 0.024f, Z - D / 2.0f + 0.32f + 0.278f * static_cast<float>(t), 0.14f,
            0.006f, 0.035f, PALE);
      }
    }
  }
}

// ---- the shops -----------------------------------------------------------------------------------

void decor::counter(std::string_view tint) {
  // TOP is the centre of a slab 0.1 thick, so things on the counter stand at TOP + 0.05 = 1.123.
  // coffee() repeats that number as its SURFACE, and the two have to change together.
  constexpr float Z = -3.3f, TOP = 1.073f;
  box(0.0f, 0.5f, Z, 5.82f, 1.0f, 0.96f, tint);
  box(0.0f, TOP, Z, 6.03f, 0.1f, 1.124f, "e8c9a7");
  stem(vec3(-2.85f, 0.16f, Z + 0.6f), vec3(2.85f, 0.16f, Z + 0.6f), 0.045f, BRASS);
  for (float x : {-2.6f, 0.0f, 2.6f}) box(x, 0.1f, Z + 0.54f, 0.03f, 0.12f, 0.14f, BRASS);
  // The 46 slats run from -2.8125 to 2.8125 and stand just proud of the counter's front face at Z
  // + 0.48.
  for (int i = 0; i < 46; ++i) {
    box(-2.8125f + 0.125f * static_cast<float>(i), 0.5f, Z + 0.49f, 0.07f, 0.9f, 0.025f, WOOD);
  }
  solid(0.0f, Z, 6.0f, 1.14f);
  // Three shelves of jars on the back wall.
  for (int k = 0; k < 3; ++k) {
    const float y = 1.12f + 0.405f * static_cast<float>(k);
    box(0.0f, y, -5.72f, 6.0f, 0.04f, 0.56f, WALNUT);
    for (int j = 0; j < 14; ++j) {
      const float x = -2.665f + 0.41f * static_cast<float>(j);
      // A jar starts on the shelf's upper face at y + 0.02 and ends at y + 0.2, where its lid
      // begins. The colour index moves on by 3 per shelf, so jars directly above each other
      // differ.
      round_at(x, y + 0.11f, -5.72f, 0.16f, 0.18f, COVERS[static_cast<size_t>((3 * k + j) % 7)]);
      round_at(x, y + 0.215f, -5.72f, 0.17f, 0.03f, BRASS);
    }
  }
  for (float x : {-3.0f, 3.0f}) box(x, 1.5f, -5.72f, 0.05f, 0.95f, 0.56f, WALNUT);
  // The shelves have a footprint of their own behind the counter's, which leaves a strip of floor
  // between the two before GROW is added.
  solid(0.0f, -5.55f, 6.0f, 0.58f);
  // The till and a small flower.
  constexpr float SURFACE = TOP + 0.05f;
  box(2.09f, SURFACE + 0.1f, Z - 0.15f, 0.08f, 0.2f, 0.08f, IRON);
  tilted_box(vec3(2.09f, SURFACE + 0.28f, Z - 0.12f), vec3(0.42f, 0.28f, 0.03f), about_x(-0.35f), IRON);
  // The screen has the same tilt as its case and is shifted along the tilted normal, up and toward
  // the room, so that it shows in front of the case.
  tilted_box(vec3(2.09f, SURFACE + 0.285f, Z - 0.103f), vec3(0.36f, 0.22f, 0.01f), about_x(-0.35f), "66ada6");
  pot(1.2f, SURFACE, Z - 0.1f, 0.5f, "ffad86");
}

void decor::coffee() {
  // The machine stands on the left part of the counter, clear of the till at x 2.09 and the flower
  // at x 1.2.
  constexpr float SURFACE = 1.123f, Z = -3.4f, X = -1.85f;
  box(X, SURFACE + 0.313f, Z, 1.394f, 0.626f, 0.584f, "983932");
  box(X, SURFACE + 0.02f, Z + 0.36f, 1.2f, 0.04f, 0.16f, BRASS);
  for (int i = 0; i < 4; ++i) {
    const float x = X - 0.45f + 0.3f * static_cast<float>(i);
    round_at(x, SURFACE + 0.626f + 0.04f, Z, 0.09f, 0.08f, LINEN);
    // The dark disc is centred just above the cup's upper end at 0.08, so it looks like the
    // filling and is not hidden inside the cup.
    round_at(x, SURFACE + 0.626f + 0.081f, Z, 0.07f, 0.004f, "492819");
    round_at(x, SURFACE + 0.626f - 0.2f, Z + 0.33f, 0.1f, 0.09f, IRON);
  }
  static constexpr std::array<float, 2> ROWS{-0.65f, 2.747f};
  for (float e : {-1.0f, 1.0f}) {
    for (float z : ROWS) {
      const float x = 3.16f * e;
      round_at(x, 0.02f, z, 0.52f, 0.04f, IRON);
      round_at(x, 0.41f, z, 0.08f, 0.78f, IRON);
      round_at(x, 0.792f, z, 1.38f, 0.04f, WOOD);
      pot(x - 0.3f, 0.812f, z - 0.2f, 0.45f, "ff9a3c");
      round_at(x + 0.25f, 0.822f, z + 0.15f, 0.2f, 0.02f, "f6ebd0");
      round_at(x + 0.25f, 0.872f, z + 0.15f, 0.11f, 0.08f, LINEN);
      // One bench on each side of the table. Multiplying the back's offset by s puts it on the far
      // side of the seat, so both benches face the table.
      for (float s : {-1.0f, 1.0f}) {
        const float bz = z + s * 0.95f;
        box(x, 0.45f, bz, 1.3f, 0.08f, 0.44f, "26706b");
        box(x, 0.8f, bz + s * 0.2f, 1.3f, 0.6f, 0.06f, "2c5e5a");
        for (float lx : {-0.55f, 0.55f}) {
          for (float lz : {-0.17f, 0.17f}) box(x + lx, 0.205f, bz + lz, 0.06f, 0.41f, 0.06f, WALNUT);
        }
      }
      // One footprint covers the table and both benches, so nobody can step in between them. The
      // bench backs end 1.18 from the centre, within the half depth of 1.2615.
      solid(x, z, 1.415f, 2.523f);
    }
  }
}

void decor::bookcase(float x, float z) {
  // This upright board splits the case lengthwise, and each half has its own row of books facing
  // away from it.
  box(x, 0.78f, z, 0.06f, 1.5f, 1.855f, WALNUT);
  for (float e : {-1.0f, 1.0f}) box(x, 0.78f, z + e * 0.93f, 1.47f, 1.5f, 0.04f, WALNUT);
  for (int k = 0; k < 3; ++k) {
    const float y = 0.06f + 0.471f * static_cast<float>(k);
    box(x, y, z, 1.47f, 0.04f, 1.855f, WOOD);
    for (float side : {-1.0f, 1.0f}) {
      for (int i = 0; i < 12; ++i) {
        const float fi = static_cast<float>(i), fk = static_cast<float>(k);
        // Books are 0.264 to 0.38 tall. Shelves are 0.471 apart and 0.04 thick, so even the
        // tallest book clears the shelf above by about 0.05. The sine varies the heights but gives
        // the same result on each build.
        const float tall = 0.264f + 0.116f * std::fabs(std::sin(3.71f * fi + 1.19f * fk));
        const float bz = z - 0.77f + 0.14f * fi;
        const float bx = x + side * 0.37f;
        box(bx, y + 0.02f + tall / 2.0f, bz, 0.56f, tall, 0.11f,
            COVERS[static_cast<size_t>((3 * i + k) % 7)]);
        // The label is centred 0.281 from the middle of a book whose spine is at 0.28, so it
        // barely stands out from it.
        box(bx + side * 0.281f, y + 0.02f + tall * 0.6f, bz, 0.004f, 0.05f, 0.07f, LINEN);
      }
    }
  }
  box(x, 1.514f, z, 1.5f, 0.04f, 1.9f, WOOD);
  pot(x, 1.534f, z, 0.8f, "f4bb73");
  solid(x, z, 1.54f, 1.94f);
}

void decor::flower_stand(float x, float z) {
  // Points from the aisle to the nearer wall, so the steps rise away from the customer. At x 3.34
  // the lowest step lies at 2.761 and the highest at 3.919; on the left they are mirrored.
  const float outward = x > 0.0f ? 1.0f : -1.0f;
  static constexpr std::array<float, 3> STEPS{0.36f, 0.637f, 0.914f};
  for (int j = 0; j < 3; ++j) {
    const float h = STEPS[static_cast<size_t>(j)];
    const float sx = x + outward * 0.579f * static_cast<float>(j - 1);
    box(sx, h / 2.0f, z, 0.581f, h, 2.07f, WOOD);
    for (int n = 0; n < 4; ++n) {
      // Pot sizes stay between 0.476 and 0.97. Using n + j shifts the sequence by one pot per
      // step, so the rows are not copies of each other.
      const float scale = 0.723f + 0.247f * std::cos(static_cast<float>(n + j));
      pot(sx, h, z + 0.49f * (static_cast<float>(n) - 1.5f), scale,
          PETALS[static_cast<size_t>((3 * n + j) % 5)]);
    }
  }
  solid(x, z, 1.75f, 2.091f);
}

// ---- the apartment -------------------------------------------------------------------------------

void decor::partition(float x0, float z0, float x1, float z1) {
  // Works only for walls along an axis. An exactly equal pair of coordinates selects the wall
  // thickness, so callers pass the same constant twice; a slanted line would come out as one large
  // block.
  const float cx = (x0 + x1) / 2.0f, cz = (z0 + z1) / 2.0f;
  const float w = x0 == x1 ? WALL : std::fabs(x1 - x0), d = z0 == z1 ? WALL : std::fabs(z1 - z0);
  box(cx, PARTITION / 2.0f, cz, w, PARTITION, d, PARTITION_TONE);
  // The skirting is 0.02 wider than the wall and so stands out by 0.01 on either face.
  box(cx, 0.08f, cz, w + 0.02f, 0.16f, d + 0.02f, WALNUT);
}

// Frames a doorway in a wall that runs along x: an infill above the head, a lintel and two jambs.
// w has to match the gap left between the neighbouring partitions.
void decor::portal(float x, float z, float w) {
  constexpr float HEAD = 2.3f;
  box(x, (HEAD + PARTITION) / 2.0f, z, w, PARTITION - HEAD, WALL, PARTITION_TONE);
  box(x, HEAD + 0.04f, z, w + 0.172f, 0.08f, WALL + 0.06f, WALNUT);
  for (float e : {-1.0f, 1.0f}) {
    const float jx = x + e * w / 2.0f;
    box(jx, HEAD / 2.0f, z, 0.086f, HEAD, 0.215f, WALNUT);
    box(jx, HEAD / 2.0f, z + 0.11f, 0.02f, HEAD - 0.1f, 0.004f, BRASS);
    // Each jamb gets its own footprint and the opening gets none, so the doorway can be walked
    // through.
    solid(jx, z, 0.086f, 0.215f);
  }
}

void decor::harbour_print() {
  constexpr float X = -3.17f, Y = 2.067f, W = 2.56f, H = 1.437f, Z = -HALF_Z + 0.02f;
  box(X, Y, Z, W, H, 0.04f, WALNUT);
  box(X, Y, Z + 0.022f, W - 0.12f, H - 0.12f, 0.004f, LINEN);
  static constexpr std::array<std::string_view, 8> BANDS{"194560", "256587", "41859a", "ef9d61",
                                                         "f59a69", "d17766", "8a5465", "494a69"};
  // The picture is 2.26 by 1.137 inside its margins, so each of the eight bands is about 0.142
  // high. The bands are stacked from the bottom up.
  const float iw = W - 0.3f, ih = H - 0.3f, band = ih / 8.0f, bottom = Y - ih / 2.0f;
  for (size_t b = 0; b < BANDS.size(); ++b) {
    box(X, bottom + band * (static_cast<float>(b) + 0.5f), Z + 0.026f, iw, band, 0.004f, BANDS[b]);
  }
  // Upper edge of the third band from the bottom. The disc, the deck, the pylons and the cables
  // are all placed from this height.
  const float sea = bottom + 3.0f * band;
  // A drum is flat along y, so a quarter turn about x makes its round side face the room. The
  // shower valve uses the same turn.
  piece(drum, vec3(X + 0.55f, sea + 0.35f, Z + 0.03f), vec3(0.22f, 0.004f, 0.22f), "ffdb84",
        about_x(1.5707963f));
  box(X, sea + 0.12f, Z + 0.034f, iw, 0.025f, 0.004f, IRON);
  for (float e : {-1.0f, 1.0f}) {
    const float px = X + e * 0.55f;
    box(px, sea + 0.28f, Z + 0.034f, 0.03f, 0.5f, 0.004f, IRON);
    for (int c = 0; c < 6; ++c) {
      for (float s : {-1.0f, 1.0f}) {
        // Each further cable starts 0.03 lower on the pylon and lands 0.07 farther out. The last
        // lands 0.43 away, so the inner cables of the two pylons, 1.1 apart, do not meet.
        const vec3 top(px, sea + 0.5f - 0.03f * static_cast<float>(c), Z + 0.036f);
        const vec3 deck(px + s * (0.08f + 0.07f * static_cast<float>(c)), sea + 0.13f, Z + 0.036f);
        stem(top, deck, 0.005f, IRON);
      }
    }
  }
  for (int s = 0; s < 6; ++s) {
    box(X + 0.3f + 0.09f * static_cast<float>(s % 3), bottom + 0.05f + 0.07f * static_cast<float>(s),
        Z + 0.03f, 0.14f, 0.012f, 0.004f, "ffb658");
  }
}

void decor::bedroom(std::string_view tint) {
  // Partitions along x = -0.68 and z = -2.13 with the doorway at x = -1.755.
  partition(BEDROOM_X, -HALF_Z, BEDROOM_X, FRONT_WALL_Z + WALL / 2.0f);
  // This stretch and the next leave x -2.465 to -1.045 open. That is 1.42 wide and centred on
  // -1.755, which are the numbers given to portal().
  partition(-HALF_X, FRONT_WALL_Z, -2.465f, FRONT_WALL_Z);
  // Ends at -0.476, past the bedroom partition, because that is the left edge of the washroom
  // doorway.
  partition(-1.045f, FRONT_WALL_Z, -0.476f, FRONT_WALL_Z);
  portal(-1.755f, FRONT_WALL_Z, 1.42f);
  // partition() draws without blocking, so each wall stretch needs its footprint here. Moving a
  // wall means editing both.
  solid(BEDROOM_X, -4.04f, 0.154f, 3.875f);
  solid(-3.71f, FRONT_WALL_Z, 2.49f, 0.154f);
  solid(-0.76f, FRONT_WALL_Z, 0.572f, 0.154f);
  harbour_print();
  // Headboard, bed, duvet with quilting, throw and pillows.
  constexpr float BX = -3.17f, BZ = -4.411f, BW = 2.36f, BL = 2.27f;
  box(BX, 0.65f, -HALF_Z + 0.06f, BW + 0.1f, 1.3f, 0.08f, WALNUT);
  for (int p = 0; p < 9; ++p) {
    box(BX - BW / 2.0f + 0.14f + 0.26f * static_cast<float>(p), 0.78f, -HALF_Z + 0.11f, 0.22f, 0.9f, 0.03f,
        tint);
  }
  box(BX, 0.17f, BZ + 0.06f, BW, 0.34f, BL, WALNUT);
  box(BX, 0.43f, BZ + 0.06f, BW - 0.08f, 0.18f, BL - 0.06f, LINEN);
  // The duvet is shorter than the mattress and ends near z -4.91, which leaves the head of the bed
  // free for the pillows.
  box(BX, 0.55f, BZ + 0.35f, BW - 0.02f, 0.07f, BL - 0.58f, tint);
  for (int q = 0; q < 11; ++q) {
    // The seams straddle the duvet's upper face at 0.585, so only a thin ridge shows.
    box(BX, 0.587f, BZ - 0.5f + 0.155f * static_cast<float>(q), BW - 0.06f, 0.006f, 0.02f, LINEN);
  }
  box(BX, 0.595f, BZ + 0.95f, BW + 0.02f, 0.03f, 0.4f, "cb8548");
  for (float e : {-0.55f, 0.55f}) box(BX + e, 0.58f, -5.25f, 0.9f, 0.14f, 0.42f, LINEN);
  solid(BX, BZ, 2.36f, 2.418f);
  // Nightstand with two drawers and the lamp.
  constexpr float NX = -1.46f, NZ = -5.302f;
  box(NX, 0.3f, NZ, 0.856f, 0.6f, 0.74f, WOOD);
  for (int d = 0; d < 2; ++d) {
    const float y = 0.17f + 0.26f * static_cast<float>(d);
    box(NX, y, NZ + 0.375f, 0.76f, 0.22f, 0.02f, WALNUT);
    box(NX, y, NZ + 0.392f, 0.12f, 0.025f, 0.02f, BRASS);
  }
  round_at(NX - 0.05f, 0.62f, NZ + 0.34f, 0.18f, 0.04f, IRON);
  stem(vec3(NX - 0.05f, 0.64f, NZ + 0.34f), vec3(NX - 0.05f, 1.12f, NZ + 0.34f), 0.025f, BRASS);
  round_at(NX - 0.05f, 1.23f, NZ + 0.34f, 0.34f, 0.24f, "ffdfa2");
  solid(NX, NZ, 0.856f, 0.74f);
  // The living-room face of the bedroom wall: battens and a shelf with a plant and books.
  const float face = FRONT_WALL_Z + WALL / 2.0f;
  // The battens run from x -4.85 to -2.61 and stop before the doorway that starts at -2.465.
  for (int b = 0; b < 17; ++b) {
    box(-4.85f + 0.14f * static_cast<float>(b), 1.7f, face + 0.02f, 0.06f, 3.2f, 0.04f, WOOD);
  }
  box(-3.7f, 1.62f, face + 0.16f, 1.6f, 0.04f, 0.26f, WALNUT);
  // 1.64 is the upper face of the shelf, 1.62 plus half its thickness; the books below stand on
  // the same height.
  pot(-4.2f, 1.64f, face + 0.16f, 0.55f, "fae1a3");
  for (int k = 0; k < 6; ++k) {
    const float tall = 0.2f + 0.03f * static_cast<float>(k % 3);
    box(-3.6f + 0.07f * static_cast<float>(k), 1.64f + tall / 2.0f, face + 0.16f, 0.05f, tall, 0.19f,
        COVERS[static_cast<size_t>(k)]);
  }
}

void decor::washroom() {
  partition(WASHROOM_X, -HALF_Z, WASHROOM_X, FRONT_WALL_Z + WALL / 2.0f);
  // Starts at 0.844, the right edge of a doorway 1.32 wide and centred on 0.184.
  partition(0.844f, FRONT_WALL_Z, WASHROOM_X + WALL / 2.0f, FRONT_WALL_Z);
  portal(0.184f, FRONT_WALL_Z, 1.32f);
  solid(WASHROOM_X, -4.002f, 0.154f, 3.875f);
  solid(1.301f, FRONT_WALL_Z, 0.91f, 0.154f);
  // Checkered floor and the back-wall tiles.
  const float x0 = BEDROOM_X + WALL / 2.0f, x1 = WASHROOM_X - WALL / 2.0f;
  const float z0 = -HALF_Z, z1 = FRONT_WALL_Z - WALL / 2.0f;
  // Tiles are sized from the space between the partition faces, so they fill it without cutting.
  // With the present walls a floor tile is 0.444 by about 0.474.
  const float tw = (x1 - x0) / 5.0f, td = (z1 - z0) / 8.0f, th = PARTITION / 10.0f;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 8; ++j) {
      // The parity of i + j makes the checkerboard, and the 0.01 taken off each tile leaves the
      // joint.
      box(x0 + tw * (static_cast<float>(i) + 0.5f), 0.014f, z0 + td * (static_cast<float>(j) + 0.5f),
          tw - 0.01f, 0.01f, td - 0.01f, (i + j) % 2 == 0 ? "a5bcbc" : "b9c9c4");
    }
    for (int r = 0; r < 10; ++r) {
      // The six lower rows are dark up to about y 2.23, and the four above them are pale.
      box(x0 + tw * (static_cast<float>(i) + 0.5f), th * (static_cast<float>(r) + 0.5f), -HALF_Z + 0.008f,
          tw - 0.012f, th - 0.012f, 0.012f, r < 6 ? "37747a" : "dae6da");
    }
  }
  // The shower: tray, drain, riser, arm, rain head, valve and the glass screen.
  constexpr float SX = 0.013f, SZ = -5.24f;
  box(SX, 0.04f, SZ, 1.17f, 0.08f, 1.14f, "f1eada");
  round_at(SX, 0.083f, SZ, 0.08f, 0.006f, IRON);
  stem(vec3(SX - 0.16f, 0.9f, -HALF_Z + 0.04f), vec3(SX - 0.16f, 2.42f, -HALF_Z + 0.04f), 0.03f, BRASS);
  // The arm starts at the riser's upper end and runs to the middle of the tray in z, where the
  // rain head hangs.
  stem(vec3(SX - 0.16f, 2.42f, -HALF_Z + 0.04f), vec3(SX - 0.16f, 2.42f, SZ), 0.025f, BRASS);
  round_at(SX - 0.16f, 2.37f, SZ, 0.418f, 0.04f, IRON);
  round_at(SX - 0.16f, 2.348f, SZ, 0.38f, 0.004f, "a4b9b8");
  piece(drum, vec3(SX - 0.16f, 1.1f, -HALF_Z + 0.04f), vec3(0.1f, 0.05f, 0.1f), BRASS, about_x(1.5707963f));
  box(0.638f, 1.05f, -5.279f, 0.02f, 2.0f, 1.11f, "7caaa8");
  // The glass screen is the only blocked part of the shower. The tray has no footprint, so it can
  // be stepped on.
  solid(0.638f, -5.279f, 0.044f, 1.11f);
  // The toilet.
  constexpr float TX = 1.068f, TZ = -5.297f;
  round_at(TX, 0.2f, TZ + 0.12f, 0.38f, 0.4f, "fbf6ed");
  round_at(TX, 0.42f, TZ + 0.12f, 0.44f, 0.05f, "fbf6ed");
  box(TX, 0.6f, TZ - 0.35f, 0.46f, 0.42f, 0.2f, "fbf6ed");
  solid(TX, TZ, 0.73f, 1.134f);
  // The vanity against the right partition: cabinet, top, basin, tap, mirror, towels.
  constexpr float VX = 1.327f, VZ = -3.43f;
  box(VX + 0.03f, 0.42f, VZ, 0.5f, 0.84f, 1.2f, WALNUT);
  box(VX, 0.86f, VZ, 0.55f, 0.04f, 1.3f, LINEN);
  round_at(VX - 0.02f, 0.9f, VZ, 0.36f, 0.06f, "ffffff");
  stem(vec3(VX + 0.19f, 0.88f, VZ), vec3(VX + 0.19f, 1.05f, VZ), 0.025f, BRASS);
  stem(vec3(VX + 0.19f, 1.05f, VZ), vec3(VX + 0.07f, 1.05f, VZ), 0.02f, BRASS);
  // Face of the partition on the washroom side. The mirror and the towels are offset from it
  // toward negative x, each layer a little farther out.
  const float wall = WASHROOM_X - WALL / 2.0f;
  box(wall - 0.01f, 1.7f, VZ, 0.02f, 0.92f, 0.82f, BRASS);
  box(wall - 0.022f, 1.7f, VZ, 0.005f, 0.84f, 0.74f, "8faeb9");
  for (int t = 0; t < 3; ++t) {
    box(wall - 0.03f, 1.0f, VZ - 0.85f + 0.2f * static_cast<float>(t), 0.04f, 0.5f, 0.16f,
        COVERS[static_cast<size_t>(t + 2)]);
  }
  solid(VX, VZ, 0.518f, 1.42f);
  round_at(0.428f, PARTITION - 0.01f, -3.762f, 0.42f, 0.02f, "f8edda");
}

void decor::kitchen(std::string_view tint) {
  constexpr float BACK = -HALF_Z;
  for (int c = 0; c < 3; ++c) {
    // Cabinets are 1.013 apart and 0.993 wide, which leaves a gap of 0.02. The cooktop and the
    // sink are centred on the first and second cabinet.
    const float x = 2.273f + 1.013f * static_cast<float>(c);
    box(x, 0.47f, BACK + 0.35f, 0.993f, 0.94f, 0.66f, tint);
    box(x, 0.75f, BACK + 0.69f, 0.22f, 0.02f, 0.02f, BRASS);
    box(x, 2.25f, BACK + 0.18f, 0.993f, 0.7f, 0.36f, WOOD);
    box(x, 2.05f, BACK + 0.37f, 0.2f, 0.02f, 0.02f, IRON);
  }
  box(3.289f, 1.86f, BACK + 0.3f, 3.009f, 0.03f, 0.1f, "ffdd95");
  for (int i = 0; i < 12; ++i) {
    for (int r = 0; r < 3; ++r) {
      // The tiles cover the wall from x 1.86 to 4.86; the extra 0.125 moves from a tile's edge to
      // its centre.
      box(1.86f + 0.25f * static_cast<float>(i) + 0.125f, 1.16f + 0.22f * static_cast<float>(r),
          BACK + 0.008f, 0.24f, 0.21f, 0.012f, (i + r) % 2 == 0 ? "e6ddd0" : "cfd8d4");
    }
  }
  // The worktop's upper face is at 1.008, the height the plant stands on. The cooktop is sunk
  // slightly into it.
  box(3.289f, 0.988f, BACK + 0.36f, 3.009f, 0.04f, 0.72f, LINEN);
  box(2.273f, 1.012f, BACK + 0.4f, 0.7f, 0.012f, 0.5f, IRON);
  for (float e : {-0.16f, 0.16f}) round_at(2.273f + e, 1.02f, BACK + 0.4f, 0.2f, 0.008f, "4a4a4a");
  box(2.273f, 0.5f, BACK + 0.685f, 0.8f, 0.6f, 0.02f, IRON);
  box(3.286f, 1.0f, BACK + 0.36f, 0.6f, 0.03f, 0.42f, "b9c2c6");
  stem(vec3(3.286f, 1.0f, BACK + 0.12f), vec3(3.286f, 1.25f, BACK + 0.12f), 0.025f, BRASS);
  stem(vec3(3.286f, 1.25f, BACK + 0.12f), vec3(3.286f, 1.25f, BACK + 0.3f), 0.02f, BRASS);
  pot(4.35f, 1.008f, BACK + 0.36f, 0.55f, "ffe398");
  solid(3.289f, -5.349f, 3.009f, 1.122f);
  // The dining table with two stools and a fruit bowl.
  constexpr float DX = 2.627f, DZ = -2.733f;
  box(DX, 0.76f, DZ, 1.421f, 0.04f, 0.783f, WALNUT);
  for (float lx : {-0.63f, 0.63f}) {
    for (float lz : {-0.32f, 0.32f}) box(DX + lx, 0.37f, DZ + lz, 0.05f, 0.74f, 0.05f, WALNUT);
  }
  for (float e : {-1.0f, 1.0f}) {
    // The stools stand 0.55 in front of the table's centre line, outside the footprint registered
    // below, which covers the table top alone.
    const float sx = DX + e * 0.45f, sz = DZ + 0.55f;
    round_at(sx, 0.3f, sz, 0.05f, 0.6f, IRON);
    round_at(sx, 0.02f, sz, 0.3f, 0.03f, IRON);
    round_at(sx, 0.62f, sz, 0.34f, 0.06f, "daa768");
  }
  round_at(DX, 0.81f, DZ, 0.3f, 0.06f, LINEN);
  static constexpr std::array<std::string_view, 5> FRUIT{"e0502f", "f2b43c", "9bc24a", "e0502f", "f2d64a"};
  for (int f = 0; f < 5; ++f) {
    // About a fifth of a full turn, so the five fruits form an even ring in the bowl.
    const float a = 1.2566f * static_cast<float>(f);
    piece(ball, vec3(DX + 0.07f * std::cos(a), 0.87f, DZ + 0.07f * std::sin(a)), vec3(0.08f),
          FRUIT[static_cast<size_t>(f)]);
  }
  solid(DX, DZ, 1.421f, 0.783f);
}

void decor::studio_corner(std::string_view tint) {
  // Any other value leaves the corner empty, without even the desk or its footprint.
  if (corner != 1 && corner != 2) return;
  // Here TOP is the upper face of the desk, unlike in counter(), where it is the centre of the
  // slab.
  constexpr float X = 2.64f, Z = 4.93f, TOP = 0.813f;
  box(X, TOP - 0.02f, Z, 2.0f, 0.04f, 0.86f, WALNUT);
  for (float lx : {-0.94f, 0.94f}) {
    for (float lz : {-0.38f, 0.38f})
      box(X + lx, (TOP - 0.04f) / 2.0f, Z + lz, 0.05f, TOP - 0.04f, 0.05f, WOOD);
  }
  solid(X, Z, 2.18f, 1.05f);
  constexpr float S = TOP;  // the desk's surface
  if (corner == 1) {
    // The keyboard faces the room (toward -z).
    box(X, S + 0.04f, Z, 1.88f, 0.08f, 0.4f, IRON);
    for (int i = 0; i < 28; ++i) {
      // The 13.5 is half of the 27 steps between 28 keys, so the keyboard is centred on X.
      const float kx = X - 13.5f * 0.061f + 0.061f * static_cast<float>(i);
      box(kx, S + 0.085f, Z - 0.09f, 0.056f, 0.015f, 0.17f, LINEN);
      // A dark key sits half a step after a white one. Skipping remainders 2 and 6 leaves five for
      // every seven white keys, as on a piano starting at C, so 20 in all.
      if (i % 7 != 2 && i % 7 != 6 && i < 27)
        box(kx + 0.0305f, S + 0.1f, Z - 0.05f, 0.034f, 0.02f, 0.1f, "161720");
    }
    for (int p = 0; p < 12; ++p) {
      // p % 6 is the column and the integer division p / 6 the row, giving two rows of six pads.
      box(X - 0.85f + 0.065f * static_cast<float>(p % 6), S + 0.085f,
          Z + 0.06f + 0.065f * static_cast<float>(p / 6), 0.05f, 0.012f, 0.05f,
          PETALS[static_cast<size_t>(p % 5)]);
    }
    box(X + 0.45f, S + 0.085f, Z + 0.1f, 0.3f, 0.012f, 0.1f, "7dc9be");
    for (float e : {-1.0f, 1.0f}) {
      const float sx = X + e * 0.86f;
      box(sx, S + 0.2f, Z + 0.2f, 0.22f, 0.4f, 0.26f, IRON);
      for (float y : {0.12f, 0.28f}) {
        piece(drum, vec3(sx, S + y, Z + 0.07f), vec3(0.12f, 0.01f, 0.12f), BRASS, about_x(1.5707963f));
      }
    }
    for (float e : {-0.2f, 0.2f}) {
      tilted_box(vec3(X + e, S + 0.24f, Z + 0.17f), vec3(0.3f, 0.3f, 0.005f), about_x(-0.3f), LINEN);
      for (int l = 0; l < 5; ++l) {
        tilted_box(vec3(X + e, S + 0.17f + 0.03f * static_cast<float>(l), Z + 0.15f + 0.01f * l),
                   vec3(0.26f, 0.004f, 0.008f), about_x(-0.3f), "6a6a6a");
      }
    }
    return;
  }
  // Layout 2: the drawing board leans back on the desk, with its sheet, band, disc and sketch.
  const quat lean = about_x(0.45f);
  const vec3 centre(X - 0.2f, S + 0.42f, Z + 0.15f);
  // Converts board coordinates into room coordinates: u runs across, v up the slope and out away
  // from the surface toward the viewer. Rotating the offset keeps each layer flat on the leaning
  // board.
  const auto on_board = [&](float u, float v, float out) { return centre + lean * vec3(u, v, -out); };
  tilted_box(centre, vec3(1.2f, 0.8f, 0.03f), lean, WOOD);
  // The out values grow from 0.018 for the sheet to 0.027 for the strokes, so later layers are
  // drawn in front of earlier ones.
  tilted_box(on_board(0.0f, 0.0f, 0.018f), vec3(1.08f, 0.68f, 0.004f), lean, "ffdaae");
  tilted_box(on_board(0.0f, -0.28f, 0.022f), vec3(1.08f, 0.08f, 0.004f), lean, tint);
  piece(drum, on_board(0.36f, 0.16f, 0.024f), vec3(0.16f, 0.004f, 0.16f), "ff8651",
        lean * about_x(1.5707963f));
  for (int j = 0; j < 17; ++j) {
    const float fj = static_cast<float>(j);
    // Heights range from about 0.05 to 0.45 over these 17 bars. The formula drops below zero at j
    // = 17, so a longer loop needs another one.
    const float tall = 0.18f + 0.051f * std::cos(0.91f * fj) + 0.217f * std::sin(0.23f * fj);
    const float u = -0.46f + 0.045f * fj;
    // Adding half the height puts all the bars on one base line at v -0.22, just above the
    // coloured band.
    tilted_box(on_board(u, -0.22f + tall / 2.0f, 0.026f), vec3(0.03f, tall, 0.004f), lean, "315062");
    tilted_box(on_board(u + 0.02f, 0.2f + 0.02f * std::sin(fj), 0.027f), vec3(0.035f, 0.006f, 0.004f), lean,
               BRASS);
  }
  stem(vec3(X - 0.2f, S, Z + 0.35f), vec3(X - 0.2f, S + 0.3f, Z + 0.35f), 0.03f, WOOD);
  for (int j = 0; j < 8; ++j) {
    round_at(X + 0.55f + 0.09f * static_cast<float>(j % 4), S + 0.04f,
             Z - 0.25f + 0.1f * static_cast<float>(j / 4), 0.07f, 0.08f, COVERS[static_cast<size_t>(j % 7)]);
  }
  round_at(X + 0.8f, S + 0.08f, Z + 0.2f, 0.12f, 0.16f, tint);
  for (int b = 0; b < 6; ++b) {
    // About a sixth of a full turn. The tips spread wider than the bases, so the six brushes lean
    // outward from the cup.
    const float a = 1.047f * static_cast<float>(b);
    const vec3 base(X + 0.8f + 0.025f * std::cos(a), S + 0.05f, Z + 0.2f + 0.025f * std::sin(a));
    const vec3 tip = base + vec3(0.06f * std::cos(a), 0.3f, 0.06f * std::sin(a));
    stem(base, tip, 0.012f, WOOD);
    piece(ball, tip, vec3(0.02f, 0.05f, 0.02f), PETALS[static_cast<size_t>(b % 5)]);
  }
}

void decor::apartment(std::string_view tint) {
  // A negative value means no furnishings at all. It has to be ruled out before the bits are
  // tested, because -1 has all its bits set and would switch on both items.
  const bool loft = furnishings >= 0;
  if (loft) {
    studio_corner(tint);
    if ((furnishings & 1) != 0) {
      constexpr float X = -0.37f, Z = 0.48f, W = 4.27f, D = 3.54f;
      box(X, 0.016f, Z, W, 0.012f, D, "efe0b3");
      // The inner field rises 0.002 above the border and the diamonds higher still, so each layer
      // stays visible.
      box(X, 0.02f, Z, W - 0.36f, 0.008f, D - 0.36f, tint);
      for (float e : {-1.0f, 1.0f}) {
        for (int k = 0; k < 13; ++k) {
          // An eighth of a turn about the vertical makes diamonds of the squares. Thirteen of them
          // span 3.6 and are centred on X.
          piece(cube, vec3(X - 1.8f + 0.3f * static_cast<float>(k), 0.026f, Z + e * 0.79f),
                vec3(0.12f, 0.006f, 0.12f), "edaf55", about_y(0.7853982f));
        }
      }
    }
    if ((furnishings & 2) != 0) {
      constexpr float X = 4.17f, Z = 3.27f;
      round_at(X, 0.33f, Z, 0.903f, 0.66f, "b5603d");
      round_at(X, 0.66f, Z, 0.84f, 0.02f, POT_SOIL);
      const vec3 top(4.01f, 2.51f, 3.18f);
      stem(vec3(X, 0.6f, Z), top, 0.14f, "7a5a3a");
      static constexpr std::array<std::string_view, 3> GREENS{"3f7a3a", "5a9443", "2f6034"};
      for (int f = 0; f < 16; ++f) {
        // Steps of 2.4 radians, close to the golden angle, spread the leaves around the trunk
        // without stacking them. Later leaves also hang lower, from 0.25 up to 1.15 radians.
        const float a = 2.4f * static_cast<float>(f);
        const float droop = 0.25f + 0.06f * static_cast<float>(f);
        // The right-hand turn acts first: the leaf is tipped down about x and then swung around
        // the trunk. In the other order the leaves would not all droop.
        const quat turn = about_y(a) * about_x(droop);
        const vec3 along = turn * vec3(0.0f, 0.0f, 1.0f);
        // The leaf's centre lies 0.62 out and its half length is 0.67, so its inner end overlaps
        // the top of the trunk and no gap opens.
        piece(ball, top + along * 0.62f, vec3(0.337f, 0.097f, 1.34f), GREENS[static_cast<size_t>(f % 3)],
              turn);
      }
      solid(X, Z, 0.91f, 0.91f);
    }
  }
  bedroom(tint);
  washroom();
  kitchen(tint);
  // The sofa against the left wall and the media cabinet against the right.
  constexpr float SX = -3.576f, SZ = 0.477f, SW = 1.383f, SL = 3.774f;
  box(SX, 0.22f, SZ, SW, 0.44f, SL, tint);
  // The back stands on the side of the left wall, so the sofa faces the cabinet across the room.
  box(SX - SW / 2.0f + 0.14f, 0.6f, SZ, 0.28f, 0.76f, SL, tint);
  for (float e : {-1.0f, 1.0f}) box(SX, 0.55f, SZ + e * (SL / 2.0f - 0.1f), SW, 0.3f, 0.2f, tint);
  for (int c = -1; c <= 1; ++c) {
    const float cz = SZ + 1.169f * static_cast<float>(c);
    box(SX + 0.1f, 0.5f, cz, SW - 0.34f, 0.14f, 1.12f, "daa768");
    tilted_box(vec3(SX - SW / 2.0f + 0.38f, 0.82f, cz), vec3(0.18f, 0.5f, 1.08f), about_z(-0.2f), LINEN);
  }
  solid(SX, SZ, 1.39f, 3.78f);
  constexpr float MX = 3.811f, MZ = 0.646f, MH = 0.993f;
  box(MX, MH / 2.0f, MZ, 1.066f, MH, 3.63f, WALNUT);
  for (int d = -1; d <= 1; ++d) box(MX - 0.535f, MH / 2.0f, MZ + 1.1f * d, 0.01f, 0.8f, 1.0f, WOOD);
  solid(MX, MZ, 1.066f, 3.63f);
  // Either the stereo or a plant goes on the cabinet, and both stand on its top at MH. The
  // cabinet's footprint already covers them, so neither adds one.
  if (stereo()) {
    for (float e : {-1.0f, 1.0f}) {
      const float z = MZ + e * 1.252f;
      box(MX + 0.1f, MH + 0.54f, z, 0.74f, 1.08f, 0.72f, IRON);
      for (float y : {0.3f, 0.72f}) {
        const float size = y < 0.5f ? 0.42f : 0.24f;
        // These discs face along x toward the sofa, so the quarter turn is about z here. The lower
        // one gets size 0.42 and the upper one 0.24.
        piece(drum, vec3(MX + 0.1f - 0.372f, MH + y, z), vec3(size, 0.01f, size), BRASS, about_z(1.5707963f));
      }
    }
    box(MX, MH + 0.05f, MZ, 0.86f, 0.1f, 0.9f, IRON);
    round_at(MX, MH + 0.11f, MZ, 0.731f, 0.02f, "141414");
    round_at(MX, MH + 0.125f, MZ, 0.06f, 0.02f, BRASS);
  } else {
    pot(MX, MH, MZ, 1.4f, "fd9d92");
  }
}

}  // namespace city
