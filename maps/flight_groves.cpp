/*
 * Generates the unit tree meshes and picks the places of extra trees on a tile. crown collects
 * lobes, trunk and ground octagon in one Builder, so a batch draws a whole tree as a single
 * surface whose texture x separates the parts. scatter is independent of the meshes: it walks a
 * tile's cover in a fixed pseudo-random order and appends points to the caller's list.
 */
#include "maps/flight_groves.h"

#include "engine/core/rng.h"
#include "maps/skyline.h"

#include <cmath>
#include <memory>

namespace city {

namespace {

using engine::TAU;
using engine::vec2;
using engine::vec3;

constexpr float TRUNK = -2.0f;  // texture x of the trunk and branches

// Collects one surface; add returns the new vertex's index, which the shapes use for their
// triangles, so several shapes can follow one another in the same arrays.
struct Builder {
  engine::SurfaceArrays s;
  uint32_t add(vec3 p, vec3 n, vec2 t) {
    s.positions.push_back(p);
    s.normals.push_back(n);
    s.uv.push_back(t);
    return static_cast<uint32_t>(s.positions.size() - 1);
  }
  void tri(uint32_t a, uint32_t b, uint32_t c) { s.indices.insert(s.indices.end(), {a, b, c}); }
};

// One foliage lobe: a top, an upper ring, a lower ring turned half a step, a bottom.
void lobe(Builder& b, int i, int sides, vec3 centre, vec3 radii, float az) {
  // The lobe's number goes into texture x of all its vertices. The normal is the unit direction
  // before it is stretched by the radii.
  const vec2 part(static_cast<float>(i), 0.0f);
  const auto at = [&](vec3 d) { return b.add(centre + d * radii, d, part); };
  const uint32_t top = at(vec3(0.0f, 1.0f, 0.0f));
  for (int q = 0; q < sides; ++q) {
    const float t = static_cast<float>(q) * TAU / static_cast<float>(sides) + az;
    at(glm::normalize(vec3(std::cos(t), 0.54f, std::sin(t))));
  }
  for (int q = 0; q < sides; ++q) {
    const float t = static_cast<float>(q) * TAU / static_cast<float>(sides) + az + 0.46f;
    at(glm::normalize(vec3(std::cos(t), -0.46f, std::sin(t))));
  }
  const uint32_t bottom = at(vec3(0.0f, -1.0f, 0.0f));
  const auto n = static_cast<uint32_t>(sides);
  // The index arithmetic relies on the order of the add calls: top, upper ring, lower ring,
  // bottom. With 5 sides a lobe has 12 vertices and 20 triangles, and the modulo closes the ring.
  for (uint32_t q = 0; q < n; ++q) {
    const uint32_t a = top + 1 + q, c = top + 1 + (q + 1) % n;
    const uint32_t a2 = a + n, c2 = c + n;
    b.tri(top, a, c);
    b.tri(a, a2, c);
    b.tri(c, a2, c2);
    b.tri(bottom, c2, a2);
  }
}

void trunk(Builder& b) {
  const vec2 part(TRUNK, 0.0f);
  uint32_t foot[3], top[3];
  for (int q = 0; q < 3; ++q) {
    const float t = static_cast<float>(q) * TAU / 3.0f;
    const vec3 out(std::cos(t), 0.0f, std::sin(t));
    foot[q] = b.add(vec3(0.036f * out.x, -0.97f, 0.036f * out.z), out, part);
    top[q] = b.add(vec3(0.017f * out.x, -0.11f, 0.017f * out.z), out, part);
  }
  for (int q = 0; q < 3; ++q) {
    const int r = (q + 1) % 3;
    b.tri(foot[q], foot[r], top[r]);
    b.tri(top[r], top[q], foot[q]);
  }
  for (int i = 0; i < 3; ++i) {
    const float az = 2.39996f * static_cast<float>(i) + 0.43f;
    const vec3 dir(std::cos(az), 0.0f, std::sin(az));
    const vec3 root(0.0f, -0.604f + 0.057f * static_cast<float>(i), 0.0f);
    const vec3 tip = root + 0.242f * dir + vec3(0.0f, 0.468f, 0.0f);
    uint32_t ring[3];
    for (int j = 0; j < 3; ++j) {
      const float t = static_cast<float>(j) * TAU / 3.0f;
      const vec3 out(std::cos(t), 0.0f, std::sin(t));
      ring[j] = b.add(root + 0.025f * out, out, part);
    }
    const uint32_t end = b.add(tip, dir, part);
    for (int j = 0; j < 3; ++j) b.tri(ring[j], ring[(j + 1) % 3], end);
  }
}

// The flat octagon the tree shader lays on the ground.
void octagon(Builder& b) {
  uint32_t first = 0;
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * TAU / 8.0f;
    // The rim lies at distance 1 from (7, 0) in texture space, so a fragment can tell how far out
    // it is. The first corner gets (8, 0).
    const uint32_t k = b.add(vec3(0.534f * std::cos(a) - 0.31f, 0.0f, 0.478f * std::sin(a) + 0.242f),
                             vec3(0.0f, 1.0f, 0.0f), vec2(7.0f + std::cos(a), std::sin(a)));
    if (i == 0) first = k;
  }
  for (uint32_t i = 1; i <= 6; ++i) b.tri(first, first + i, first + i + 1);
}

}  // namespace

engine::MeshRef flight_groves::crown(bool distant) {
  Builder b;
  const vec3 middle(0.041f, 0.177f, -0.037f);
  if (distant) {
    lobe(b, 0, 4, middle, vec3(0.572f, 0.607f, 0.571f), 0.31f);
  } else {
    for (int i = 0; i < 5; ++i) {
      // Four lobes stand around the middle at uneven angles and reaches; the fifth, i = 4, fills
      // the centre. Together with trunk and octagon the near crown has 121 triangles, the distant
      // one 22.
      const float az = static_cast<float>(i) * TAU / 4.0f + 0.31f + 0.16f * std::sin(2.6f * static_cast<float>(i));
      if (i == 4) {
        lobe(b, i, 5, middle, vec3(0.392f, 0.441f, 0.362f), az);
        continue;
      }
      const float reach = 0.247f + 0.044f * std::cos(4.3f * az);
      const vec3 centre(reach * std::cos(az), 0.108f * std::sin(2.7f * az) - 0.072f, reach * std::sin(az));
      lobe(b, i, 5, centre, vec3(0.291f + 0.053f * std::sin(az), 0.346f, 0.281f + 0.065f * std::cos(az)), az);
    }
    trunk(b);
  }
  octagon(b);
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->name = distant ? "flight_crown_distant" : "flight_crown";
  mesh->surfaces.push_back({std::move(b.s), nullptr});
  return mesh;
}

void flight_groves::scatter(const skyline& sky, int id, std::vector<vec3>& plants, std::span<const uint8_t> survey) {
  constexpr int SIDE = skyline::SIDE;
  // A cover of any other size is refused by the cover upload too; reading it would run off its end.
  if (survey.size() != static_cast<size_t>(SIDE) * SIDE * 4 || id < 0 || id >= skyline::TILES) return;
  const int c = id % skyline::COLUMNS, r = id / skyline::COLUMNS;
  const vec2 corner = skyline::middle(id) - vec2(skyline::TILE / 2.0f);
  const double step = 4000.0 / 1024.0;
  // The cover's pixel grid is shifted against the tile's corner by a fraction of a pixel that
  // repeats every five tiles: 0, 0.8, 0.6, 0.4, 0.2. In column 1, pixel x = 4 lies (4 - 0.5 - 0.8)
  // * 3.90625, about 10.5 m, from the corner.
  const double phase_x = ((4 * c) % 5) * 0.2, phase_z = ((4 * r) % 5) * 0.2;
  engine::Rng rng(static_cast<uint64_t>(id + SEED_OFFSET));
  constexpr int COUNT = CELLS * CELLS;
  int placed = 0;
  for (int t = 0; t < COUNT && placed < MOST; ++t) {
    // STRIDE shares no factor with 1089, so no cell comes twice; the visit starts 197, 610, 1023,
    // 347. A new CELLS or STRIDE must keep that property.
    const int cell = (STRIDE * t + 197) % COUNT;
    // Both draws for every cell, x's first, before any test.
    const int x = 4 + 6 * (cell % CELLS) + static_cast<int>(rng.randi_range(-2, 2));
    // With the jitter x and z stay within 2 to 198, inside the 208 pixels, so the read below needs
    // no range check. A rejected cell has still used its draws, which keeps the jitter of later
    // cells unchanged.
    const int z = 4 + 6 * (cell / CELLS) + static_cast<int>(rng.randi_range(-2, 2));
    const uint8_t* px = survey.data() + 4 * (static_cast<size_t>(x) + static_cast<size_t>(SIDE) * static_cast<size_t>(z));
    if (px[0] != 0 || px[2] > 60 || px[3] > 35) continue;
    // As 33 is a multiple of 3, cell % 3 picks whole columns of cells: grass takes trees only in
    // columns 0, 3, 6 and so on.
    if (px[1] != WOOD && !(px[1] == 0 && cell % 3 == 0)) continue;
    const vec2 p(static_cast<float>(corner.x + (x - 0.5 - phase_x) * step),
                 static_cast<float>(corner.y + (z - 0.5 - phase_z) * step));
    const float y = sky.height(p);
    // Written as a negation so that a height that is not a number is refused too.
    if (!(y >= LOWEST)) continue;
    plants.push_back(vec3(p.x, y + CROWN_LIFT, p.y));
    ++placed;
  }
}

}  // namespace city
