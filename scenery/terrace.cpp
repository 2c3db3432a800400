#include "scenery/terrace.h"

#include "engine/core/math.h"

#include <array>
#include <cmath>

namespace city {

using engine::quat;
using engine::vec3;

namespace {

constexpr std::array<std::string_view, 4> STONE_SHADES{"97948b", "a9a49a", "908e85", "a19e94"};
constexpr float SLAB_TOP = 0.132f;  // the units' base slab
constexpr std::string_view DARK_LOUVRE = "2d3338";

quat turned(float yaw) { return glm::angleAxis(yaw, vec3(0.0f, 1.0f, 0.0f)); }

}  // namespace

void terrace::face(const vec3& a, const vec3& b, const vec3& c, const vec3& d, std::string_view colour,
                   const std::optional<vec3>& e) {
  const std::array<vec3, 5> corners{a, b, c, d, e.value_or(d)};
  flat(std::span<const vec3>(corners.data(), e ? 5 : 4), colour);
}

// ---- the retaining wall -----------------------------------------------------------------------

void terrace::wall() {
  box(0.0f, 0.084f, 0.0f, 6.0f, 1.76f, 0.49f, "666b6b");
  // The facing: 4 x 5 stones on the +z side, shaded by (i + 3 j) mod 4.
  for (int i = 0; i < 4; ++i) {
    for (int j = -2; j <= 2; ++j) {
      const std::string_view shade = STONE_SHADES[static_cast<size_t>(engine::mod_pos(i + 3 * j, 4))];
      box(-2.25f + 1.5f * static_cast<float>(i), 0.155f + 0.292f * static_cast<float>(j), 0.3205f, 1.475f, 0.281f,
          0.191f, shade);
    }
  }
  for (const float s : {-1.0f, 1.0f}) {
    box(2.881f * s, 0.1f, 0.105f, 0.238f, 1.8f, 0.7f, "848782");  // end pilasters
    box(2.1f * s, 0.915f, 0.445f, 0.05f, 0.07f, 0.06f, IRON);     // brackets under the coping
  }
  box(0.0f, 1.007f, 0.043f, 6.0f, 0.089f, 0.897f, "b7b7ad");  // coping
  box(0.0f, 0.95f, 0.477f, 6.0f, 0.025f, 0.03f, "5f6568");    // drip band under its front edge
  // Drain outlets: a plate with a round spout and two studs near its foot.
  for (int j = 0; j < 4; ++j) {
    const float x = -2.25f + 1.5f * static_cast<float>(j);
    box(x, 0.728f, 0.424f, 0.2f, 0.2f, 0.02f, "5f6568");
    stem(vec3(x, 0.728f, 0.424f), vec3(x, 0.7f, 0.58f), 0.08f, IRON);
    for (const float s : {-1.0f, 1.0f}) box(x + 0.065f * s, 0.65f, 0.437f, 0.025f, 0.025f, 0.012f, IRON);
  }
}

// ---- the plant and vent units -----------------------------------------------------------------

void terrace::base_slab() { box(0.0f, SLAB_TOP * 0.5f, 0.0f, 5.45f, SLAB_TOP, 3.54f, "494f59"); }

void terrace::plant_unit() {
  base_slab();
  // The housing with its cap, and on its +z face the door, its pipes, lintel and step.
  constexpr float hx = -1.307f, front = 1.515f;
  box(hx, SLAB_TOP + 0.847f, 0.0f, 2.52f, 1.694f, 3.03f, "a98c77");
  box(hx, 1.841f, 0.0f, 2.62f, 0.03f, 3.13f, "d2c8b7");
  box(hx, SLAB_TOP + 0.78f, front + 0.015f, 1.0f, 1.56f, 0.03f, IRON);
  box(hx, 0.9f, front + 0.035f, 0.86f, 1.44f, 0.015f, "516776");
  box(hx + 0.34f, 0.95f, front + 0.052f, 0.035f, 0.14f, 0.025f, IRON);
  for (int k = 0; k < 4; ++k) {
    box(hx, 1.22f + 0.08f * static_cast<float>(k), front + 0.05f, 0.6f, 0.03f, 0.015f, DARK_LOUVRE);
  }
  box(hx, 1.745f, front + 0.05f, 1.2f, 0.08f, 0.1f, "d2c8b7");   // lintel
  box(hx, SLAB_TOP + 0.04f, front + 0.13f, 1.1f, 0.08f, 0.25f, "8e9090");  // step
  for (const float x : {-2.42f, -0.19f}) {
    stem(vec3(x, SLAB_TOP, front + 0.11f), vec3(x, 1.78f, front + 0.11f), 0.09f, GALV);
    for (const float y : {0.6f, 1.4f}) round_at(x, y, front + 0.11f, 0.12f, 0.05f, IRON);
  }
  // Two fan units, each with an iron lid, four louvres in front and two round fan guards on top:
  // a disc, a hub and three crossed blades at sixths of a turn.
  for (const float x : {0.75f, 1.91f}) {
    box(x, SLAB_TOP + 0.4295f, 0.0f, 1.049f, 0.859f, 2.02f, GALV);
    box(x, SLAB_TOP + 0.869f, 0.0f, 1.069f, 0.02f, 2.04f, IRON);
    for (int k = 0; k < 4; ++k) box(x, 0.36f + 0.14f * static_cast<float>(k), 1.02f, 0.85f, 0.04f, 0.02f, IRON);
    for (const float z : {-0.5f, 0.5f}) {
      round_at(x, 1.01f, z, 0.713f, 0.02f, "6a787f");
      round_at(x, 1.03f, z, 0.1f, 0.03f, IRON);
      for (int k = 0; k < 3; ++k) {
        piece(cube, vec3(x, 1.025f, z), vec3(0.68f, 0.012f, 0.06f), IRON,
              turned(static_cast<float>(k) * engine::PI / 3.0f));
      }
    }
  }
}

void terrace::vent_unit() {
  base_slab();
  // Three cabinets with light caps and a louvre panel of four slats in front.
  for (const float x : {-1.73f, 0.0f, 1.73f}) {
    box(x, SLAB_TOP + 0.3825f, -0.35f, 1.409f, 0.765f, 1.71f, "858a87");
    box(x, SLAB_TOP + 0.78f, -0.35f, 1.45f, 0.03f, 1.75f, "ced2cb");
    box(x, 0.52f, 0.515f, 1.1f, 0.5f, 0.02f, IRON);
    for (int k = 0; k < 4; ++k) box(x, 0.355f + 0.11f * static_cast<float>(k), 0.53f, 1.0f, 0.045f, 0.02f, GALV);
  }
  for (const float z : {1.0f, 1.336f}) stem(vec3(-2.26f, 0.267f, z), vec3(2.26f, 0.267f, z), 0.22f, GALV);
  for (const float x : {-2.4f, 2.4f}) {
    round_at(x, SLAB_TOP + 0.715f, 1.122f, 0.372f, 1.43f, "7e8d92");
    round_at(x, SLAB_TOP + 1.45f, 1.122f, 0.4f, 0.04f, IRON);
  }
}

// ---- the stair flight and its railing ---------------------------------------------------------

void terrace::flight() {
  const float zl = -HALF_WIDTH, zr = HALF_WIDTH;
  for (int j = 0; j < STEPS; ++j) {
    const float x0 = -RUN * 0.5f + RUN * static_cast<float>(j) / STEPS;
    const float x1 = -RUN * 0.5f + RUN * static_cast<float>(j + 1) / STEPS;
    const float xn = x0 + NOSING;
    const float t = tread(j), dip = t - NOSING_DIP, foot = t - STEP_DEPTH;
    const bool end = j == 0 || j == STEPS - 1;
    face({x0, dip, zl}, {xn, t, zl}, {xn, t, zr}, {x0, dip, zr}, end ? "ead194" : "dfdacc");  // nosing
    face({xn, t, zl}, {x1, t, zl}, {x1, t, zr}, {xn, t, zr}, j % 2 == 0 ? "c3bdb3" : "b7b2a7");  // tread
    face({x0, foot, zr}, {x0, foot, zl}, {x0, dip, zl}, {x0, dip, zr}, "757a79");  // riser
    // Both sides, each with the small triangle under the nosing's dip.
    face({x0, foot, zl}, {x1, foot, zl}, {x1, t, zl}, {xn, t, zl}, "818587", vec3(x0, dip, zl));
    face({x0, foot, zr}, {x0, dip, zr}, {xn, t, zr}, {x1, t, zr}, "818587", vec3(x1, foot, zr));
    if (j == STEPS - 1) face({x1, foot, zl}, {x1, foot, zr}, {x1, t, zr}, {x1, t, zl}, "757a79");  // back
  }
}

void terrace::rail() {
  for (const float x : POSTS) {
    round_at(x, POST_CENTRE, 0.0f, 0.05f, POST_HEIGHT, IRON);
    box(x, 0.185f, 0.0f, 0.11f, 0.05f, 0.11f, "747e80");  // foot block on the kerb
  }
  stem(vec3(-2.0f, 0.962f, 0.0f), vec3(2.0f, 0.962f, 0.0f), 0.06f, "ad7548");
  for (const float y : {0.357f, 0.647f}) stem(vec3(-1.9f, y, 0.0f), vec3(1.9f, y, 0.0f), 0.03f, GALV);
  box(0.0f, 0.037f, 0.0f, 4.0f, 0.245f, 0.19f, "999492");
}

// ---- the models -------------------------------------------------------------------------------

engine::MeshRef terrace::build(int kind) {
  terrace kit;
  switch (kind) {
    case PLANT: kit.plant_unit(); break;
    case VENT: kit.vent_unit(); break;
    default: kit.wall(); break;
  }
  return kit.bake();
}

engine::MeshRef terrace::steps() {
  terrace kit;
  kit.flight();
  return kit.bake();
}

engine::MeshRef terrace::railing() {
  terrace kit;
  kit.rail();
  return kit.bake();
}

}  // namespace city
