/*
 * Builds one mesh per call for a detail kind out of boxes, cylinders, spheres and struts with
 * fixed sizes and colours. `build` makes a fresh kit, runs the one method that matches the kind
 * number, and bakes what was collected. `simple_` is the state they share: it picks the coarse or
 * the fine version of each shape. For kinds 3, 7 and 9 the fine version holds only the extra
 * parts, so it has to be drawn together with the coarse one; for the other kinds either version
 * stands alone. The wall-mounted kinds keep the wall near z = 0 and reach out towards +z.
 */
#include "scenery/block_models.h"

#include <array>
#include <cmath>

namespace city {

namespace {

using engine::quat;
using engine::vec3;

constexpr vec3 UP(0.0f, 1.0f, 0.0f);
constexpr vec3 ACROSS(1.0f, 0.0f, 0.0f);

// Radians about the vertical axis. The turn takes local +z to (sin yaw, 0, cos yaw), which is why
// code that places a part at (sin a, cos a) can pass the same `a` here and have the part face
// outwards.
quat turn(float yaw) { return glm::angleAxis(yaw, UP); }
// A positive pitch lowers the +z end, so an awning slopes down away from the wall.
quat tilt(float pitch) { return glm::angleAxis(pitch, ACROSS); }

template <size_t N>
std::string_view cycle(const std::array<std::string_view, N>& colours, int i) {
  // Wraps round the palette: with three colours, i = 5 picks entry 2. Pass i as zero or more; a
  // negative one turns into a huge unsigned number, which stays in range but breaks the colour
  // sequence.
  return colours[static_cast<size_t>(i) % N];
}

}  // namespace

block_models::block_models(bool simple) : simple_(simple) {
  // Far models halve the sphere tessellation.
  ball.segments = simple ? 5 : 6;
  ball.rings = simple ? 1 : 2;
  drum.segments = 6;
}

// The numbers are those stored in the page rows and match the constants of `block_detail`, though
// the names differ: LOGGIA (3) is `conservatory`, EAVES (4) is `cornice`, COURT (5) is `patio`.
// Kind 6, the parked car, has no shape here and gives null like an unknown kind, so callers must
// check the result.
engine::MeshRef block_models::build(int kind, bool simple) {
  block_models kit(simple);
  switch (kind) {
    case 0: kit.border(); break;
    case 1: kit.trees(); break;
    case 2: kit.parking(); break;
    case 3: kit.conservatory(); break;
    case 4: kit.cornice(); break;
    case 5: kit.patio(); break;
    case 7: kit.awning(); break;
    case 8: kit.island(); break;
    case 9: kit.veranda(); break;
    default: return nullptr;
  }
  return kit.bake();
}

void block_models::blob(float x, float y, float z, float w, float h, float d, std::string_view colour, float yaw) {
  piece(ball, vec3(x, y, z), vec3(w, h, d), colour, turn(yaw));
}

void block_models::border() {
  box(0.0f, 0.2145f, 0.0f, 3.54f, 0.429f, 1.19f, "a59987");
  // The soil spans y 0.422 to 0.442 and the surround ends at 0.429, so the two top faces never
  // share a plane and cannot flicker.
  box(0.0f, 0.432f, 0.0f, 3.38f, 0.02f, 1.03f, "574338");
  static constexpr std::array<std::string_view, 3> GREENS{"537334", "708f42", "405f3b"};
  static constexpr std::array<std::string_view, 3> FLOWERS{"f1b347", "f2ddbf", "ec8179"};
  const int shrubs = simple_ ? 3 : 6;
  // Count, width and spacing belong together. The end centres lie (shrubs - 1) * spacing apart,
  // 2.088 far and 2.73 near; adding one width gives about 3.46 and 3.57, so both versions fill the
  // same bed and the switch hardly shows.
  const float width = simple_ ? 1.37f : 0.84f;
  const float spacing = simple_ ? 1.044f : 0.546f;
  for (int i = 0; i < shrubs; ++i) {
    const float x = (static_cast<float>(i) - 0.5f * static_cast<float>(shrubs - 1)) * spacing;
    // A sine of the index varies the height between 0.71 and 1.07 without random numbers, so each
    // build gives the same mesh.
    const float tall = 0.89f + 0.18f * std::sin(3.7f * static_cast<float>(i));
    blob(x, 0.553f, 0.0f, width, tall, 0.97f, cycle(GREENS, i));
    if (simple_) continue;
    for (int k = 0; k < 2; ++k) {
      const float side = k == 0 ? -0.16f : 0.17f;
      blob(x + side, 0.553f + 0.18f * tall + 0.06f * static_cast<float>(k), 0.38f, 0.17f, 0.14f, 0.15f, cycle(FLOWERS, i));
    }
  }
}

void block_models::trees() {
  static constexpr std::array<vec3, 2> ROOTS{vec3(-0.84f, 0.0f, 0.269f), vec3(0.90f, 0.0f, -0.327f)};
  static constexpr std::array<float, 2> HEIGHT{4.03f, 5.79f};
  static constexpr std::array<float, 2> SPREAD{2.83f, 3.01f};
  static constexpr std::array<std::string_view, 5> CROWNS{"4e723e", "345e43", "637947", "315737", "476c3b"};
  for (int j = 0; j < 2; ++j) {
    const vec3 root = ROOTS[static_cast<size_t>(j)];
    const float fj = static_cast<float>(j);
    round_at(root.x, 1.47f, root.z, 0.239f, 4.27f, "675448");
    const int crowns = simple_ ? 2 : 5;
    for (int i = 0; i < crowns; ++i) {
      const float fi = static_cast<float>(i);
      // Steps of 2.4 radians, close to the golden angle, spread the crowns round the trunk without
      // lining them up. The 0.61 keeps the second tree from repeating the first.
      const float a = 2.4f * fi + 0.61f * fj;
      const float out = simple_ ? 0.547f : 0.879f;
      // The far tree has two crowns instead of five, so each is made wider and taller to keep a
      // similar outline.
      const float width = (simple_ ? 1.23f : 0.975f + 0.226f * std::sin(a)) * SPREAD[static_cast<size_t>(j)];
      const float tall = (simple_ ? 3.61f : 2.78f) + 0.612f * fj;
      const vec3 centre = root + vec3(std::sin(a) * out, HEIGHT[static_cast<size_t>(j)] - 0.432f * fi, std::cos(a) * out);
      // A branch runs from the trunk to the crown's centre, so its end stays hidden in the leaves.
      // Far trees leave it out.
      if (!simple_) stem(vec3(root.x, 1.81f + 0.24f * fi, root.z), centre, 0.106f, "705442");
      // The second tree starts two colours further on, so the two far trees share no crown colour.
      piece(ball, centre, vec3(width, tall, 0.949f * width), cycle(CROWNS, i + 2 * j), turn(a));
    }
  }
  if (simple_) return;
  static constexpr std::array<std::string_view, 3> SHRUBS{"48612d", "759344", "608238"};
  for (int k = 0; k < 5; ++k) {
    // The step is a fifth of a full turn, so it must change together with the shrub count to keep
    // the ring closed.
    const float a = 1.2566371f * static_cast<float>(k) + 0.4f;
    blob(1.292f * std::sin(a), 0.286f, 1.055f * std::cos(a), 1.2f, 0.9f, 1.1f, cycle(SHRUBS, k), a);
  }
}

void block_models::parking() {
  box(0.0f, -0.215f, 0.0f, 7.99f, 0.43f, 5.595f, "51565c");
  // The lines sit at -1.5, -0.5, 0.5 and 1.5 times the 2.56 stall pitch, on either side of the
  // stall centres worked out from `STALL` below. They are plain numbers, so a new pitch has to be
  // entered here too.
  for (const float x : {-3.84f, -1.28f, 1.28f, 3.84f}) box(x, 0.004f, 0.2f, 0.092f, 0.01f, 5.04f, "eee7d3");
  box(0.0f, 0.07f, -2.678f, 8.0f, 0.16f, 0.24f, "8a8b87");
  for (const float x : {-3.939f, 3.939f}) box(x, 0.06f, 0.06f, 0.12f, 0.14f, 5.0f, "949288");
  for (int j = 0; j < 3; ++j) {
    // Stall centres follow the same (j - 1) * pitch rule as the parked cars; if one changes
    // without the other, cars stand across the lines.
    const float x = static_cast<float>(j - 1) * STALL;
    box(x, 0.06f, -1.978f, 1.41f, 0.12f, 0.2f, "d39a45");
    if (simple_) continue;
    for (const float s : {-0.45f, 0.45f}) box(x + s, 0.125f, -1.978f, 0.09f, 0.02f, 0.09f, "2b2f33");
    box(x, 0.006f, 2.55f, 0.9f, 0.01f, 0.22f, CEILING);
  }
  if (simple_) return;
  for (const float x : {-3.8f, 3.8f}) {
    round_at(x, 0.386f, -2.62f, 0.14f, 0.772f, "272c32");
    round_at(x, 0.81f, -2.62f, 0.17f, 0.08f, "ffdc92");
  }
  for (int k = 0; k < 10; ++k) {
    box(-3.6f + 0.8f * static_cast<float>(k), 0.03f, -2.84f, 0.76f, 0.06f, 0.08f, "a7a29c");
  }
}

// Floor and ceiling shared by the far shells of `conservatory` and `veranda`. The floor's top is
// at 0.18 and the ceiling's underside at 2.71, and both callers fit their walls and furniture to
// these heights.
void block_models::slabs() {
  box(0.0f, 0.09f, 0.585f, 2.78f, 0.18f, 1.17f, MASONRY);
  box(0.0f, 2.78f, 0.585f, 2.78f, 0.14f, 1.17f, "aba89c");
}

void block_models::conservatory() {
  if (simple_) {
    slabs();
    // The parapet rises from the floor at 0.18 to 0.99 and the glass goes from 0.96 to the ceiling
    // at 2.71. The small overlap leaves no slit between them.
    box(0.0f, 0.585f, 1.11f, 2.74f, 0.81f, 0.1f, "918e86");
    box(0.0f, 1.835f, 1.11f, 2.74f, 1.75f, 0.05f, GLASS);
    for (const float x : {-1.36f, 1.36f}) {
      box(x, 0.585f, 0.56f, 0.06f, 0.81f, 1.04f, "918e86");
      box(x, 1.835f, 0.56f, 0.04f, 1.75f, 1.04f, GLASS);
    }
    return;
  }
  // Fine parts over the shell, each a little proud of its face.
  for (const float x : {-1.375f, 1.375f}) {
    box(x, 1.835f, 1.13f, 0.07f, 1.75f, 0.07f, CEILING);   // side frame, front post
    box(x, 1.835f, 0.04f, 0.07f, 1.75f, 0.07f, CEILING);   // side frame, wall post
    box(x, 0.585f, 0.58f, 0.04f, 0.7f, 0.95f, "b8b2a1");   // side parapet panel
  }
  for (int i = 0; i < 5; ++i) box(-1.1f + 0.55f * static_cast<float>(i), 1.835f, 1.145f, 0.05f, 1.75f, 0.04f, CEILING);
  for (const float y : {0.969f, 2.29f, 2.678f}) box(0.0f, y, 1.145f, 2.76f, 0.05f, 0.04f, CEILING);
  for (int i = 0; i < 4; ++i) {
    // The shell's parapet ends at z = 1.16, and these panels span 1.16 to 1.18, so they rest on
    // it. Moving the shell means moving them as well.
    box(-1.0125f + 0.675f * static_cast<float>(i), 0.585f, 1.17f, 0.62f, 0.66f, 0.02f, i % 2 == 0 ? "b8b2a1" : "c3bcab");
  }
  box(0.0f, 0.928f, 1.2f, 2.8f, 0.04f, 0.08f, METAL);
}

// The moulding is one unit long in x, so a row's x-scale is its length. The near strips sit
// directly above and below the main one, from 0.284 to 0.334 and from -0.07 to 0, with all backs
// at z = 0.
void block_models::cornice() {
  box(0.0f, 0.142f, 0.109f, 1.0f, 0.284f, 0.218f, "636970");
  if (simple_) return;
  box(0.0f, 0.309f, 0.14f, 1.0f, 0.05f, 0.28f, "a79d8f");
  box(0.0f, -0.035f, 0.075f, 1.0f, 0.07f, 0.15f, "a6a599");
}

void block_models::patio() {
  box(0.0f, -0.16f, 0.0f, 8.0f, 0.3f, 5.6f, "ae9c86");
  box(0.0f, 0.0f, 0.0f, 7.8f, 0.02f, 5.4f, "bcae9e");
  for (const float s : {-1.0f, 1.0f}) {
    box(3.282f * s, 0.309f, 0.0f, 1.084f, 0.618f, 4.771f, "827363");
    for (int k = 0; k < 4; ++k) {
      blob(3.282f * s, 0.8f, -1.65f + 1.1f * static_cast<float>(k), 0.95f, 0.62f, 1.05f, k % 2 == 0 ? "739243" : "527838");
    }
    // Bench: seat and two legs.
    box(2.493f * s, 0.45f, 0.0f, 0.44f, 0.07f, 3.961f, WOOD);
    for (const float z : {-1.6f, 1.6f}) box(2.493f * s, 0.21f, z, 0.36f, 0.42f, 0.06f, METAL);
    for (const float z : {-2.19f, 2.19f}) box(2.72f * s, 1.635f, z, 0.12f, 3.27f, 0.12f, METAL);
  }
  for (const float z : {-2.178f, 2.178f}) box(0.0f, 3.229f, z, 5.81f, 0.16f, 0.12f, METAL);
  const int slats = simple_ ? 8 : 15;
  // Fewer but wider slats cover the same roof: the far eight span 7 * 0.718 + 0.511 = 5.54 and the
  // near fifteen 14 * 0.378 + 0.187 = 5.48.
  const float pitch = simple_ ? 0.718f : 0.378f;
  const float width = simple_ ? 0.511f : 0.187f;
  for (int i = 0; i < slats; ++i) {
    box((static_cast<float>(i) - 0.5f * static_cast<float>(slats - 1)) * pitch, 3.409f, 0.0f, width, 0.2f, 4.86f, WOOD);
  }
  if (simple_) return;
  for (const float s : {-1.0f, 1.0f}) {
    box(2.69f * s, 0.8f, 0.0f, 0.05f, 0.06f, 3.9f, WOOD);              // back rail
    for (int k = 0; k < 3; ++k) box(2.67f * s, 0.64f + 0.1f * static_cast<float>(k), 0.0f, 0.03f, 0.06f, 3.9f, "66402d");
    for (const float z : {-1.9f, 0.0f, 1.9f}) box(2.493f * s, 0.62f, z, 0.4f, 0.05f, 0.05f, METAL);  // arm pieces
    round_at(2.737f * s, 2.585f, 2.261f, 0.22f, 0.26f, "ffdc92");       // lamp head
    static constexpr std::array<std::string_view, 2> BLOOMS{"f1a4a8", "efd392"};
    for (int k = 0; k < 6; ++k) {
      const float z = -2.0f + 0.8f * static_cast<float>(k);
      blob(3.282f * s, 0.74f, z, 0.42f, 0.36f, 0.42f, "587136");
      blob(3.282f * s + 0.1f, 0.92f, z + 0.05f, 0.14f, 0.12f, 0.14f, cycle(BLOOMS, k));
    }
  }
  for (int k = 0; k < 12; ++k) {
    const float fk = static_cast<float>(k);
    // One loop lays both sets of joints: k 0 to 5 at x = -3.5 to 3.5, then k 6 to 11 at z = -2.25
    // to 2.25. They reach y = 0.017, just over the paving's top at 0.01.
    if (k < 6) box(-3.5f + 1.4f * fk, 0.012f, 0.0f, 0.03f, 0.01f, 5.3f, "a39583");       // joints along
    else box(0.0f, 0.012f, -2.25f + 0.9f * (fk - 6.0f), 6.2f, 0.01f, 0.03f, "a39583");     // and across
  }
  for (int k = 0; k < 12; ++k) {
    const float x = -2.75f + 0.5f * static_cast<float>(k);
    blob(x, 2.9f, -2.156f, 0.36f, 0.7f, 0.22f, k % 2 == 0 ? "467444" : "6e873f");
    if (k % 3 == 0) blob(x + 0.08f, 2.8f, -2.05f, 0.1f, 0.09f, 0.08f, "dca6ab");
  }
}

void block_models::awning() {
  const float pitch = 0.298f;
  const quat slope = tilt(pitch);
  const vec3 centre(0.0f, 2.573f, 0.686f);
  // Middle of the cloth's lower edge: 0.738 is half its 1.476 length, turned by the slope. This
  // gives y of about 2.356 and z of about 1.392. The hanging front strip and the arms are placed
  // from it, so they follow a change of pitch.
  const vec3 front = centre + slope * vec3(0.0f, 0.0f, 0.738f);
  if (simple_) {
    piece(cube, centre, vec3(2.777f, 0.035f, 1.476f), "ad4731", slope);
    box(0.0f, front.y - 0.091f, front.z, 2.777f, 0.182f, 0.03f, "ad4731");
    box(0.0f, 1.061f, 0.16f, 2.297f, 0.22f, 0.3f, WOOD);
    return;
  }
  for (int i = 0; i < 5; ++i) {
    const float x = (static_cast<float>(i) - 2.0f) * 0.505f;
    // The offset is rotated with the cloth, so 0.022 is measured square to its surface. The
    // cloth's face lies at 0.0175 and the stripe spans 0.016 to 0.028, which sinks it slightly and
    // leaves no gap.
    piece(cube, centre + slope * vec3(x, 0.022f, 0.0f), vec3(0.191f, 0.012f, 1.476f), CEILING, slope);
    box(x, front.y - 0.091f, front.z + 0.02f, 0.191f, 0.182f, 0.012f, CEILING);
  }
  for (int k = 0; k < 5; ++k) {
    const float x = -0.92f + 0.46f * static_cast<float>(k);
    blob(x, 1.26f, 0.16f, 0.36f, 0.28f, 0.26f, "54763b");
    blob(x + 0.06f, 1.36f, 0.22f, 0.12f, 0.1f, 0.1f, "f39a72");
  }
  for (const float x : {-1.3f, 1.3f}) {
    stem(vec3(x, 1.65f, 0.0f), vec3(x, 2.32f, front.z - 0.05f), 0.04f, METAL);       // diagonal arm
    box(x, 2.35f, 0.04f, 0.04f, 0.6f, 0.04f, METAL);                                  // side rail
  }
}

void block_models::island() {
  // Rounder than the constructor's 6 sides, and set before the first round part. Every new kit
  // starts at 6 again, so other kinds are not affected.
  drum.segments = 10;
  round_at(0.0f, -0.0785f, 0.0f, 4.14f, 0.757f, "928e82");
  round_at(0.0f, 0.295f, 0.0f, 3.9f, 0.02f, "634d39");
  round_at(0.0f, 1.86f, 0.0f, 0.162f, 3.72f, METAL);
  round_at(0.0f, 0.55f, 0.0f, 0.28f, 0.5f, METAL);
  blob(0.0f, 3.731f, 0.0f, 0.472f, 0.472f, 0.472f, "ffdc92");
  round_at(0.0f, 4.119f, 0.0f, 0.32f, 0.08f, METAL);
  static constexpr std::array<std::string_view, 3> BUSHES{"345937", "738647", "486338"};
  static constexpr std::array<std::string_view, 3> FLOWERS{"ffe1a0", "d77465", "c692c8"};
  const int bushes = simple_ ? 6 : 11;
  for (int i = 0; i < bushes; ++i) {
    // Dividing the full turn by the count keeps the ring even for both the 6 far and the 11 near
    // bushes.
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(bushes);
    const float x = 1.118f * std::sin(a), z = 1.118f * std::cos(a);
    if (simple_) {
      blob(x, 0.633f, z, 1.776f, 1.08f, 1.452f, cycle(BUSHES, i), a);
      continue;
    }
    const float tall = 0.956f + 0.21f * std::sin(3.0f * a);
    blob(x, 0.633f, z, 1.361f, tall, 1.184f, cycle(BUSHES, i), a);
    for (const float side : {-0.2f, 0.2f}) {
      // The offset turns with the bush, so the flowers sit on its outer side. For i = 0 the bush
      // is at (0, 1.118) in x and z, and its flowers are at x = -0.2 and 0.2, z = 1.568.
      const vec3 at = vec3(x, 0.633f + 0.3f * tall, z) + turn(a) * vec3(side, 0.0f, 0.45f);
      blob(at.x, at.y, at.z, 0.2f, 0.16f, 0.2f, cycle(FLOWERS, i));
    }
  }
}

void block_models::veranda() {
  if (simple_) {
    slabs();
    for (const float x : {-1.2345f, 1.2345f}) box(x, 1.45f, 0.05f, 0.1f, 2.54f, 0.1f, METAL);  // door frame
    box(0.0f, 2.67f, 0.05f, 2.569f, 0.1f, 0.1f, METAL);
    box(0.0f, 1.41f, 0.03f, 2.37f, 2.44f, 0.04f, GLASS);                                        // door wall
    box(0.0f, 1.198f, 1.134f, 2.759f, 0.06f, 0.08f, WOOD);                                     // handrail
    box(0.0f, 0.24f, 1.134f, 2.759f, 0.05f, 0.05f, METAL);                                     // bottom rail
    for (const float x : {-1.36f, 1.36f}) {
      box(x, 0.7f, 0.58f, 0.03f, 0.98f, 1.06f, METAL);                                        // side panel
      box(x, 1.198f, 0.58f, 0.06f, 0.06f, 1.1f, WOOD);                                        // side rail
      box(x * 0.78f, 0.45f, 1.14f, 0.5f, 0.5f, 0.03f, "a39e8d");                              // low front panel
    }
    return;
  }
  // The bars run from 0.245 to 1.195, so their ends are buried in the bottom rail and the handrail
  // of the far shell, which this near model does not draw itself.
  for (int i = 0; i < 17; ++i) box((static_cast<float>(i) - 8.0f) * 0.166f, 0.72f, 1.134f, 0.025f, 0.95f, 0.025f, METAL);
  for (const float x : {-0.6f, 0.0f, 0.6f}) box(x, 1.41f, 0.06f, 0.05f, 2.44f, 0.03f, CEILING);
  box(0.3f, 1.1f, 0.1f, 0.03f, 0.18f, 0.04f, METAL);   // door handle
  box(0.0f, 2.6f, 0.09f, 2.5f, 0.05f, 0.05f, CEILING);  // head rail
  // Chair: crossed legs, four seat and four back slats.
  const float cx = -0.746f;
  // The chair legs and the table column below start at 0.18, the top of the floor from `slabs`.
  stem(vec3(cx - 0.2f, 0.18f, 0.45f), vec3(cx + 0.2f, 0.62f, 0.85f), 0.03f, METAL);
  stem(vec3(cx + 0.2f, 0.18f, 0.45f), vec3(cx - 0.2f, 0.62f, 0.85f), 0.03f, METAL);
  for (int k = 0; k < 4; ++k) {
    const float fk = static_cast<float>(k);
    box(cx, 0.64f, 0.5f + 0.1f * fk, 0.44f, 0.025f, 0.08f, WOOD);
    box(cx, 0.76f + 0.1f * fk, 0.42f, 0.44f, 0.07f, 0.025f, WOOD);
  }
  // Table and cup.
  round_at(0.35f, 0.57f, 0.62f, 0.06f, 0.78f, METAL);
  round_at(0.35f, 0.96f, 0.62f, 0.612f, 0.03f, WOOD);
  // The cup's base at 0.975 is exactly the table's top, so raising the table means raising the
  // cup.
  round_at(0.42f, 1.015f, 0.6f, 0.07f, 0.08f, CEILING);
  // Flower box on the handrail.
  box(0.7f, 1.29f, 1.134f, 0.9f, 0.14f, 0.18f, "96503b");
  for (int k = 0; k < 4; ++k) {
    const float x = 0.4f + 0.2f * static_cast<float>(k);
    blob(x, 1.42f, 1.134f, 0.18f, 0.16f, 0.16f, "68864a");
    blob(x + 0.03f, 1.5f, 1.17f, 0.07f, 0.06f, 0.06f, "ffc46b");
  }
}

}  // namespace city
