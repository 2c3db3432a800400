/*
 * Builds the harbour by breaking each crane, ship and yard into coloured boxes. build runs add_all
 * over the aerial relief and then bakes the kit, so every piece has to be added before bake. In
 * the plan points y is the world's z. Cranes and yards take their height from the relief, while
 * ships float at world height 0. Shapes vary only by index arithmetic, which keeps the mesh
 * repeatable.
 */
#include "maps/port.h"

#include "maps/skyline.h"

#include <algorithm>
#include <cmath>

namespace city {

namespace {

using engine::vec2;
using engine::vec3;

constexpr vec3 UP{0.0f, 1.0f, 0.0f};

engine::quat about_up(float angle) { return glm::angleAxis(angle, UP); }

}  // namespace

engine::MeshRef port::build(const skyline& sky) {
  port kit;
  kit.add_all([&sky](vec2 p) { return sky.height(p); });
  return kit.bake();
}

// Piers with negative z get side +1 and the others side -1, so booms from both shores point
// towards z = 0. With 1.0f as the first argument, std::max gives 1 when the relief answers NaN.
void port::add_all(const Relief& relief) {
  for (size_t i = 0; i < PIERS.size(); ++i) {
    const vec2 at = PIERS[i];
    const float side = at.y < 0.0f ? 1.0f : -1.0f;
    const float bottom = std::max(1.0f, relief(at));
    crane(vec3(at.x, bottom, at.y), side, 0.17f + 0.28f * std::sin(2.1f * static_cast<float>(i)));
    // The quay block stands from the sea bed up to just above the ground.
    box(at.x, bottom / 2.0f, at.y + 7.0f * side, 29.0f, bottom + 0.12f, 19.0f, QUAY);
  }
  for (size_t i = 0; i < MOORINGS.size(); ++i) {
    // Liners are known by their index in MOORINGS, so reordering that table means changing LINERS
    // too.
    const bool liner = std::find(LINERS.begin(), LINERS.end(), static_cast<int>(i)) != LINERS.end();
    vessel(MOORINGS[i], liner);
  }
  for (const vec2 anchor : YARDS) yard(anchor, relief);
}

void port::girder(const vec3& a, const vec3& b, float width, std::string_view tone) {
  const vec3 span = b - a;
  const float length = glm::length(span);
  // The negated test also catches NaN. It has to come before span / length, which must be a unit
  // direction.
  if (!(length > 0.0f) || !std::isfinite(length)) return;
  piece(cube, (a + b) * 0.5f, vec3(width, length, width), tone, engine::shortest_arc(UP, span / length));
}

void port::crane(const vec3& base, float side, float angle) {
  const vec3 crown = base + vec3(0.0f, 33.0f, 0.0f);
  const vec3 pivot = base + vec3(0.0f, 21.0f, 0.0f);
  // A unit vector for side 1 or -1. With angle 0 and side 1 the tip lands 37 m south of the base
  // and 39 m above it.
  const vec3 dir(std::sin(angle), 0.0f, side * std::cos(angle));
  const vec3 tip = pivot + 37.0f * dir + vec3(0.0f, 18.0f, 0.0f);
  // Four legs, each a heavy lower girder to the knee and a lighter one to the crown.
  for (const float sx : {-1.0f, 1.0f}) {
    for (const float sz : {-1.0f, 1.0f}) {
      const vec3 foot = base + vec3(8.0f * sx, -3.0f, 6.0f * sz);
      const vec3 knee = base + vec3(4.0f * sx, 19.0f, 3.0f * sz);
      girder(foot, knee, 1.93f, RUST);
      girder(knee, crown, 1.38f, IVORY);
    }
    girder(base + vec3(8.0f * sx, 3.0f, -6.0f), base + vec3(8.0f * sx, 3.0f, 6.0f), 2.0f, RUST);
  }
  girder(pivot, tip, 2.4f, RUST);
  girder(crown, tip, 0.72f, STEEL);
  girder(pivot - 9.0f * dir, crown, 1.0f, RUST);
  girder(tip, tip - vec3(0.0f, 17.0f, 0.0f), 0.49f, STEEL);
  // These boxes get no turn: they stay square to the world axes while the boom swings.
  const auto at = [this](const vec3& c, vec3 size, std::string_view tone) { box(c.x, c.y, c.z, size.x, size.y, size.z, tone); };
  at(pivot - 8.0f * dir, vec3(8.0f, 4.0f, 5.0f), STEEL);
  at(pivot, vec3(11.0f, 3.0f, 9.0f), IVORY);
  at(pivot + 4.0f * dir + vec3(0.0f, 3.0f, 0.0f), vec3(4.0f), RUST);
  at(tip - vec3(0.0f, 17.0f, 0.0f), vec3(5.0f, 1.4f, 1.8f), RUST);
}

void port::vessel(const Mooring& info, bool liner) {
  // The ship's own frame: z along the bow, x across; turned so that the bow points along
  // (cos heading, 0, sin heading).
  const engine::quat turn = about_up(engine::PI / 2.0f - info.heading);
  const vec3 origin(info.x, 0.0f, info.z);
  const float l = info.length, w = info.width;
  const auto part = [&](float along, float across, float up, vec3 size, std::string_view tone) {
    piece(cube, origin + turn * vec3(across, up, along), size, tone, turn);
  };
  // Hull: the body and five narrowing bow sections, each a bottom band, the hull and the deck rim.
  for (int k = 0; k <= 5; ++k) {
    const float f = static_cast<float>(k) / 5.0f;
    const float length = (k == 0 ? 0.8f * l : 0.04f * l) + 0.15f;
    // The body runs from -0.5 l to 0.3 l and the bow sections fill 0.3 l to 0.5 l in steps of 0.04
    // l. The extra 0.15 on each length makes neighbours overlap, so no seam opens.
    const float centre = k == 0 ? -0.1f * l : (0.28f + 0.04f * static_cast<float>(k)) * l;
    // Squaring f keeps the bow full at first and then closes it fast: 0.96 w at k = 1, 0.09 w at k
    // = 5.
    const float width = w * (1.0f - 0.91f * f * f);
    part(centre, 0.0f, 0.44f, vec3(width + 0.3f, 2.7f, length), BOTTOM_BAND);
    part(centre, 0.0f, 4.0f, vec3(width, 5.0f, length), liner ? LINER_HULL : CARGO_HULL);
    part(centre, 0.0f, 6.54f, vec3(0.93f * width, 0.42f, length), DECK_RIM);
  }
  // Superstructure: decks narrowing upward, each with a steel band over it.
  const float middle = (liner ? -0.04f : -0.352f) * l;
  const int decks = liner ? 4 : 2;
  for (int d = 0; d < decks; ++d) {
    const float fd = static_cast<float>(d);
    const float up = 8.1f + 3.1f * fd;
    const vec3 size(w * (0.88f - 0.063f * fd), 2.9f, liner ? l * (0.72f - 0.062f * fd) : 0.14f * l);
    part(middle, 0.0f, up, size, IVORY);
    // Slightly wider and longer than its deck, so the faces do not coincide and flicker.
    part(middle, 0.0f, up + 0.54f, vec3(1.015f * size.x, 0.38f * size.y, 1.01f * size.z), STEEL);
  }
  part(middle, 0.0f, liner ? 22.0f : 15.0f, vec3(5.0f, 6.0f, 6.0f), FUNNEL);
  if (liner) return;
  // Deck containers: 4 x 3 stacks of one or two boxes' height, resting on the deck.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      const float h = 2.64f * static_cast<float>(1 + (i + j) % 2);
      part(l * (-0.176f + 0.132f * static_cast<float>(i)), w * 0.268f * static_cast<float>(j - 1), 6.78f + h / 2.0f,
           vec3(0.249f * w, h, 0.12f * l), CONTAINERS[static_cast<size_t>((3 * i + j) % 5)]);
    }
  }
}

void port::yard(vec2 anchor, const Relief& relief) {
  const engine::quat turn = about_up(YARD_TURN);
  for (int row = 0; row < YARD_ROWS; ++row) {
    for (int col = 0; col < YARD_COLUMNS; ++col) {
      const int seed = 37 * row + 13 * col + row * col;
      if (seed % 7 == 0) continue;
      // The 1.45 m shift per 8.46 m column is the slope of YARD_TURN (tan 0.17 is about 0.1717),
      // so turned stacks line up end to end. Change these numbers together.
      const vec2 ground = anchor + vec2(8.46f * static_cast<float>(col), 4.0f * static_cast<float>(row) +
                                                                            1.45f * static_cast<float>(col));
      // Row 1, column 2 has seed 37 + 26 + 2 = 65: not a multiple of 7, so it stands, 3 boxes or
      // 8.1 m high, in colour 0.
      const float h = 2.7f * static_cast<float>(1 + seed % 3);
      piece(cube, vec3(ground.x, relief(ground) + h / 2.0f, ground.y), vec3(7.7f, h, 3.0f),
            CONTAINERS[static_cast<size_t>(seed % 5)], turn);
    }
  }
}

}  // namespace city
