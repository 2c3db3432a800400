#include "characters/portrait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "characters/walker.h"
#include "engine/scene/mesh_tools.h"

namespace {

using city::portrait;
using city::walker;
using engine::vec3;

// Every triangle winds counter-clockwise seen from the side its vertex normals face, and every
// normal faces away from `inside(p)` (the shape's axis or centre near p). Degenerate triangles and
// vertices on the inside point itself say nothing and are skipped.
void expect_outward(const engine::Mesh& mesh, const std::function<vec3(const vec3&)>& inside,
                    const char* what) {
  const engine::SurfaceArrays& s = mesh.surfaces.at(0).arrays;
  ASSERT_EQ(s.normals.size(), s.positions.size()) << what;
  int wound = 0, facing = 0;
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    const uint32_t a = s.indices[t], b = s.indices[t + 1], c = s.indices[t + 2];
    const vec3 g = glm::cross(s.positions[b] - s.positions[a], s.positions[c] - s.positions[a]);
    if (glm::length(g) < 1e-9f) continue;
    if (glm::dot(g, s.normals[a] + s.normals[b] + s.normals[c]) <= 0.0f) ++wound;
  }
  for (size_t i = 0; i < s.positions.size(); ++i) {
    const vec3 out = s.positions[i] - inside(s.positions[i]);
    if (glm::length(out) < 1e-4f) continue;
    EXPECT_NEAR(glm::length(s.normals[i]), 1.0f, 1e-4f) << what << " " << i;
    if (glm::dot(s.normals[i], out) <= 0.0f) ++facing;
  }
  EXPECT_EQ(wound, 0) << what << ": triangles wound against their normals";
  EXPECT_EQ(facing, 0) << what << ": normals facing inward";
}

const vec3 HEAD_CENTRE(0.0f, 0.16f, 0.0f);

TEST(PortraitMeshes, CountsAndOutwardNormals) {
  struct Case {
    const char* what;
    engine::MeshRef mesh;
    size_t vertices, triangles;
  } cases[] = {
      {"face 0", portrait::face(0), 26 * 48, 25 * 48 * 2},
      {"face 1", portrait::face(1), 26 * 48, 25 * 48 * 2},
      {"face 2", portrait::face(2), 26 * 48, 25 * 48 * 2},
      {"scalp", portrait::scalp(), 13 * 48, 12 * 48 * 2},
      {"fringe", portrait::fringe(), 21 * 9 * 6, 21 * 8 * 6 * 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.mesh) << c.what;
    const engine::SurfaceArrays& s = c.mesh->surfaces.at(0).arrays;
    EXPECT_EQ(s.positions.size(), c.vertices) << c.what;
    EXPECT_EQ(s.triangle_count(), c.triangles) << c.what;
    EXPECT_TRUE(engine::surface_is_valid(s)) << c.what;
  }
  for (int shape = 0; shape < 3; ++shape)
    expect_outward(
        *portrait::face(shape), [](const vec3&) { return HEAD_CENTRE; }, "face");
  expect_outward(
      *portrait::scalp(), [](const vec3&) { return HEAD_CENTRE; }, "scalp");
  // Each fringe lock faces away from its own centre line: the middle of its six-vertex section.
  const engine::SurfaceArrays& f = portrait::fringe()->surfaces[0].arrays;
  expect_outward(
      *portrait::fringe(),
      [&](const vec3& p) {
        for (size_t i = 0; i < f.positions.size(); ++i) {
          if (f.positions[i] != p) continue;
          const size_t first = i / 6 * 6;
          vec3 mid(0.0f);
          for (size_t m = 0; m < 6; ++m) mid += f.positions[first + m];
          return mid / 6.0f;
        }
        return p;
      },
      "fringe");
}

TEST(PortraitMeshes, FeaturesPressOnlyTheFrontAndNeverMoveXOrY) {
  for (int i = 0; i < portrait::RINGS; ++i) {
    const portrait::Ring& r = portrait::PROFILE[static_cast<size_t>(i)];
    for (int j = 0; j < portrait::N; ++j) {
      const float theta = engine::TAU * static_cast<float>(j) / portrait::N;
      const float alpha = theta - 0.51f * std::sin(theta);
      const vec3 v = portrait::vertex(i, j, 0);
      EXPECT_FLOAT_EQ(v.x, r.half_width * std::sin(alpha));
      EXPECT_FLOAT_EQ(v.y, r.y);
      if (std::cos(alpha) <= 0.0f) {
        EXPECT_FLOAT_EQ(v.z, r.half_depth * std::cos(alpha) + r.offset) << i << " " << j;
      }
    }
  }
  // The nose tip stands out of the plain profile; the narrow jaw pulls the chin in, full cheeks push out.
  EXPECT_GT(portrait::vertex(10, 0, 0).z,
            portrait::PROFILE[10].half_depth + portrait::PROFILE[10].offset + 0.03f);
  EXPECT_LT(std::fabs(portrait::vertex(3, 12, 1).x), std::fabs(portrait::vertex(3, 12, 0).x));
  EXPECT_GT(std::fabs(portrait::vertex(5, 12, 2).x), std::fabs(portrait::vertex(5, 12, 0).x));
  // Columns wrap, rings clamp.
  EXPECT_EQ(portrait::vertex(4, 48, 0), portrait::vertex(4, 0, 0));
  EXPECT_EQ(portrait::vertex(-3, 5, 0), portrait::vertex(0, 5, 0));
  EXPECT_EQ(portrait::vertex(40, 5, 0), portrait::vertex(25, 5, 0));
}

TEST(PortraitMeshes, ScalpTopClosesAtItsHeightAndFringePartsBySide) {
  const engine::SurfaceArrays& s = portrait::scalp()->surfaces[0].arrays;
  for (size_t j = 0; j < 48; ++j) {
    const vec3 top = s.positions[12 * 48 + j];
    EXPECT_NEAR(top.y, 0.338f, 1e-5f);
    EXPECT_NEAR(top.x, 0.0f, 1e-6f);
  }
  // The middle lock (k = 10) ends on the left of the middle line; locks 0 to 6 end further right.
  const engine::SurfaceArrays& f = portrait::fringe()->surfaces[0].arrays;
  auto tip_x = [&](int k) {
    float x = 0.0f;
    for (int m = 0; m < 6; ++m) x += f.positions[static_cast<size_t>(6 * (9 * k + 8) + m)].x;
    return x / 6.0f;
  };
  EXPECT_NEAR(tip_x(10), 0.012f, 1e-4f);
  for (int k = 0; k <= 6; ++k) EXPECT_NEAR(tip_x(k), 0.143f * (k - 10) * 0.1f - 0.012f, 1e-4f) << k;
}

TEST(LimbTubesAndPhone, CountsOutwardNormalsAndOneMeshForAll) {
  struct Case {
    const char* key;
    size_t rings;
  } cases[] = {{"upper", 9}, {"sleeve", 8}, {"thigh", 8}, {"calf", 10}};
  for (const Case& c : cases) {
    const engine::MeshRef tube = walker::textile(c.key);
    ASSERT_TRUE(tube) << c.key;
    EXPECT_EQ(tube, walker::textile(c.key));  // made once, shared
    const engine::SurfaceArrays& s = tube->surfaces[0].arrays;
    EXPECT_EQ(s.positions.size(), 12 * c.rings) << c.key;
    EXPECT_EQ(s.triangle_count(), 12 * (c.rings - 1) * 2) << c.key;
    expect_outward(
        *tube, [](const vec3& p) { return vec3(0.0f, p.y, 0.0f); }, c.key);
  }
  EXPECT_EQ(walker::textile("tail"), nullptr);
  EXPECT_EQ(portrait::face(3), portrait::face(0));
  EXPECT_EQ(portrait::scalp(), portrait::scalp());

  const engine::MeshRef phone = walker::handset_model();
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone, walker::handset_model());
  ASSERT_NE(phone->surfaces[0].material, nullptr);  // the kit's own, not the outfit
  const engine::AABB box = engine::mesh_aabb(*phone);
  EXPECT_NEAR(box.size.x, 0.087f, 1e-5f);
  EXPECT_NEAR(box.size.y, 0.164f, 1e-5f);
  // Body, screen, header, three text lines, two lenses: eight boxes.
  EXPECT_EQ(phone->surfaces[0].arrays.triangle_count(), 8u * 12u);
}

}  // namespace
