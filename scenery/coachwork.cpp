/*
 * Builds the car as one vertex-coloured triangle mesh. The body is lofted by joining neighbouring
 * sections with strips of flat quads and closing the top to a point; the smaller parts are boxes,
 * drums and bars added to the same kit. A kit serves one build: the constructor fixes the drum's
 * roundness, the parts are appended, and bake() makes the mesh from what has gathered.
 */
#include "scenery/coachwork.h"

#include <cmath>

namespace city {

namespace {

using engine::quat;
using engine::vec3;

constexpr vec3 UP(0.0f, 1.0f, 0.0f);
// A cylinder's axis across the car.
const quat SIDEWAYS = glm::angleAxis(1.5707963f, vec3(0.0f, 0.0f, 1.0f));

}  // namespace

// The segment count must be set before common() hands the drum to piece() for the wheels.
coachwork::coachwork(bool close) : close_(close) { drum.segments = close ? 12 : 8; }

engine::MeshRef coachwork::build(bool close) {
  coachwork kit(close);
  kit.body();
  kit.common();
  if (close) kit.extras();
  return kit.bake();
}

// Corner k has the same place in every ring, so band() can join two rings index by index. The cut
// has to stay below the half width, or the corners at front and tail would cross over.
std::array<vec3, 8> coachwork::ring(const Section& s) {
  const float w = s.w, c = s.cut, f = s.front, t = s.tail;
  return {vec3(-w, s.y, f + c), vec3(-w, s.y, t - c), vec3(-w + c, s.y, t), vec3(w - c, s.y, t),
          vec3(w, s.y, t - c),  vec3(w, s.y, f + c),  vec3(w - c, s.y, f), vec3(-w + c, s.y, f)};
}

void coachwork::band(const Section& low, const Section& high, std::string_view colour) {
  const std::array<vec3, 8> a = ring(low), b = ring(high);
  const engine::vec4 tint = color(colour);
  for (size_t k = 0; k < 8; ++k) {
    const size_t n = (k + 1) % 8;
    // The ring runs anticlockwise seen from above, so (a_k, a_n, b_k) winds facing outward.
    const vec3 normal = glm::cross(a[n] - a[k], b[k] - a[k]);
    const float length = glm::length(normal);
    // Coinciding corners give a cross product of zero length. Dividing by it would put NaN into
    // the normals, so such a quad is shaded as facing up.
    const vec3 unit = length > 1e-8f ? normal / length : UP;
    // Indices count from the start of the whole mesh, so the base is taken before the quad's
    // vertices are pushed.
    const auto base = static_cast<uint32_t>(positions.size());
    // Each quad has its own four vertices, because neighbours need different normals at a shared
    // corner. One band adds 32 vertices and 48 indices.
    for (const vec3& p : {a[k], a[n], b[n], b[k]}) {
      positions.push_back(p);
      normals.push_back(unit);
      colors.push_back(tint);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
  }
}

void coachwork::body() {
  // Nine sections make eight bands, so BANDS must stay one entry shorter than SECTIONS.
  for (size_t k = 0; k + 1 < SECTIONS.size(); ++k) band(SECTIONS[k], SECTIONS[k + 1], BANDS[k]);
  // The roof closes to an apex; all eight triangles shade as facing up.
  const std::array<vec3, 8> top = ring(SECTIONS.back());
  const engine::vec4 white = color("ffffff");
  for (size_t k = 0; k < 8; ++k) {
    const auto base = static_cast<uint32_t>(positions.size());
    for (const vec3& p : {top[k], top[(k + 1) % 8], APEX}) {
      positions.push_back(p);
      normals.push_back(UP);
      colors.push_back(white);
    }
    for (uint32_t i : {0u, 1u, 2u}) indices.push_back(base + i);
  }
}

void coachwork::common() {
  box(0.0f, 0.055f, 0.0f, 2.184f, 0.04f, 5.02f, "1c2226");
  box(0.0f, 0.56f, -2.36f, 0.9f, 0.2f, 0.04f, "171d27");   // grille
  box(0.0f, 0.68f, -2.34f, 1.2f, 0.03f, 0.04f, "b2bdbe");  // chrome strip
  box(0.0f, 0.62f, 2.365f, 0.52f, 0.12f, 0.02f, "d4dbdf");  // rear plate
  for (const float s : {-1.0f, 1.0f}) {
    box(0.68f * s, 0.7f, -2.33f, 0.34f, 0.11f, 0.05f, "fff0b0");   // headlamp
    box(0.72f * s, 0.38f, -2.27f, 0.2f, 0.07f, 0.04f, "c9c6bc");   // lower front lamp
    box(0.7f * s, 0.72f, 2.3f, 0.509f, 0.175f, 0.05f, "ee3123");   // tail lamp
    box(1.041f * s, 1.048f, -0.822f, 0.1f, 0.09f, 0.16f, "3c434b");  // wing mirror
    box(0.97f * s, 0.3f, 0.0f, 0.04f, 0.06f, 2.6f, "343b40");       // sill strip
    for (const float z : {-0.3f, 0.75f}) box(1.0f * s, 0.86f, z, 0.02f, 0.03f, 0.16f, "b5bdc1");  // handles
    for (const float z : {-0.632f, 0.328f, 1.26f}) {
      // The sign of the angle follows the side, so the top of each pillar tips toward the middle
      // of the car, by about 17 degrees.
      const quat lean = glm::angleAxis(0.29f * s, vec3(0.0f, 0.0f, 1.0f));
      piece(cube, vec3(0.86f * s, 1.3f, z), vec3(0.04f, 0.49f, 0.07f), "202c34", lean);
    }
    for (const float z : {-AXLE, AXLE}) {
      // A hub at half the tyre's diameter puts the bottom of the wheel at y = 0.
      const vec3 hub(TRACK_HALF * s, TYRE * 0.5f, z);
      piece(drum, hub, vec3(TYRE, 0.214f, TYRE), "16191d", SIDEWAYS);
      // The disc's outer face stands 8 mm proud of the tyre's. It is dark in the close version,
      // where extras() lays pale spokes over it, and pale in the distant one, which has none.
      piece(drum, hub + vec3(0.11f * s, 0.0f, 0.0f), vec3(0.443f, 0.01f, 0.443f), close_ ? "51535c" : "b9c1c5", SIDEWAYS);
    }
  }
}

void coachwork::extras() {
  box(0.0f, 0.42f, -2.36f, 0.52f, 0.12f, 0.02f, "d4dbdf");   // front plate
  box(0.0f, 0.72f, -2.36f, 0.1f, 0.07f, 0.02f, "b2bdbe");    // badge
  box(0.0f, 0.86f, 2.27f, 1.3f, 0.05f, 0.03f, "942018");     // rear light bar
  box(0.0f, 0.81f, 2.28f, 1.1f, 0.03f, 0.03f, "c93e28");
  box(0.0f, 0.25f, -2.28f, 1.6f, 0.04f, 0.1f, "393e44");     // front lip
  for (int k = 0; k < 4; ++k) box(0.0f, 0.49f + 0.045f * static_cast<float>(k), -2.385f, 0.86f, 0.015f, 0.01f, "2d333b");
  box(0.0f, 0.48f, 2.37f, 1.7f, 0.05f, 0.03f, "2d333b");     // rear bumper strip
  box(0.0f, 1.52f, 1.22f, 1.3f, 0.03f, 0.03f, "202c34");     // rear window trim
  box(0.0f, 1.52f, -0.76f, 1.34f, 0.04f, 0.04f, "202c34");   // windscreen header
  for (const float s : {-1.0f, 1.0f}) {
    box(0.995f * s, 0.66f, 0.0f, 0.015f, 0.025f, 4.2f, "b2bdbe");    // belt moulding
    box(0.62f * s, 0.34f, -2.3f, 0.22f, 0.09f, 0.04f, "2d333b");      // fog-lamp housing
    box(0.62f * s, 0.34f, -2.325f, 0.16f, 0.06f, 0.02f, "f4f1e0");   // fog-lamp lens
    // Only the offset 0.25 changes sign, so the two wipers lie parallel instead of mirrored: one
    // runs from x = 0.35 to 0.1, the other from -0.15 to -0.4.
    stem(vec3(0.1f + 0.25f * s, 1.07f, -1.45f), vec3(-0.15f + 0.25f * s, 1.2f, -1.2f), 0.02f, "171d27");  // wiper arm
    for (const float z : {-0.95f, 0.22f, 1.3f}) box(1.003f * s, 0.72f, z, 0.008f, 0.5f, 0.012f, "8d9aa3");  // door seam
    box(0.94f * s, 0.72f, -2.24f, 0.06f, 0.06f, 0.05f, "ef9a41");   // front indicator
    box(0.75f * s, 0.42f, 2.33f, 0.16f, 0.04f, 0.02f, "b0201a");    // rear reflector
    for (const float z : {-AXLE, AXLE}) {
      const vec3 hub(TRACK_HALF * s + 0.118f * s, TYRE * 0.5f, z);
      for (int k = 0; k < 5; ++k) {
        const float a = 1.2566371f * static_cast<float>(k);
        // Offset and rotation use the same angle, so each bar points outward from the hub. The
        // five are 72 degrees apart and reach from 0.015 to 0.185 m, inside the disc's radius of
        // 0.2215.
        const vec3 spoke = vec3(0.0f, std::cos(a), std::sin(a)) * 0.1f;
        piece(cube, hub + spoke, vec3(0.012f, 0.17f, 0.045f), "d5d9d8", glm::angleAxis(a, vec3(1.0f, 0.0f, 0.0f)));
      }
    }
  }
  // Outside the loop over the sides, since only the +x side has one.
  box(1.003f, 0.9f, 1.75f, 0.01f, 0.12f, 0.14f, "8d9aa3");  // fuel flap
}

}  // namespace city
