// The figure's jacket torso, the three walker patterns and the twig clusters of the tree crowns.
#include "characters/walker.h"
#include "core/town.h"
#include "engine/scene/mesh_tools.h"
#include "tools/bake/model_kit.h"
#include "tools/bake/models.h"

#include <cmath>

namespace bake {

namespace {

constexpr float PI = engine::PI;

// A rounded-box section (superellipse) of half width a and half depth b, chest pushed forward.
vec3 section_point(float y, float a, float b, float front, float angle) {
  constexpr float E = 2.f / 2.7f;
  const float c = std::cos(angle), s = std::sin(angle);
  const float x = a * (c < 0.f ? -1.f : 1.f) * std::pow(std::fabs(c), E);
  float z = b * (s < 0.f ? -1.f : 1.f) * std::pow(std::fabs(s), E);
  if (z > 0.f) z *= 1.f + front;
  return vec3(x, y, z);
}

}  // namespace

engine::MeshRef torso_mesh() {
  struct Ring {
    float y, a, b, front;
  };
  // Hem to neck, in the figure's frame (the spine joint at 0.975). Below the chest the jacket stays
  // wide and deep enough to hide the pelvis (half extents 0.195 by 0.141 around the hips at 0.935)
  // while the hips sway and the spine twists over them.
  const Ring rings[] = {{0.83f, 0.212f, 0.156f, 0.00f}, {0.87f, 0.213f, 0.156f, 0.00f}, {0.95f, 0.214f, 0.155f, 0.02f},
                        {1.05f, 0.211f, 0.151f, 0.06f}, {1.15f, 0.212f, 0.148f, 0.10f}, {1.25f, 0.216f, 0.144f, 0.10f},
                        {1.33f, 0.208f, 0.133f, 0.06f}, {1.39f, 0.180f, 0.118f, 0.03f}, {1.43f, 0.125f, 0.095f, 0.f},
                        {1.46f, 0.078f, 0.076f, 0.f}};
  constexpr int AROUND = 20;
  std::vector<std::vector<vec3>> rows;
  for (const Ring& r : rings) {
    std::vector<vec3> row;
    for (int i = 0; i < AROUND; ++i)
      row.push_back(section_point(r.y, r.a, r.b, r.front, 2.f * PI * static_cast<float>(i) / AROUND));
    rows.push_back(row);
  }
  Kit k;
  const vec4 coat = city::furnish::color("178d88");
  // Every face looks away from the body's axis at its own height.
  k.sheet(rows, true, coat, [](const vec3& mid) { return vec3(0.f, mid.y, 0.f); });
  k.fill(rows.front(), vec3(0, -1, 0), coat);
  k.fill(rows.back(), vec3(0, 1, 0), coat);
  return k.finish("jacket_torso", true, vec2(1.f, 0.f));
}

engine::ResourceList walker_patterns(const engine::MeshRef& torso) {
  // A district holding only the torso: the figures are built in code, exactly as the game builds
  // them without patterns, and each yields the record the game's fast path reads.
  auto holder = std::make_shared<engine::Resource>();
  engine::ResourceList meshes(static_cast<size_t>(city::town::TORSO_SHELL) + 1);
  meshes[static_cast<size_t>(city::town::TORSO_SHELL)] = torso;
  holder->set("meshes", std::move(meshes));
  const city::town district(holder);
  engine::ResourceList out;
  for (int klass = 0; klass < city::town::WALKER_PATTERNS; ++klass) {
    city::walker figure;
    figure.build(district, klass);
    out.push_back(figure.pattern());
  }
  return out;
}

engine::MeshRef twig_mesh() {
  engine::SurfaceArrays s;
  constexpr int CARDS = 30;
  const float golden = PI * (3.f - std::sqrt(5.f));
  for (int k = 0; k < CARDS; ++k) {
    const float y = 1.f - 2.f * (static_cast<float>(k) + 0.5f) / CARDS;
    const float r = std::sqrt(1.f - y * y);
    const float a = golden * static_cast<float>(k);
    const vec3 dir(r * std::cos(a), y, r * std::sin(a));
    const vec3 centre = dir * (0.40f + 0.06f * std::sin(3.7f * static_cast<float>(k)));
    // The card leans across the surface: its plane holds the outward direction tilted by a twist.
    const vec3 side0 = glm::normalize(std::fabs(dir.y) < 0.95f ? glm::cross(vec3(0, 1, 0), dir) : vec3(1, 0, 0));
    const float twist = 1.3f * static_cast<float>(k);
    const vec3 up0 = glm::cross(dir, side0);
    const vec3 side = side0 * std::cos(twist) + up0 * std::sin(twist);
    const vec3 up = glm::normalize(glm::cross(side, dir) * 0.8f + dir * 0.35f);
    const float h = 0.17f, w = 0.17f;
    const vec3 corners[4] = {centre - side * w - up * h, centre + side * w - up * h, centre + side * w + up * h,
                             centre - side * w + up * h};
    const float u0 = 0.5f * static_cast<float>(k % 2), v0 = 0.5f * static_cast<float>((k / 2) % 2);
    const vec2 uvs[4] = {{u0, v0 + 0.5f}, {u0 + 0.5f, v0 + 0.5f}, {u0 + 0.5f, v0}, {u0, v0}};
    for (int face = 0; face < 2; ++face) {
      const auto base = static_cast<uint32_t>(s.positions.size());
      for (int c = 0; c < 4; ++c) {
        s.positions.push_back(corners[c]);
        s.normals.push_back(dir);  // lit as part of the crown's round surface from both faces
        s.colors.push_back(vec4(1.f));
        s.uv.push_back(uvs[c]);
      }
      const vec3 n = glm::cross(corners[1] - corners[0], corners[2] - corners[0]);
      const bool front = (glm::dot(n, dir) >= 0.f) == (face == 0);
      if (front)
        s.indices.insert(s.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
      else
        s.indices.insert(s.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
  }
  engine::MeshRef m = engine::make_mesh(std::move(s));
  m->name = "twig_clusters";
  return m;
}

}  // namespace bake
