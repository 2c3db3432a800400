// `sprigs`: the three shore plant models (driftwood, dune grass, small pine) that the shore dresser
// batches along the waterline. Built with the mesh kit set to 6-sided drums and 7 x 4 balls.
#include "tools/bake/model_kit.h"
#include "tools/bake/models.h"

#include <array>
#include <cmath>

namespace bake {

namespace {

constexpr vec3 UP(0.f, 1.f, 0.f);

// Kit set up as the plant recipes want it, before any piece is added.
Kit plant_kit() {
  Kit k;
  k.drum.segments = 6;
  k.ball.segments = 7;
  k.ball.rings = 4;
  return k;
}

// A triangle with its own vertex normals and colours.
void raw(Kit& k, const std::array<vec3, 3>& p, const std::array<vec3, 3>& n, const std::array<vec4, 3>& c) {
  // Taken before the vertices are added, so the indices point at the three new ones. Nothing is
  // shared between triangles, which lets each have its own normals and colours.
  const auto base = static_cast<uint32_t>(k.positions.size());
  for (int i = 0; i < 3; ++i) {
    k.positions.push_back(p[static_cast<size_t>(i)]);
    k.normals.push_back(n[static_cast<size_t>(i)]);
    k.colors.push_back(c[static_cast<size_t>(i)]);
  }
  k.indices.insert(k.indices.end(), {base, base + 1, base + 2});
}

vec4 shade(const char* hex, float dark) { return city::furnish::color(darkened(hex, dark)); }

void driftwood(Kit& k) {
  k.stem(vec3(-0.93f, 0.035f, 0.02f), vec3(0.34f, 0.12f, 0.08f), 0.17f, "99775a");
  // Starts 0.03 short of the first stem's end, so the two overlap and the bend shows no gap.
  k.stem(vec3(0.31f, 0.12f, 0.08f), vec3(1.0f, 0.04f, -0.17f), 0.115f, "bca07a");
  k.stem(vec3(-0.31f, 0.1f, 0.049f), vec3(-0.58f, 0.33f, -0.18f), 0.077f, "dec59d");
  const char* pebbles[3] = {"c2af93", "eadabc", "7a7266"};
  for (int i = 0; i < 9; ++i) {
    const float fi = static_cast<float>(i);
    // Fixed sines scatter the pebbles in place of random numbers, so each bake gives the same
    // model.
    k.ellipsoid(vec3(0.7f * std::cos(4.3f * fi), 0.032f, 0.15f + 0.39f * std::sin(2.7f * fi)), vec3(0.174f, 0.089f, 0.129f),
                pebbles[i % 3]);
  }
}

void dune_grass(Kit& k) {
  const char* greens[4] = {"acac5a", "7f9048", "cdba67", "8f984d"};
  for (int j = 0; j < 4; ++j) {
    const float fj = static_cast<float>(j);
    // Four tufts at x = -0.735, -0.245, 0.245 and 0.735, rooted below the ground so that the feet
    // of the blades are hidden.
    const vec3 root((fj - 1.5f) * 0.49f, -0.148f, 0.226f * std::cos(4.21f * fj));
    for (int i = 0; i < 18; ++i) {
      const float fi = static_cast<float>(i);
      // A step of 2.4 radians is close to the golden angle, which spreads the blades round the
      // tuft without lining them up.
      const float a = 2.4f * fi + fj;
      const vec3 lean(std::cos(a), 0.f, std::sin(a));
      const vec3 tip = root + vec3(0.28f * std::cos(a) + 0.11f, 0.47f + 0.284f * std::sin(3.37f * fi + fj), 0.27f * std::sin(a));
      // A little over halfway to the tip, raised and pulled back against the lean, so the blade
      // arches.
      const vec3 bend = root + (tip - root) * 0.54f + vec3(-0.053f * std::cos(a), 0.048f, -0.041f * std::sin(a));
      const vec3 side = vec3(-std::sin(a), 0.f, std::cos(a)) * 0.024f;
      // One normal for the whole blade, mostly upward, so both faces are lit much like the ground.
      const vec3 n = glm::normalize(UP + lean * 0.43f);
      const char* green = greens[i % 4];
      // Darkest at and below the ground. At y = 0.25 the darkening is 0.23, and from 0.5 up there
      // is none.
      auto c = [&](const vec3& p) { return shade(green, 0.46f * std::clamp(1.f - 2.f * p.y, 0.f, 1.f)); };
      const vec3 r0 = root - side, r1 = root + side, b0 = bend - side * 0.69f, b1 = bend + side * 0.69f;
      // Two triangles up to the bend and one to the tip. The blade narrows to 0.69 of its width at
      // the bend and to a point at the end.
      const std::array<std::array<vec3, 3>, 3> tris{{{r0, r1, b1}, {r0, b1, b0}, {b0, b1, tip}}};
      for (const auto& t : tris) {
        raw(k, t, {n, n, n}, {c(t[0]), c(t[1]), c(t[2])});
        // The same triangle wound the other way, so the blade shows from behind even where back
        // faces are culled.
        raw(k, {t[0], t[2], t[1]}, {n, n, n}, {c(t[0]), c(t[2]), c(t[1])});
      }
      // Blades 0, 5, 10 and 15 of a tuft carry a seed head, turned to follow the blade's upper
      // part.
      if (i % 5 == 0) {
        const vec3 d = tip - bend;
        k.ellipsoid(tip, vec3(0.032f, 0.153f, 0.033f), "efd6a0", engine::shortest_arc(UP, glm::normalize(d)));
      }
    }
  }
}

void small_pine(Kit& k) {
  k.stem(vec3(0.f, -0.55f, 0.f), vec3(0.26f, 1.35f, 0.f), 0.19f, "684733");
  const char* needles[4] = {"416846", "57783e", "3f6941", "73954c"};
  const char* big[3] = {"254738", "385e42", "466b43"};
  const char* small[3] = {"50783c", "426e46", "68904b"};
  for (int j = 0; j < 9; ++j) {
    const float fj = static_cast<float>(j);
    // Higher branches are shorter, from 1.05 down to about 0.31, which gives the crown its taper.
    const float s = 1.05f - 0.093f * fj;
    const vec3 base(0.07f, 0.39f + 0.111f * fj, 0.f);
    const vec3 tip = base + vec3(0.19f + s * std::cos(2.4f * fj), 0.33f, s * std::sin(2.4f * fj));
    k.stem(base, tip, 0.086f, "73543e");
    for (int i = 0; i < 21; ++i) {
      const float fi = static_cast<float>(i);
      const float a = 2.4f * fi + 0.79f * fj;
      const vec3 r(std::cos(a), 0.f, std::sin(a)), side(-std::sin(a), 0.f, std::cos(a));
      const float reach = 0.49f + 0.186f * std::cos(3.78f * fi + fj);
      const vec3 heel = tip + r * 0.15f - UP * 0.044f;
      const vec3 shoot = tip + r * reach + UP * (0.03f + 0.302f * std::sin(1.94f * fi));
      // Two corners at the heel, the shoot's end and a raised point between them make a thin
      // four-sided solid.
      const vec3 corner[4] = {heel + side * 0.158f, heel - side * 0.158f, shoot, shoot + (heel - shoot) * 0.46f + UP * 0.145f};
      const vec4 c = city::furnish::color(needles[i % 4]);
      const vec4 light = city::furnish::color(lightened(needles[i % 4], 0.13f));
      vec3 n[4];
      // Normals point away from the branch tip and a little up, so the cluster is shaded as one
      // rounded mass and not face by face.
      for (int q = 0; q < 4; ++q) n[q] = glm::normalize(corner[q] - tip + UP * 0.25f);
      const vec3 mid = (corner[0] + corner[1] + corner[2] + corner[3]) * 0.25f;
      const int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
      for (const auto& f : faces) {
        int a0 = f[0], a1 = f[1], a2 = f[2];
        const vec3 fn = glm::cross(corner[a1] - corner[a0], corner[a2] - corner[a0]);
        // If the face normal points towards the solid's middle, two corners are swapped so that
        // the face looks outward. The table above therefore needs no set winding, and normals and
        // colours are picked after the swap.
        if (glm::dot(fn, (corner[a0] + corner[a1] + corner[a2]) / 3.f - mid) < 0.f) std::swap(a1, a2);
        raw(k, {corner[a0], corner[a1], corner[a2]}, {n[a0], n[a1], n[a2]},
            {a0 == 2 ? light : c, a1 == 2 ? light : c, a2 == 2 ? light : c});
      }
    }
    const quat q = Kit::turn(2.4f * fj) * Kit::about(vec3(0, 0, 1), 0.13f);
    // Two balls fill the inside of the needle cluster, the smaller set higher; both turn with the
    // branch's angle.
    k.ellipsoid(tip, vec3(0.854f, 0.53f, 0.74f), big[j % 3], q);
    k.ellipsoid(tip + vec3(0.032f, 0.19f, 0.076f), vec3(0.596f, 0.346f, 0.536f), small[j % 3], q);
  }
}

}  // namespace

engine::MeshRef sprig(int kind) {
  Kit k = plant_kit();
  switch (kind) {
    case 0: driftwood(k); break;
    case 1: dune_grass(k); break;
    default: small_pine(k); break;
  }
  static const char* const NAMES[3] = {"driftwood", "dune_grass", "small_pine"};
  return k.finish(NAMES[std::clamp(kind, 0, 2)]);
}

// A model's place in the list is its kind number in `sprig`, so the order has to stay.
engine::ResourceList shore_models() { return {sprig(0), sprig(1), sprig(2)}; }

}  // namespace bake
