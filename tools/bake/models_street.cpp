// Street-front models: the entrance front, the balcony and the yard paving (`streetscape`), and the
// generator of the pocket gardens and porches (`street_models`).
#include "tools/bake/model_kit.h"
#include "tools/bake/models.h"

#include <array>
#include <cmath>
#include <string>

namespace bake {

namespace {

// Colours of the garden generator.
constexpr const char* INK = "293946";
constexpr const char* TIMBER = "bd7341";
constexpr const char* IVORY = "f7e4ba";
constexpr const char* EDGE = "b8ac99";
// Indexed by the kind, 0 to 2, in the gardens and the porches, so both sets share one accent per
// kind; the slide takes entry 0 because kind 0 is its garden.
constexpr std::array<const char*, 3> ACCENT{"e87741", "167683", "a95853"};
// `foliage` wraps its index with % 3, while `garden` indexes directly and relies on its clamped
// kind.
constexpr std::array<const char*, 3> FLOWERS{"ffc444", "f1a4a8", "9885de"};
constexpr const char* GLOW = "ffdc92";

// Smoothstep: the position of x between e0 and e1 is clamped to 0..1 and eased so that the slope
// is zero at both ends. With e0 = 0.04 and e1 = 0.93, x = 0.485 gives t = 0.5 and returns 0.5. The
// edges must differ, or the division is by zero.
float smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}

// Rotation that takes the local +y axis onto dir. The direction need not be unit length but must
// not be zero, since it is normalized here.
quat along(const vec3& dir) { return engine::shortest_arc(vec3(0, 1, 0), glm::normalize(dir)); }

// Six leaves round a point, every other one with a flower.
void foliage(Kit& k, const vec3& p, int n) {
  constexpr std::array<const char*, 3> LEAVES{"315d43", "507a3d", "91a642"};
  for (int j = 0; j < 6; ++j) {
    const float fj = static_cast<float>(j), fn = static_cast<float>(n);
    // Steps of 2.4 radians, about 137.5 degrees, keep successive leaves from lining up. Adding n
    // turns the whole clump, so neighbouring clumps with different n do not look alike.
    const float a = 2.4f * fj + fn;
    // The height stays between 0.223 and 0.397, so the sprout is never a zero vector when `along`
    // normalizes it.
    const vec3 sprout(0.255f * std::sin(a), 0.31f + 0.087f * std::sin(1.52f * fj + fn), 0.24f * std::cos(a));
    // The long axis, 0.427, is the local y, which `along` turns to the sprout; the centre sits
    // 0.56 of the way out, leaving the flower at the tip.
    k.ellipsoid(p + sprout * 0.56f, vec3(0.171f, 0.427f, 0.167f), LEAVES[static_cast<size_t>(j % 3)], along(sprout));
    // n may exceed 2: the arbour garden passes up to 4, which wraps to colour 1.
    if (j % 2 == 0) k.ellipsoid(p + sprout, vec3(0.14f, 0.125f, 0.146f), FLOWERS[static_cast<size_t>(n % 3)]);
  }
}

// A raised bed: walls round a soil top.
void bed(Kit& k, const vec3& c, const vec3& size, const char* wall, const char* soil) {
  // The z walls run the full width and the x walls are shortened by 2t to fit between them, so the
  // corners do not overlap. Both horizontal sizes must therefore exceed 0.16.
  const float t = 0.08f;
  k.block(c + vec3(0, 0, size.z / 2 - t / 2), vec3(size.x, size.y, t), wall);
  k.block(c - vec3(0, 0, size.z / 2 - t / 2), vec3(size.x, size.y, t), wall);
  k.block(c + vec3(size.x / 2 - t / 2, 0, 0), vec3(t, size.y, size.z - 2 * t), wall);
  k.block(c - vec3(size.x / 2 - t / 2, 0, 0), vec3(t, size.y, size.z - 2 * t), wall);
  // The soil is 0.04 thick and centred 0.06 below the rim, so its surface lies 0.04 under the wall
  // tops. A garden bed 0.391 high gets soil at 0.351.
  k.block(c + vec3(0, size.y / 2 - 0.06f, 0), vec3(size.x - 2 * t, 0.04f, size.z - 2 * t), soil);
}

// Built straight in the garden's frame: ladder at the -z end, tower in the middle, chute running
// down toward +z. Moving the tower in z means moving the ladder and the start of the chute with
// it.
void slide(Kit& k) {
  const float cx = 1.748f;
  const char* accent = ACCENT[0];
  for (float dx : {-0.61f, 0.61f})
    for (float z : {-1.77f, -0.49f}) k.block(vec3(cx + dx, 1.27f, z), vec3(0.09f, 2.54f, 0.09f), TIMBER);
  // The deck spans z from -1.81 to -0.45 with its top at 1.105; the chute starts at z = -0.48, so
  // the two overlap instead of leaving a slit.
  k.block(vec3(cx, 1.075f, -1.13f), vec3(1.3f, 0.06f, 1.36f), TIMBER);
  for (float dx : {-0.61f, 0.61f})  // striped side panels
    for (int i = 0; i < 7; ++i)
      k.block(vec3(cx + dx, 1.38f, -1.71f + 0.18f * static_cast<float>(i) + 0.09f), vec3(0.03f, 0.5f, 0.18f),
              i % 2 ? IVORY : accent);
  // Two roof panels tilted by opposite angles make the gable. Half a panel covers 0.39 *
  // cos(0.445) = 0.352 across, slightly more than the 0.34 offset, so the panels cross at the
  // ridge and close it.
  for (int side : {-1, 1}) {
    const float fs = static_cast<float>(side);
    k.block(vec3(cx + fs * 0.34f, 2.512f, -1.13f), vec3(0.78f, 0.04f, 1.55f), accent,
            Kit::about(vec3(0, 0, 1), -fs * 0.445f));
  }
  // Ladder up the -z side.
  for (int i = 0; i < 5; ++i) {
    // Treads sit at the middle of five equal parts, t = 0.1 to 0.9. Their heights run from 0.195
    // to 0.955, which leaves a last step of 0.15 up to the deck.
    const float t = (static_cast<float>(i) + 0.5f) / 5.f;
    k.block(vec3(cx, 0.1f + 0.95f * t, -2.59f + 0.78f * t), vec3(0.5f, 0.035f, 0.16f), "d6a165");
  }
  for (float dx : {-0.28f, 0.28f}) {
    // Stringer and handrail share the same rise and run, 1.1 by 0.82, and so stay parallel; change
    // their end points together.
    k.stem(vec3(cx + dx, 0.f, -2.62f), vec3(cx + dx, 1.1f, -1.8f), 0.05f, "d6a165");
    k.stem(vec3(cx + dx, 0.8f, -2.66f), vec3(cx + dx, 1.9f, -1.84f), 0.035f, INK);
  }
  // The chute: nine straight pieces down a smoothstep curve, with round rails.
  auto at = [&](float t) {
    // t from 0 to 1 moves evenly in z from -0.48 to 2.077 while the height falls from 1.126 to
    // 0.179. The fall is confined to t between 0.04 and 0.93, which levels out the entry and the
    // exit.
    const float z = -0.48f + (2.077f + 0.48f) * t;
    const float y = 1.126f - 0.947f * smooth(0.04f, 0.93f, t);
    return vec3(cx, y, z);
  };
  for (int i = 0; i < 9; ++i) {
    // The end of one piece is the start of the next, so the chain of pieces and rails has no
    // breaks.
    const vec3 a = at(static_cast<float>(i) / 9.f), b = at(static_cast<float>(i + 1) / 9.f);
    const vec3 d = b - a;
    // The direction has no x part, so the shortest arc from +z turns about the x axis and the
    // chute's width stays level.
    const quat q = engine::shortest_arc(vec3(0, 0, 1), glm::normalize(d));
    // The extra 0.02 of length makes neighbouring pieces overlap where the slope changes, which
    // would otherwise open a thin wedge.
    k.block((a + b) * 0.5f, vec3(0.901f, 0.04f, glm::length(d) + 0.02f), "4698a3", q);
    for (float dx : {-0.457f, 0.457f})
      k.stem(a + vec3(dx, 0.09f, 0), b + vec3(dx, 0.09f, 0), 0.135f, "f3bf52");
  }
}

void table_tennis(Kit& k) {
  const float cx = 1.56f;
  k.block(vec3(cx, 0.747f, 0.f), vec3(1.526f, 0.03f, 2.74f), "24576e");
  // The table top ends at 0.762 and the lines span 0.7615 to 0.7665: sunk a little into the top,
  // yet proud enough not to share its plane and flicker.
  for (float dx : {-0.753f, 0.753f}) k.block(vec3(cx + dx, 0.764f, 0.f), vec3(0.02f, 0.005f, 2.74f), IVORY);
  for (float z : {-1.36f, 1.36f}) k.block(vec3(cx, 0.764f, z), vec3(1.526f, 0.005f, 0.02f), IVORY);
  k.block(vec3(cx, 0.764f, 0.f), vec3(0.006f, 0.005f, 2.74f), IVORY);
  for (int side : {-1, 1}) {
    const float z = static_cast<float>(side) * 0.863f;
    for (float dx : {-0.6f, 0.6f}) k.block(vec3(cx + dx, 0.37f, z), vec3(0.06f, 0.73f, 0.06f), EDGE);
    k.block(vec3(cx, 0.2f, z), vec3(1.26f, 0.05f, 0.05f), INK);
    k.block(vec3(cx, 0.7f, z), vec3(1.26f, 0.05f, 0.05f), INK);
  }
  // The net across the middle.
  for (int i = 0; i < 4; ++i)
    k.block(vec3(cx, 0.785f + 0.035f * static_cast<float>(i), 0.f), vec3(1.64f, 0.004f, 0.004f), INK);
  // 33 cords at a pitch of 0.05 cover 1.6, from -0.8 to 0.8 about the centre, just inside the net
  // posts at 0.82.
  for (int i = 0; i < 33; ++i)
    k.block(vec3(cx - 0.8f + 0.05f * static_cast<float>(i), 0.83f, 0.f), vec3(0.003f, 0.14f, 0.003f), INK);
  k.block(vec3(cx, 0.905f, 0.f), vec3(1.64f, 0.016f, 0.008f), IVORY);
  for (float dx : {-0.82f, 0.82f}) k.block(vec3(cx + dx, 0.83f, 0.f), vec3(0.03f, 0.17f, 0.05f), INK);
  // Two bats and a ball.
  const char* bats[2] = {"ae4238", "22262d"};
  for (int b = 0; b < 2; ++b) {
    const float z = b == 0 ? 0.7f : -0.9f, x = cx + (b == 0 ? 0.3f : -0.25f);
    k.ellipsoid(vec3(x, 0.772f, z), vec3(0.15f, 0.012f, 0.16f), bats[b]);
    k.block(vec3(x + 0.11f, 0.772f, z + 0.02f), vec3(0.1f, 0.018f, 0.03f), TIMBER, Kit::turn(0.3f));
  }
  k.ellipsoid(vec3(cx - 0.2f, 0.782f, 0.3f), vec3(0.04f, 0.04f, 0.04f), "fbbe49");
}

void arbour(Kit& k) {
  // The post rows at 0.46 and 3.0 have their middle at 1.73, the x on which the cross slats below
  // are centred.
  for (float x : {0.46f, 3.0f}) {
    for (float z : {-1.98f, 1.98f}) k.block(vec3(x, 1.3565f, z), vec3(0.145f, 2.713f, 0.145f), TIMBER);
    k.block(vec3(x, 2.713f, 0.f), vec3(0.12f, 0.12f, 4.5f), INK);
  }
  const char* vines[2] = {"4a7744", "8da954"};
  const char* buds[2] = {"8674b3", "b892da"};
  for (int j = 0; j < 14; ++j) {
    // Fourteen slats run from z = -2.28 to 2.27, about the length of the 4.5 beams. Their
    // undersides at 2.761 dip below the beam tops at 2.773, so no gap shows.
    const float z = -2.28f + 0.35f * static_cast<float>(j), fj = static_cast<float>(j);
    k.block(vec3(1.73f, 2.786f, z), vec3(3.1f, 0.05f, 0.07f), "df9f63");
    // The foliage wanders up to 0.9 to either side of the centre line, so x stays between 0.83 and
    // 2.63, within the posts.
    const float vx = 1.73f + 0.9f * std::sin(1.9f * fj);
    k.ellipsoid(vec3(vx, 2.86f, z), vec3(0.9f, 0.16f, 0.3f), vines[j % 2]);
    for (int l = 0; l < 7; ++l) {
      const float a = 0.9f * static_cast<float>(l) + fj;
      k.ellipsoid(vec3(vx + 0.5f * std::cos(a), 2.8f, z + 0.15f * std::sin(a)), vec3(0.16f, 0.05f, 0.12f),
                  vines[(j + l) % 2], Kit::turn(a));
    }
    for (int c = 0; c < 3; ++c) {
      const vec3 top(vx - 0.35f + 0.35f * static_cast<float>(c), 2.74f, z + 0.05f);
      // Each hanging cluster narrows downward, from 0.07 to 0.04. More than seven beads would
      // bring the size to zero or below.
      for (int b = 0; b < 4; ++b)
        k.ellipsoid(top - vec3(0.f, 0.07f * static_cast<float>(b), 0.f), vec3(0.07f - 0.01f * static_cast<float>(b)),
                    buds[(b + c) % 2]);
    }
  }
  // The bench along z at the far end: twelve slats on six supports.
  for (int i = 0; i < 6; ++i)
    for (int side : {-1, 1}) {
      // Slats are placed in mirrored pairs from 0.155 outward; as this is half the 0.31 pitch, the
      // spacing across z = 0 is the same as elsewhere, with gaps of 0.04.
      const float z = static_cast<float>(side) * (0.155f + 0.31f * static_cast<float>(i));
      k.block(vec3(3.21f, 0.367f, z), vec3(0.42f, 0.04f, 0.27f), TIMBER);
    }
  for (float z : {-1.7f, -1.0f, -0.3f, 0.3f, 1.0f, 1.7f}) k.block(vec3(3.21f, 0.17f, z), vec3(0.36f, 0.34f, 0.07f), INK);
}

}  // namespace

// Builds one pocket garden: a base, two beds and a bench common to the three kinds on the -x side,
// then the feature of the chosen kind on the +x side. An out-of-range kind is clamped, which the
// direct indexing of `ACCENT`, `FLOWERS` and `NAMES` below depends on.
engine::MeshRef garden(int kind) {
  const int k = std::clamp(kind, 0, 2);
  Kit g;
  // Base: slab, kerbs, paving and skirts.
  g.block(vec3(0.f, -0.2105f, 0.f), vec3(8.0f, 0.421f, 5.6f), "897d75");
  for (float z : {-2.7f, 2.7f}) g.block(vec3(0.f, 0.05f, z), vec3(8.0f, 0.1f, 0.2f), EDGE);
  const char* tiles[3] = {"bcb0a1", "cdbfb1", "baad9e"};
  // 14 columns at 0.571 and 6 rows at 0.868 fill the slab between the kerbs, with joints of about
  // 0.01. The r * r term shifts the colour cycle for some rows, so the columns do not become plain
  // stripes.
  for (int j = 0; j < 14; ++j)
    for (int r = 0; r < 6; ++r)
      g.block(vec3(-3.717f + 0.571f * static_cast<float>(j), 0.01f, (static_cast<float>(r) - 2.5f) * 0.868f),
              vec3(0.562f, 0.02f, 0.858f), tiles[(j + r * r) % 3]);
  const char* long_browns[3] = {"7d6d60", "8a7a6c", "6f6257"};
  const char* short_browns[2] = {"7a6b5f", "857568"};
  // The skirt boards are 0.02 thick and centred 0.01 outside the slab, so their backs touch its
  // sides without sharing a visible plane.
  for (int i = 0; i < 11; ++i)
    for (float z : {-2.81f, 2.81f})
      g.block(vec3(-4.f + 8.f / 11.f * (static_cast<float>(i) + 0.5f), -0.2f, z), vec3(8.f / 11.f - 0.01f, 0.38f, 0.02f),
              long_browns[i % 3]);
  for (int i = 0; i < 6; ++i)
    for (float x : {-4.01f, 4.01f})
      g.block(vec3(x, -0.2f, -2.8f + 5.6f / 6.f * (static_cast<float>(i) + 0.5f)), vec3(0.02f, 0.38f, 5.6f / 6.f - 0.01f),
              short_browns[i % 2]);
  if (k <= 1) {  // the play surface
    // The surface lies on the paving, whose top is at 0.02, and ends at 0.032; the border lines
    // reach 0.037 and so stay visible above it.
    const float cx = 1.702f, w = 3.83f, d = 5.126f;
    g.block(vec3(cx, 0.026f, 0.f), vec3(w, 0.012f, d), k == 0 ? "557d7f" : "789489");
    for (float dx : {-w / 2 + 0.06f, w / 2 - 0.06f}) g.block(vec3(cx + dx, 0.034f, 0.f), vec3(0.05f, 0.006f, d - 0.1f), IVORY);
    for (float dz : {-d / 2 + 0.06f, d / 2 - 0.06f}) g.block(vec3(cx, 0.034f, dz), vec3(w - 0.1f, 0.006f, 0.05f), IVORY);
  }
  for (int side : {-1, 1}) {
    const float fs = static_cast<float>(side), z = 1.964f * fs;
    bed(g, vec3(-2.87f, 0.1955f, z), vec3(1.818f, 0.391f, 1.278f), EDGE, "49342b");
    for (int i = 0; i < 10; ++i) {
      const float x = -3.61f + 0.154f * static_cast<float>(i);
      // Stalk and blossom use the same sine for z, so the blossom stays above its stalk; change
      // both together. The sway of 0.25 keeps the row well inside the bed.
      g.ellipsoid(vec3(x, 0.45f, z + 0.25f * std::sin(2.1f * static_cast<float>(i))), vec3(0.11f, 0.24f, 0.11f), "5f8f4a");
      g.ellipsoid(vec3(x, 0.6f, z + 0.25f * std::sin(2.1f * static_cast<float>(i))), vec3(0.07f, 0.06f, 0.07f),
                  FLOWERS[static_cast<size_t>(k)]);
    }
    for (float y : {0.44f, 0.52f, 0.6f}) g.block(vec3(-1.949f, y, z), vec3(0.04f, 0.035f, 1.278f), TIMBER);
    for (float dz : {-0.6f, 0.6f}) g.block(vec3(-1.949f, 0.4f, z + dz), vec3(0.05f, 0.42f, 0.05f), TIMBER);
    const float clumps[3] = {-2.3f, -2.852f, -3.404f};
    // Three consecutive values of n give the clumps three different flower colours, whichever kind
    // is built: kind 1 passes 1, 2 and 3, which pick entries 1, 2 and 0.
    for (int c = 0; c < 3; ++c) foliage(g, vec3(clumps[c], 0.34f, z - 0.3f * fs), k + c);
    g.block(vec3(-2.8f, 0.235f, 0.804f * fs), vec3(0.56f, 0.47f, 0.05f), INK);  // bench end frame
  }
  // The bench between the beds, facing +x.
  for (int i = 0; i < 5; ++i)
    g.block(vec3(-2.946f + 0.105f * static_cast<float>(i), 0.478f, 0.f), vec3(0.09f, 0.035f, 2.114f), TIMBER);
  // Each back slat is 0.11 higher and 0.013 further toward -x than the one below, which gives the
  // backrest its lean.
  for (int j = 0; j < 4; ++j)
    g.block(vec3(-3.0f - 0.013f * static_cast<float>(j), 0.615f + 0.11f * static_cast<float>(j), 0.f),
            vec3(0.035f, 0.08f, 2.114f), TIMBER);
  g.block(vec3(-3.099f, 0.56f, 0.f), vec3(0.03f, 1.0f, 2.06f), ACCENT[static_cast<size_t>(k)]);
  // The clamp leaves only 2 for the default branch. `NAMES` follows the same order, so a reordered
  // case needs its name moved too.
  switch (k) {
    case 0: slide(g); break;
    case 1: table_tennis(g); break;
    default: arbour(g); break;
  }
  static const char* const NAMES[3] = {"garden_slide", "garden_table_tennis", "garden_arbour"};
  return g.finish(NAMES[k]);
}

// Builds an entrance porch against the facade plane z = 0, projecting toward +z. `outer` selects
// the dimensions and whether door leaves are added; `kind` affects just the tint and the name.
engine::MeshRef porch(bool outer, int kind) {
  const char* tint = ACCENT[static_cast<size_t>(std::clamp(kind, 0, 2))];
  const float reach = outer ? 1.99f : 1.511f, height = outer ? 2.826f : 2.674f, span = outer ? 4.82f : 3.559f;
  const float pier = outer ? 2.54f : 2.056f, board = outer ? 1.56f : 1.504f, board_w = outer ? 1.13f : 0.995f;
  Kit p;
  // Canopy with its fascia, tiles, light box and tie rods.
  p.block(vec3(0.f, height + 0.05f, reach / 2), vec3(span, 0.1f, reach), "5b6670");
  p.block(vec3(0.f, height, reach + 0.041f), vec3(span, 0.17f, 0.082f), tint);
  for (int i = 0; i < 12; ++i)
    p.block(vec3(-span / 2 + span / 12.f * (static_cast<float>(i) + 0.5f), height - 0.005f, reach / 2),
            vec3(span / 12.f - 0.02f, 0.01f, reach - 0.12f), IVORY);
  p.block(vec3(0.f, height - 0.05f, 0.57f * reach), vec3(0.5f, 0.08f, 0.26f), INK);
  // The glowing plate reaches 0.005 below the light box; set flush, it would fight with the box's
  // underside.
  p.block(vec3(0.f, height - 0.092f, 0.57f * reach), vec3(0.42f, 0.006f, 0.2f), GLOW);
  for (float x : {-span * 0.4f, span * 0.4f})
    p.stem(vec3(x, height + 0.08f, 0.86f * reach), vec3(x, height + 0.95f, 0.25f), 0.035f, INK);
  for (int side : {-1, 1}) {
    const float fs = static_cast<float>(side), x = fs * pier;
    p.block(vec3(x, 1.461f, 0.16f), vec3(0.61f, 2.922f, 0.32f), INK);
    for (int i = 0; i < 9; ++i)
      p.block(vec3(x - 0.27f + 0.0675f * static_cast<float>(i), 1.461f, 0.325f), vec3(0.05f, 2.85f, 0.015f), TIMBER);
    // Wall lamp.
    p.block(vec3(x, 2.2f, 0.39f), vec3(0.16f, 0.24f, 0.1f), INK);
    p.block(vec3(x, 2.2f, 0.443f), vec3(0.11f, 0.17f, 0.01f), GLOW);
    for (float dy : {-0.04f, 0.04f}) p.block(vec3(x, 2.2f + dy, 0.45f), vec3(0.12f, 0.012f, 0.008f), INK);
    // Downpipe with brackets and a foot bent toward the street.
    const float px = x + fs * (0.305f + 0.446f);
    p.stem(vec3(px, 0.25f, 0.09f), vec3(px, 4.174f, 0.09f), 0.1f, "57626a");
    // The foot starts at 0.27, above the pipe's lower end at 0.25, so the two overlap at the bend.
    p.stem(vec3(px, 0.27f, 0.09f), vec3(px, 0.06f, 0.34f), 0.1f, "57626a");
    for (int b = 0; b < 4; ++b) p.block(vec3(px, 0.8f + 0.95f * static_cast<float>(b), 0.05f), vec3(0.13f, 0.03f, 0.1f), INK);
    // Door jamb.
    p.block(vec3(fs * 1.037f, 1.2465f, 0.05f), vec3(0.08f, 2.493f, 0.1f), INK);
    // Side board with rules.
    const float bx = fs * board;
    p.block(vec3(bx, 1.385f, 0.03f), vec3(board_w, 2.77f, 0.04f), "4a565b");
    for (int r = 0; r < 6; ++r)
      p.block(vec3(bx, 0.3f + 0.44f * static_cast<float>(r), 0.052f), vec3(board_w, 0.012f, 0.004f), INK);
  }
  p.block(vec3(0.f, 2.51f, 0.05f), vec3(2.16f, 0.08f, 0.1f), INK);  // lintel
  // The leaves span 0.01 to 0.99 on each side, leaving a 0.02 slit in the middle and a hairline
  // before the jambs at 0.997.
  if (!outer) {  // double door
    for (int side : {-1, 1}) {
      const float fs = static_cast<float>(side);
      p.block(vec3(fs * 0.5f, 1.23f, 0.03f), vec3(0.98f, 2.44f, 0.05f), "39546a");
      p.block(vec3(fs * 0.1f, 1.1f, 0.07f), vec3(0.025f, 0.28f, 0.03f), IVORY);
      p.block(vec3(fs * 0.5f, 0.14f, 0.06f), vec3(0.9f, 0.22f, 0.01f), tint);
    }
  }
  // Intercom.
  p.block(vec3(0.899f, 1.347f, 0.07f), vec3(0.16f, 0.3f, 0.04f), INK);
  p.block(vec3(0.899f, 1.44f, 0.092f), vec3(0.11f, 0.05f, 0.004f), "a1d8da");
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      p.block(vec3(0.899f - 0.04f + 0.04f * static_cast<float>(c), 1.37f - 0.045f * static_cast<float>(r), 0.092f),
              vec3(0.025f, 0.025f, 0.006f), IVORY);
  // Letter boxes on the -x board, the top row in the tint.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      // The boxes' backs are at z = 0.05, exactly the front of the side board. Rows count downward
      // from 1.75, so r == 0 is the tinted top row.
      const vec3 at(-board - 0.24f + 0.24f * static_cast<float>(c), 1.75f - 0.165f * static_cast<float>(r), 0.07f);
      p.block(at, vec3(0.222f, 0.149f, 0.04f), r == 0 ? tint : "63757d");
      p.block(at + vec3(0.f, 0.04f, 0.021f), vec3(0.14f, 0.012f, 0.004f), INK);
      p.block(at + vec3(0.08f, -0.03f, 0.021f), vec3(0.018f, 0.018f, 0.006f), IVORY);
    }
  // Notice board on the +x board.
  p.block(vec3(board, 1.5f, 0.06f), vec3(0.78f, 0.62f, 0.03f), INK);
  p.block(vec3(board, 1.5f, 0.078f), vec3(0.7f, 0.54f, 0.01f), "977353");
  const char* notes[3] = {"eee2c2", "f6c181", "e1e9e9"};
  for (int n = 0; n < 3; ++n) {
    const vec3 at(board - 0.22f + 0.22f * static_cast<float>(n), 1.5f + 0.06f * static_cast<float>(n % 2), 0.086f);
    p.block(at, vec3(0.17f, 0.24f, 0.004f), notes[n]);
    // Only the raised middle note carries lines of writing.
    if (n == 1)
      for (int l = 0; l < 4; ++l)
        p.block(at + vec3(0.f, 0.07f - 0.045f * static_cast<float>(l), 0.003f), vec3(0.12f, 0.01f, 0.002f), INK);
  }
  return p.finish(std::string(outer ? "porch_outer_" : "porch_inner_") + std::to_string(kind));
}

// The order is fixed by the loops: gardens at 0 to 2, inner porches at 3 to 5, outer porches at 6
// to 8. The outer porch of kind 1, for example, is entry 7.
engine::ResourceList street_models() {
  engine::ResourceList out;
  for (int k = 0; k < 3; ++k) out.push_back(garden(k));
  for (bool outer : {false, true})
    for (int k = 0; k < 3; ++k) out.push_back(porch(outer, k));
  return out;
}

// Fills three separate kits, each in its own local frame, and finishes them together at the end;
// the numbers in the comments below are the positions in the returned list.
engine::ResourceList streetscape_models() {
  // 0: entrance front at the entrance pose (facade z = 0, street toward +z).
  Kit e;
  e.block(vec3(0.f, 0.075f, 0.6f), vec3(2.6f, 0.15f, 1.2f), "a59d92");       // landing
  e.block(vec3(0.f, 0.02f, 1.35f), vec3(2.2f, 0.04f, 0.3f), "978f85");       // step
  for (int side : {-1, 1}) {
    const float fs = static_cast<float>(side);
    e.block(vec3(fs * 0.95f, 1.3f, 0.08f), vec3(0.3f, 2.6f, 0.16f), "d9cdb8");  // portal
    // The post spans 0.15 to 0.95, from the top of the landing to the axis of the rail.
    e.block(vec3(fs * 1.25f, 0.55f, 1.0f), vec3(0.06f, 0.8f, 0.06f), "3b4450");  // handrail post
    e.stem(vec3(fs * 1.25f, 0.95f, 0.15f), vec3(fs * 1.25f, 0.95f, 1.35f), 0.05f, "3b4450");
  }
  e.block(vec3(0.f, 2.72f, 0.09f), vec3(2.2f, 0.24f, 0.18f), "d9cdb8");
  e.block(vec3(0.f, 1.2f, 0.03f), vec3(1.6f, 2.4f, 0.05f), "5a4638");       // door
  e.block(vec3(0.f, 1.65f, 0.058f), vec3(1.2f, 0.9f, 0.01f), "7c98a6");      // door glass
  e.block(vec3(0.f, 2.9f, 0.12f), vec3(0.22f, 0.12f, 0.12f), "2e3640");      // lamp
  e.block(vec3(0.f, 2.86f, 0.18f), vec3(0.16f, 0.04f, 0.01f), GLOW);
  e.block(vec3(0.7f, 2.25f, 0.17f), vec3(0.3f, 0.2f, 0.02f), "24527e");      // house number
  e.block(vec3(0.7f, 2.25f, 0.183f), vec3(0.2f, 0.1f, 0.005f), "f2f0e8");
  // 1: balcony: a slab with railing toward +z.
  Kit b;
  // The slab's top is at y = 0 and its back edge at z = 0, so the model's origin is at floor level
  // on the facade.
  b.block(vec3(0.f, -0.08f, 0.71f), vec3(3.4f, 0.16f, 1.42f), "b7afa4");
  b.block(vec3(0.f, 0.52f, 1.40f), vec3(3.4f, 0.9f, 0.03f), "8d9aa4");
  for (int side : {-1, 1}) b.block(vec3(static_cast<float>(side) * 1.69f, 0.52f, 0.71f), vec3(0.03f, 0.9f, 1.42f), "8d9aa4");
  b.stem(vec3(-1.72f, 1.02f, 1.42f), vec3(1.72f, 1.02f, 1.42f), 0.06f, "4d5660");
  for (int side : {-1, 1}) b.stem(vec3(static_cast<float>(side) * 1.72f, 1.02f, 0.0f), vec3(static_cast<float>(side) * 1.72f, 1.02f, 1.42f), 0.06f, "4d5660");
  for (int i = 0; i < 9; ++i) b.block(vec3(-1.6f + 0.4f * static_cast<float>(i), 0.5f, 1.425f), vec3(0.03f, 0.95f, 0.03f), "4d5660");
  // 2: yard paving over the 14.2 x 9.9 m yard: parking tarmac with stall lines to -x, pavers to +x,
  // planters, posts with their beams, benches, pedestals and the stall pad.
  Kit y;
  // Tarmac covers x from -7.1 to 1.2 and the pavers 1.2 to 7.1. They meet edge to edge, and the
  // first paver joint below lies over the seam.
  y.block(vec3(-2.95f, 0.01f, 0.f), vec3(8.3f, 0.02f, 9.9f), "4a4d52");
  y.block(vec3(4.15f, 0.01f, 0.f), vec3(5.9f, 0.02f, 9.9f), "b5aa9b");
  for (int i = 0; i < 10; ++i)
    y.block(vec3(1.2f + 0.59f * static_cast<float>(i), 0.021f, 0.f), vec3(0.01f, 0.002f, 9.9f), "9c9284");
  // Four lines at a pitch of 2.86 mark out three stalls.
  for (float z : {-4.40f, -1.54f, 1.32f, 4.18f}) y.block(vec3(-4.0f, 0.022f, z), vec3(5.8f, 0.003f, 0.1f), "e8e4d8");
  for (float x : {-7.05f, 7.05f}) y.block(vec3(x, 0.06f, 0.f), vec3(0.1f, 0.12f, 9.9f), EDGE);
  for (float z : {-4.9f, 4.9f}) y.block(vec3(0.f, 0.06f, z), vec3(14.2f, 0.12f, 0.1f), EDGE);
  for (int side : {-1, 1}) {
    const float fs = static_cast<float>(side);
    bed(y, vec3(4.21f, 0.205f, 3.86f * fs), vec3(5.2f, 0.41f, 1.52f), EDGE, "4b3a2e");
    for (float x : {2.94f, 6.48f}) y.block(vec3(x, 1.61f, 2.86f * fs), vec3(0.17f, 3.22f, 0.17f), "3c4652");
    // Centred between the posts at 2.94 and 6.48 and 0.08 longer at each end than their axes; its
    // underside sinks 0.01 into the post tops.
    y.block(vec3(4.71f, 3.26f, 2.86f * fs), vec3(3.7f, 0.1f, 0.1f), "3c4652");
    // Bench facing -x, and the pedestal beside it.
    y.block(vec3(4.94f, 0.45f, 1.48f * fs), vec3(0.42f, 0.05f, 1.5f), "b0774a");
    y.block(vec3(5.18f, 0.72f, 1.48f * fs), vec3(0.05f, 0.45f, 1.5f), "b0774a");
    for (float dz : {-0.6f, 0.6f}) y.block(vec3(4.98f, 0.22f, 1.48f * fs + dz), vec3(0.4f, 0.44f, 0.06f), "3c4652");
    y.block(vec3(6.41f, 0.45f, 1.48f * fs), vec3(0.34f, 0.9f, 0.34f), "8e8478");
  }
  // Ties the two beams together: its ends at z = 2.9 either way fall within them, as they span
  // 2.81 to 2.91.
  y.block(vec3(4.79f, 3.3f, 0.f), vec3(0.08f, 0.08f, 5.8f), "3c4652");
  y.block(vec3(6.26f, 0.03f, 0.f), vec3(0.96f, 0.06f, 2.06f), "9a9389");
  return {e.finish("entrance_front"), b.finish("balcony"), y.finish("yard_paving")};
}

}  // namespace bake
