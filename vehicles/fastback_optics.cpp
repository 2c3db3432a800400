// The car's small details made with the mesh kit: lamps and exterior trim, the underside, and the
// dash with its gauges and the steering wheel's buttons. Positions in the car's frame (y up, +z
// forward, +x left); sizes are full sizes in metres. "Each side" is s = 1 (left) and s = -1 (right).
#include "vehicles/fastback.h"

#include <cmath>

#include "core/furnish.h"

namespace city {

namespace {

using engine::quat;
using engine::vec3;

constexpr std::string_view BLACK = "121d27";
constexpr std::string_view CHROME = "a6bcc9";
constexpr std::string_view SATIN = "a2abb2";
constexpr std::string_view INK = "111925";
// Multiplying x by s mirrors a part to the other side. A turn about y or z has to change sign with
// s too, or the right-hand copy leans the wrong way.
constexpr std::array<float, 2> SIDES{1.0f, -1.0f};

// A positive angle swings +z toward +x, and so swings +x toward -z.
quat about_y(float a) { return glm::angleAxis(a, vec3(0.0f, 1.0f, 0.0f)); }
quat about_z(float a) { return glm::angleAxis(a, vec3(0.0f, 0.0f, 1.0f)); }
// Turns the kit's upright cylinder to lie along z (facing the driver or the road behind).
quat along_z() { return engine::shortest_arc(vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f)); }

// A box turned about the vertical.
void turned_box(furnish& kit, const vec3& centre, const vec3& size, std::string_view colour, const quat& turn) {
  kit.piece(kit.cube, centre, size, colour, turn);
}

// The tail: plate surround, plate lamps, camera, light bar, reversing lamps, sensors and badge.
void tail_details(furnish& kit, furnish& lenses) {
  // Layers at the tail stack toward -z. The surround's rear face is at -2.3315 and the plate's at
  // -2.335, which leaves the text that build() puts at -2.337 just clear of the plate. Moving one
  // of them means moving all three.
  kit.box(0.0f, 0.52f, -2.323f, 0.571f, 0.135f, 0.017f, BLACK);
  kit.box(0.0f, 0.52f, -2.332f, 0.534f, 0.112f, 0.006f, "e3e3d8");
  for (float x : {-0.251f, 0.251f}) kit.box(x, 0.52f, -2.336f, 0.012f, 0.012f, 0.006f, BLACK);

  kit.box(0.0f, 0.612f, -2.303f, 0.671f, 0.023f, 0.052f, BLACK);
  kit.box(0.0f, 0.618f, -2.304f, 0.653f, 0.007f, 0.054f, CHROME);
  for (float x : {-0.157f, 0.157f}) kit.box(x, 0.599f, -2.319f, 0.072f, 0.012f, 0.01f, "fff3cc");

  kit.box(0.0f, 0.592f, -2.329f, 0.087f, 0.026f, 0.021f, BLACK);
  kit.piece(kit.ball, vec3(0.0f, 0.593f, -2.341f), vec3(0.019f, 0.019f, 0.012f), "487099");

  for (float s : SIDES) {
    // The light bar follows the tail's curve, each cell turned to its face.
    for (int j = 0; j < 17; ++j) {
      // The 44 mm step equals the width of the long strips below, so neighbouring cells meet
      // without a gap. u runs from 0.043 to 0.747.
      const float u = 0.043f + 0.044f * static_cast<float>(j);
      // The tail is a parabola in u: at u = 0.747 z has come forward by 0.053 to -2.273, and the
      // bar has risen 0.032.
      const float z = -2.326f + 0.0952f * u * u;
      const float rise = 0.057f * u * u;
      // The angle follows the curve's slope, 2 * 0.0952 * u, or about 0.19 u, taken as radians
      // because it is small. The minus sign makes the outer end of each cell lean forward on both
      // sides.
      const quat turn = about_y(-s * 0.19f * u);
      turned_box(kit, vec3(s * u, 0.779f + rise, z), vec3(0.004f, 0.024f, 0.006f), "891a20", turn);
      turned_box(kit, vec3(s * u, 0.799f + rise, z), vec3(0.044f, 0.004f, 0.006f), "f79487", turn);
      turned_box(kit, vec3(s * u, 0.732f + rise, z + 0.009f), vec3(0.044f, 0.006f, 0.006f), "6e2028", turn);
    }
    // Reversing lamps: housing and lip in the detail mesh, the lens in the glowing one.
    for (int j = 0; j < 6; ++j) {
      const float u = 0.423f + 0.046f * static_cast<float>(j);
      // Housings are 48 mm wide on a 46 mm step, so they overlap by 2 mm and read as one long
      // unit.
      const vec3 cell(s * u, 0.462f, -2.302f + 0.096f * u * u);
      const quat turn = about_y(-s * 0.19f * u);
      turned_box(kit, cell, vec3(0.048f, 0.059f, 0.029f), BLACK, turn);
      // The offset is turned with the cell, so the lens moves out along the cell's own face and
      // not straight back. It sits 3.5 mm deep in the housing and stands 8.5 mm proud of it.
      turned_box(lenses, cell + turn * vec3(0.0f, 0.0f, -0.017f), vec3(0.037f, 0.024f, 0.012f), "e2eaff", turn);
      turned_box(kit, cell + turn * vec3(0.0f, -0.033f, 0.0f), vec3(0.045f, 0.007f, 0.03f), CHROME, turn);
    }
    for (float u : {0.425f, 0.711f}) {
      kit.piece(kit.ball, vec3(s * u, 0.409f, -2.286f + 0.096f * u * u), vec3(0.029f, 0.029f, 0.013f), BLACK);
    }
  }

  constexpr std::array<float, 7> BADGE{0.014f, 0.026f, 0.039f, 0.024f, 0.043f, 0.027f, 0.014f};
  for (size_t i = 0; i < BADGE.size(); ++i) {
    // Subtracting 3, the middle index of seven, centres the badge: x runs from -0.042 to 0.042.
    // The bars share one centre height, so a taller one grows both up and down.
    kit.box(0.014f * (static_cast<float>(i) - 3.0f), 0.866f, -2.298f, 0.009f, BADGE[i], 0.004f, CHROME);
  }
}

// The nose: projector lamps, daytime light strips, side vents and grille bars.
void nose_details(furnish& kit) {
  for (float s : SIDES) {
    for (float u : {0.423f, 0.507f}) {
      const float z = 2.332f - 0.095f * u * u;
      // Three nested balls, each smaller and further forward. Their fronts reach 15.5, 25.5 and
      // 26.5 mm beyond z, so an inner one still shows through the one around it.
      kit.piece(kit.ball, vec3(s * u, 0.611f, z), vec3(0.076f, 0.056f, 0.031f), CHROME);
      kit.piece(kit.ball, vec3(s * u, 0.611f, z + 0.012f), vec3(0.061f, 0.041f, 0.027f), "264057");
      kit.piece(kit.ball, vec3(s * u, 0.617f, z + 0.023f), vec3(0.036f, 0.017f, 0.007f), "c6edff");
    }
    for (int j = 0; j < 8; ++j) {
      const float u = 0.405f + 0.038f * static_cast<float>(j);
      const float z = 2.342f - 0.096f * u * u;
      // The nose curves back as u grows, the reverse of the tail, so the sign is opposite to the
      // one in tail_details().
      const quat turn = about_y(0.186f * s * u);
      turned_box(kit, vec3(s * u, 0.644f + 0.001f * static_cast<float>(j), z), vec3(0.034f, 0.009f, 0.012f), "d2f3ff",
                 turn);
      turned_box(kit, vec3(s * u, 0.579f, z), vec3(0.013f, 0.024f, 0.016f), "607281", turn);
    }
    for (int j = 0; j < 4; ++j) {
      const float u = 0.627f + 0.028f * static_cast<float>(j);
      // These fins keep one angle of 0.23 rad, more than the curve's own slope of 0.12 to 0.135
      // here, so they stand slightly across the surface.
      turned_box(kit, vec3(s * u, 0.408f, 2.329f - 0.095f * u * u), vec3(0.012f, 0.153f, 0.021f), "455260",
                 about_y(0.23f * s));
    }
    for (int j = 0; j < 10; ++j) {
      const float u = 0.041f + 0.034f * static_cast<float>(j);
      kit.box(s * u, 0.432f, 2.351f - 0.101f * u * u, 0.007f, 0.207f, 0.008f, "455460");
    }
  }
}

}  // namespace

// Gathers the small exterior parts in two kits, because the lenses need an emissive finish of
// their own while the rest takes no override. The lenses also stay visible further off, 52 against
// 24.
void fastback::optics() {
  furnish kit;
  furnish lenses;
  tail_details(kit, lenses);
  nose_details(kit);

  engine::MeshInstance* details = part(this, kit.bake(), nullptr, 24.0f);
  details->cast_shadow = engine::ShadowCasting::off;

  backing = solid("b7cbd7", 0.19f, 0.15f, 0.01f);
  // Has to follow solid(), which sets the emission to the albedo. The energy of 0.01 given there
  // stays in force.
  backing->emission = vec3(furnish::color("eff6ff"));
  engine::MeshInstance* glow = part(this, lenses.bake(), backing, 52.0f);
  glow->cast_shadow = engine::ShadowCasting::off;
}

// Bakes the underside on the first call and reuses the mesh afterwards. The node comes back
// hidden, so a caller has to switch it on; with a null parent the result is null.
engine::MeshInstance* fastback::undercarriage(engine::Node* parent) {
  if (!underside) {
    furnish kit;
    kit.box(0.0f, 0.307f, 0.0f, 1.51f, 0.196f, 3.985f, "232730");
    kit.box(0.0f, 0.216f, 1.364f, 1.12f, 0.126f, 0.816f, "363b44");
    for (float s : SIDES) kit.box(0.61f * s, 0.214f, 0.08f, 0.134f, 0.154f, 3.44f, "515765");
    for (float s : SIDES) {
      for (float z : {-1.4f, 1.4f}) {
        const vec3 hub(0.85f * s, 0.347f, z);
        // Two stems spread from each hub to points 0.235 behind and 0.23 ahead of it, 0.53 further
        // in, and form a V.
        kit.stem(hub, vec3(0.32f * s, 0.216f, z - 0.235f), 0.103f, "5c6670");
        kit.stem(hub, vec3(0.32f * s, 0.216f, z + 0.23f), 0.094f, "475262");
        kit.box(0.48f * s, 0.206f, z, 0.36f, 0.069f, 0.17f, "272834");
      }
    }
    // The ribs span x from -0.5245 to 0.1485, which keeps them clear of the long stem and its box,
    // whose near edge is at 0.2055.
    for (int i = 0; i < 8; ++i) kit.box(-0.188f, 0.192f, -0.821f + 0.227f * static_cast<float>(i), 0.673f, 0.062f, 0.032f, "444e56");
    kit.stem(vec3(0.313f, 0.181f, 1.14f), vec3(0.313f, 0.181f, -1.47f), 0.098f, "948b7f");
    kit.box(0.314f, 0.187f, -0.378f, 0.217f, 0.138f, 0.416f, "675c54");
    kit.box(0.052f, 0.213f, -1.736f, 1.12f, 0.18f, 0.362f, "737570");
    // Both stems start inside the wide box above, so no gap shows where they join it.
    for (float s : SIDES) kit.stem(vec3(0.448f * s, 0.205f, -1.82f), vec3(0.548f * s, 0.238f, -2.207f), 0.114f, "9ca2a4");
    underside = kit.bake();
  }
  engine::MeshInstance* pan = part(parent, underside, nullptr, 76.0f);
  if (pan == nullptr) return nullptr;
  pan->visible = false;
  pan->cast_shadow = engine::ShadowCasting::off;
  return pan;
}

// Builds the dash, the needles and the wheel's buttons. build() has to set helm first: without it
// the dash and needles are still made, but the buttons are left out. Fills dials with the pivots
// that carry the needles.
void fastback::cabin_details() {
  furnish dash;
  // Centre screen with its bar graph.
  dash.box(-0.01f, 0.954f, 0.683f, 0.294f, 0.172f, 0.008f, "354452");
  dash.box(-0.01f, 0.958f, 0.677f, 0.28f, 0.144f, 0.006f, INK);
  for (int i = 0; i < 28; ++i) {
    const float fi = static_cast<float>(i);
    // Bar heights stay between 16 and 81 mm, since the absolute product lies between 0 and 1. For
    // i = 0 the sine is 0 and h is 0.016.
    const float h = 0.016f + 0.065f * std::fabs(std::sin(0.313f * fi) * std::cos(0.846f * fi));
    // Raising the centre by half the height keeps all the bars standing on y = 0.921.
    dash.box(0.105f - 0.0084f * fi, 0.921f + h * 0.5f, 0.672f, 0.0056f, h, 0.002f, i < 17 ? "67d3cc" : "81a9df");
  }
  dash.box(-0.0085f, 0.906f, 0.672f, 0.233f, 0.002f, 0.002f, SATIN);
  dash.box(0.074f, 0.906f, 0.671f, 0.061f, 0.003f, 0.002f, "ffb371");

  // Instrument panel and the two gauges' scales; mark j stands at reading j/16.
  dash.box(0.36f, 0.961f, 0.594f, 0.391f, 0.137f, 0.018f, INK);
  constexpr std::array<float, 2> GAUGES{0.259f, 0.461f};  // speed, revs
  for (float gx : GAUGES) {
    for (int j = 0; j <= 16; ++j) {
      // The scale covers 4.54 rad: mark 0 is at 2.27, mark 8 upright at 0 and mark 16 at -2.27.
      const quat turn = about_z(2.27f - 4.54f * static_cast<float>(j) / 16.0f);
      const float length = j % 4 == 0 ? 0.016f : 0.009f;
      // Taking off half the length fixes the outer ends at radius 0.048, so the long marks (0, 4,
      // 8, 12, 16) reach in to 0.032 and the others to 0.039.
      const vec3 centre = vec3(gx, 0.96f, 0.582f) + turn * vec3(0.0f, 0.048f - length * 0.5f, 0.0f);
      dash.piece(dash.cube, centre, vec3(0.002f, length, 0.002f), j >= 14 ? "f88860" : "c3e6ee", turn);
    }
  }

  // Dash lines, round vents, centre slots and the warm strip.
  for (float s : SIDES) {
    dash.box(0.412f * s, 0.871f, 0.562f, 0.676f, 0.004f, 0.004f, SATIN);
    dash.box(0.412f * s, 0.85f, 0.562f, 0.676f, 0.003f, 0.003f, "4c9a9c");
    const float vx = 0.123f * s;
    // Sizes apply before the turn, so the middle value, 0.048, becomes the depth along z. That
    // puts the near face at 0.524, where the 2 mm disc below begins.
    dash.piece(dash.drum, vec3(vx, 0.793f, 0.548f), vec3(0.054f, 0.048f, 0.054f), SATIN, along_z());
    dash.piece(dash.drum, vec3(vx, 0.793f, 0.523f), vec3(0.046f, 0.002f, 0.046f), INK, along_z());
    dash.box(vx, 0.805f, 0.521f, 0.004f, 0.012f, 0.002f, "d1ecee");
    for (int i = 0; i < 3; ++i) {
      dash.box(0.042f * s, 0.772f + 0.017f * static_cast<float>(i), 0.55f, 0.073f, 0.007f, 0.024f, "606c78");
    }
    for (int i = 0; i < 31; ++i) {
      // Starting at half the 24 mm step keeps the spacing even across the middle, from -0.012 to
      // 0.012.
      dash.box(s * (0.012f + 0.024f * static_cast<float>(i)), 0.915f, 0.651f, 0.014f, 0.0025f, 0.002f, "d7ad87");
    }
  }
  engine::MeshInstance* panel = part(this, dash.bake(), nullptr, 8.0f);
  panel->cast_shadow = engine::ShadowCasting::off;

  // The needles on their pivots, 4 mm in front of the gauge faces.
  furnish needle;
  // The kit's origin is the pivot: the hand runs from 6 mm behind it to a tip at 42 mm, which
  // overlaps the inner ends of the marks.
  needle.box(0.0f, 0.018f, 0.0f, 0.0036f, 0.048f, 0.002f, "ff5d3b");
  needle.box(0.0f, 0.0f, 0.0f, 0.014f, 0.014f, 0.003f, SATIN);
  for (size_t i = 0; i < dials.size(); ++i) {
    engine::Node* pivot = add<engine::Node>(i == 0 ? "speed_needle" : "rev_needle");
    // dials and GAUGES pair up by index, so dials must not have more entries than GAUGES.
    pivot->set_position(vec3(GAUGES[i], 0.96f, 0.576f));
    // The same 2.27 as in the scale above, so a needle starts on mark 0. Change both together.
    pivot->transform.basis = engine::basis_from_euler(vec3(0.0f, 0.0f, 2.27f));
    engine::MeshInstance* hand = part(pivot, needle.bake(), nullptr, 4.0f);
    hand->cast_shadow = engine::ShadowCasting::off;
    dials[i] = pivot;
  }

  // The steering wheel's buttons, in the wheel's frame (the driver toward -z).
  if (helm == nullptr) return;
  furnish pads;
  for (float s : SIDES) {
    const float x = 0.089f * s;
    pads.box(x, 0.004f, -0.009f, 0.077f, 0.042f, 0.006f, SATIN);
    pads.box(x, 0.004f, -0.013f, 0.071f, 0.036f, 0.012f, "303945");
    for (int i = -1; i <= 1; ++i) {
      // The pad's face is at -0.019 and the buttons are centred 1.5 mm beyond it, half their
      // depth, so they rest exactly on it.
      pads.box(x + 0.02f * static_cast<float>(i), 0.004f, -0.0205f, 0.012f, 0.008f, 0.003f, "b0c9d1");
    }
  }
  pads.box(0.0f, -0.093f, -0.012f, 0.023f, 0.104f, 0.01f, SATIN);
  for (int i = 0; i < 5; ++i) pads.box(0.006f * static_cast<float>(i - 2), 0.0f, -0.017f, 0.002f, 0.014f, 0.002f, "bad8dc");
  // Parented to helm, not to the car, so the buttons turn with the steering wheel.
  engine::MeshInstance* buttons = part(helm, pads.bake(), nullptr, 5.0f);
  buttons->cast_shadow = engine::ShadowCasting::off;
}

}  // namespace city
