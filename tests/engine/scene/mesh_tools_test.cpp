#include "engine/scene/mesh_tools.h"

#include "engine/scene/primitives.h"

#include <gtest/gtest.h>

#include <set>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {
namespace {

SurfaceArrays quad_as_triangles() {
  // Two triangles sharing an edge, as a plain list of 6 corners.
  SurfaceArrays a;
  a.positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 0, 0}, {1, 0, -1}, {0, 0, -1}};
  a.colors.assign(6, vec4(1, 0, 0, 1));
  return a;
}

TEST(MeshTools, MakeMeshRejectsInconsistentArrays) {
  SurfaceArrays bad = quad_as_triangles();
  bad.normals.resize(2);
  EXPECT_EQ(make_mesh(bad), nullptr);
  SurfaceArrays out_of_range = quad_as_triangles();
  out_of_range.indices = {0, 1, 9};
  EXPECT_EQ(make_mesh(out_of_range), nullptr);
  SurfaceArrays partial;
  partial.positions = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(make_mesh(partial), nullptr);

  MeshRef mesh = make_mesh(quad_as_triangles());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(surface_positions(*mesh, 0).size(), 6u);
  EXPECT_TRUE(surface_positions(*mesh, 5).empty());  // missing surface reads back empty
}

TEST(MeshTools, MergeAppliesTransformToPositionsAndNormalsAndOffsetsIndices) {
  SurfaceArrays dst = box_arrays();
  const size_t base = dst.positions.size();
  const size_t base_idx = dst.indices.size();
  SurfaceArrays src = plane_arrays();
  Transform3D t;
  t.basis = mat3(glm::rotate(mat4(1.0f), PI / 2, vec3(0, 0, 1))) * 2.0f;  // up becomes -x, scaled
  t.origin = vec3(10, 0, 0);
  merge_surface(dst, src, t);
  ASSERT_EQ(dst.positions.size(), base + src.positions.size());
  for (size_t i = 0; i < src.positions.size(); ++i) {
    const vec3 want = t * src.positions[i];
    EXPECT_NEAR(glm::distance(dst.positions[base + i], want), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(dst.normals[base + i], vec3(-1, 0, 0)), 0.0f, 1e-5f) << "normal renormalised";
  }
  for (size_t i = base_idx; i < dst.indices.size(); ++i) EXPECT_GE(dst.indices[i], base);
  EXPECT_TRUE(surface_is_valid(dst));
}

TEST(MeshTools, MergeFillsArraysOnlyOneSideHas) {
  SurfaceArrays dst = quad_as_triangles();  // colours, no normals, not indexed
  SurfaceArrays src = plane_arrays();       // normals and uv, indexed, no colours
  merge_surface(dst, src, Transform3D::translated(vec3(0, 1, 0)));
  EXPECT_TRUE(surface_is_valid(dst));
  EXPECT_EQ(dst.colors.size(), dst.positions.size());
  EXPECT_EQ(dst.normals.size(), dst.positions.size());
  EXPECT_EQ(dst.colors.back(), vec4(1.0f));
  EXPECT_EQ(dst.triangle_count(), 2u + src.triangle_count());
}

TEST(MeshTools, MergeUnderMirrorKeepsFacesFrontFacing) {
  SurfaceArrays src = plane_arrays();  // faces +y
  SurfaceArrays dst;
  Transform3D mirror;
  mirror.basis = mat3(vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1));
  merge_surface(dst, src, mirror);
  const vec3 a = dst.positions[dst.indices[0]], b = dst.positions[dst.indices[1]], c = dst.positions[dst.indices[2]];
  EXPECT_GT(glm::cross(b - a, c - a).y, 0.0f);
}

TEST(MeshTools, WeldJoinsSharedCornersAndKeepsTriangles) {
  SurfaceArrays welded = weld(quad_as_triangles());
  EXPECT_EQ(welded.positions.size(), 4u);
  ASSERT_EQ(welded.indices.size(), 6u);
  EXPECT_EQ(welded.indices[0], welded.indices[3]);
  EXPECT_EQ(welded.indices[2], welded.indices[4]);
  // First-appearance order is kept.
  EXPECT_EQ(welded.positions[0], vec3(0, 0, 0));
  EXPECT_EQ(welded.positions[3], vec3(0, 0, -1));
  // Corners that differ in colour stay apart.
  SurfaceArrays two_colours = quad_as_triangles();
  two_colours.colors[3] = vec4(0, 1, 0, 1);
  EXPECT_EQ(weld(two_colours).positions.size(), 5u);
  // Within epsilon counts as the same place, also across a grid cell border.
  SurfaceArrays near = quad_as_triangles();
  near.positions[3] = vec3(-4e-6f, 0, 0);
  EXPECT_EQ(weld(near, 1e-5f).positions.size(), 4u);
}

TEST(MeshTools, FlatNormalsGiveEachCornerItsFaceNormal) {
  SurfaceArrays s = sphere_arrays({0.5f, 1.0f, 6, 3});
  SurfaceArrays flat = flat_normals(s);
  ASSERT_EQ(flat.positions.size(), s.indices.size());
  EXPECT_TRUE(flat.indices.empty());
  for (size_t i = 0; i < flat.positions.size(); i += 3) {
    const vec3 c = glm::cross(flat.positions[i + 1] - flat.positions[i], flat.positions[i + 2] - flat.positions[i]);
    const vec3 n = glm::normalize(c);
    EXPECT_NEAR(glm::distance(flat.normals[i], n), 0.0f, 1e-4f);
    EXPECT_EQ(flat.normals[i], flat.normals[i + 2]);
    EXPECT_GT(glm::dot(n, flat.positions[i]), 0.0f) << "sphere faces point outward";
  }
}

// Every primitive: consistent arrays, outward faces (winding agrees with normals), requested size.
TEST(MeshTools, BoundsFollowEveryWayTheirPositionsChange) {
  MeshRef mesh = make_mesh(quad_as_triangles());
  ASSERT_NE(mesh, nullptr);
  auto high_x = [&] { return mesh_aabb(*mesh).end().x; };
  EXPECT_FLOAT_EQ(high_x(), 1.0f);
  std::vector<vec3>& p = mesh->surfaces[0].arrays.positions;
  p = std::vector<vec3>{{0, 0, 0}, {2, 0, 0}, {2, 0, -1}, {0, 0, 0}, {2, 0, -1}, {0, 0, -1}};  // moved in
  EXPECT_FLOAT_EQ(high_x(), 2.0f);
  p.push_back({5, 0, 0});  // resized
  EXPECT_FLOAT_EQ(high_x(), 5.0f);
  p[1].x = 7.0f;  // written in place: noticed once the mesh is told
  EXPECT_FLOAT_EQ(high_x(), 5.0f);
  mesh->changed();
  EXPECT_FLOAT_EQ(high_x(), 7.0f);
  add_surface(*mesh, box_arrays({vec3(20.0f), 0, 0, 0}));
  EXPECT_FLOAT_EQ(high_x(), 10.0f);
  mesh->surfaces.clear();
  EXPECT_EQ(mesh_aabb(*mesh), AABB{});
}

TEST(MeshTools, CoarseFormsMakeRoundSolidsFewTrianglesAndKeepTheRest) {
  // One piece a case, with colours, moved off the origin: a ball becomes at most 24 triangles of
  // its bounds, facing out; a box (too few triangles), a flat grid (no solid) and a dented
  // ball (not convex) stay as they are.
  SphereShape round;
  round.radial_segments = 8;
  round.rings = 5;
  PlaneShape flat;
  flat.subdivide_width = flat.subdivide_depth = 9;
  SurfaceArrays dented = sphere_arrays(round);
  dented.positions[dented.indices[40]] *= 0.3f;
  struct Case {
    const char* name;
    SurfaceArrays piece;
    bool coarser;
  };
  const Case cases[] = {{"ball", sphere_arrays(round), true},
                        {"box", box_arrays(BoxShape{}), false},
                        {"flat", plane_arrays(flat), false},
                        {"dented", dented, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfaceArrays a = c.piece;
    for (vec3& p : a.positions) p = p * vec3(0.2f, 0.5f, 0.3f) + vec3(4.0f, 1.0f, -2.0f);
    a.colors.assign(a.positions.size(), vec4(0.2f, 0.6f, 0.3f, 1.0f));
    const MeshRef mesh = make_mesh(a);
    ASSERT_TRUE(mesh);
    const MeshRef coarse = coarse_form(*mesh);
    ASSERT_TRUE(coarse && coarse->surfaces.size() == 1);
    const SurfaceArrays& out = coarse->surfaces[0].arrays;
    EXPECT_TRUE(surface_is_valid(out));
    if (!c.coarser) {
      EXPECT_EQ(out.triangle_count(), a.triangle_count());
      EXPECT_EQ(surface_aabb(out).size, surface_aabb(a).size);
      continue;
    }
    EXPECT_LE(out.triangle_count(), 24u);
    EXPECT_GT(a.triangle_count(), 60u);
    const AABB was = surface_aabb(a), now = surface_aabb(out);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(now.size[k], was.size[k], 0.02f * was.size[k]) << k;
    EXPECT_LT(glm::distance(now.center(), was.center()), 0.05f);
    for (const vec4& colour : out.colors) EXPECT_EQ(colour, vec4(0.2f, 0.6f, 0.3f, 1.0f));
    for (size_t t = 0; t + 3 <= out.indices.size(); t += 3) {
      const vec3 p = out.positions[out.indices[t]];
      const vec3 n = glm::cross(out.positions[out.indices[t + 1]] - p, out.positions[out.indices[t + 2]] - p);
      EXPECT_GT(glm::dot(n, p - was.center()), 0.0f) << "faces out";
    }
  }
}

TEST(MeshTools, JoinedFormsJoinVerticesWithinACellAndKeepPlaceAndFacing) {
  // A fine ball loses most triangles to a cell a little larger than its rows and keeps its bounds
  // to within a cell; a box larger than the cell, whose corners face three ways, stays whole; a
  // fine grid of two colours keeps both; in a cell larger than the whole ball only the triangles
  // between its six facings are left.
  SphereShape round;
  round.radial_segments = 32;
  round.rings = 16;
  PlaneShape flat;
  flat.size = vec2(1.0f, 1.0f);
  flat.subdivide_width = flat.subdivide_depth = 19;
  SurfaceArrays two_tone = plane_arrays(flat);
  for (const vec3& p : two_tone.positions) {
    two_tone.colors.push_back(p.x < 0.0f ? vec4(1, 0, 0, 1) : vec4(0, 0, 1, 1));
  }
  struct Case {
    const char* name;
    SurfaceArrays piece;
    float cell;
    size_t most, least;  // triangles kept
  };
  const size_t ball = sphere_arrays(round).triangle_count();
  const Case cases[] = {{"ball", sphere_arrays(round), 0.3f, ball / 3, 24},
                        {"box", box_arrays(BoxShape{}), 0.1f, 12, 12},
                        {"two tones", two_tone, 0.2f, two_tone.triangle_count() / 4, 8},
                        {"ball in one cell", sphere_arrays(round), 8.0f, 8, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfaceArrays a = c.piece;
    for (vec3& p : a.positions) p += vec3(4.05f, 1.05f, -2.05f);
    const MeshRef mesh = make_mesh(a);
    ASSERT_TRUE(mesh);
    const MeshRef joined = joined_form(*mesh, c.cell);
    ASSERT_TRUE(joined && joined->surfaces.size() == 1);
    const SurfaceArrays& out = joined->surfaces[0].arrays;
    EXPECT_LE(out.triangle_count(), c.most);
    EXPECT_GE(out.triangle_count(), c.least);
    EXPECT_TRUE(surface_is_valid(out));
    const AABB was = surface_aabb(a), now = surface_aabb(out);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(now.position[k], was.position[k], c.cell) << k;
      EXPECT_NEAR(now.position[k] + now.size[k], was.position[k] + was.size[k], c.cell) << k;
    }
    if (!a.colors.empty()) {
      std::set<float> reds;
      for (const vec4& colour : out.colors) reds.insert(colour.r);
      EXPECT_EQ(reds.size(), 2u) << "each colour keeps its own vertices";
    }
  }
}

TEST(MeshTools, ShadowFormsJoinAcrossFacingAndColour) {
  // A box's faces have vertices of their own (their own normals): joined by place its corners meet,
  // 8 vertices for the same 12 triangles, where joined_form keeps each face apart.
  const MeshRef box = make_mesh(box_arrays(BoxShape{}));
  ASSERT_TRUE(box);
  const MeshRef box_form = shadow_form(*box, 0.1f);
  const SurfaceArrays& welded = box_form->surfaces[0].arrays;
  EXPECT_EQ(welded.positions.size(), 8u);
  EXPECT_EQ(welded.triangle_count(), 12u);
  EXPECT_EQ(joined_form(*box, 0.1f)->surfaces[0].arrays.positions.size(), 24u);
  // A sheet of two colours loses its seam, keeping its bounds to within a cell.
  PlaneShape flat;
  flat.size = vec2(1.0f, 1.0f);
  flat.subdivide_width = flat.subdivide_depth = 19;
  SurfaceArrays two_tone = plane_arrays(flat);
  for (vec3& p : two_tone.positions) {
    two_tone.colors.push_back(p.x < 0.0f ? vec4(1, 0, 0, 1) : vec4(0, 0, 1, 1));
    p += vec3(4.05f, 1.05f, -2.05f);  // the seam runs through cells, not along their sides
  }
  const MeshRef sheet = make_mesh(two_tone);
  ASSERT_TRUE(sheet);
  const MeshRef sheet_form = shadow_form(*sheet, 0.2f);
  const SurfaceArrays& cast = sheet_form->surfaces[0].arrays;
  EXPECT_LT(cast.triangle_count(), joined_form(*sheet, 0.2f)->surfaces[0].arrays.triangle_count());
  EXPECT_TRUE(surface_is_valid(cast));
  const AABB was = surface_aabb(two_tone), now = surface_aabb(cast);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(now.position[k], was.position[k], 0.2f) << k;
    EXPECT_NEAR(now.position[k] + now.size[k], was.position[k] + was.size[k], 0.2f) << k;
  }
}

TEST(MeshTools, JoinedFormsAreMadeOncePerModelAndCell) {
  JoinedForms forms;
  const MeshRef box = make_mesh(box_arrays(BoxShape{}));
  const MeshRef other = make_mesh(box_arrays(BoxShape{}));
  const MeshRef first = forms.of(box, 0.1f);
  ASSERT_TRUE(first);
  EXPECT_EQ(forms.of(box, 0.1f), first) << "kept, not made again";
  EXPECT_NE(forms.of(box, 0.3f), first) << "another cell, another form";
  EXPECT_NE(forms.of(other, 0.1f), first) << "another model, another form";
  EXPECT_EQ(forms.of(box, 0.1f), first);
  const MeshRef cast = forms.shadow_of(box, 0.1f);
  ASSERT_TRUE(cast);
  EXPECT_NE(cast, first) << "the shadow form is kept apart from the joined one";
  EXPECT_EQ(forms.shadow_of(box, 0.1f), cast);
}

TEST(MeshTools, SkirtedFormsHangFromOpenEdgesOnly) {
  // A flat sheet of 2 x 3 squares gets one skirt quad under each of its 10 open edges, facing away
  // from the sheet, `depth` deep; a closed box (its corners shared) has no open edge.
  SurfaceArrays closed = box_arrays(BoxShape{});
  closed.normals.clear();
  closed.uv.clear();
  closed = weld(closed);
  PlaneShape flat;
  flat.size = vec2(2.0f, 3.0f);
  flat.subdivide_width = 1;
  flat.subdivide_depth = 2;
  struct Case {
    const char* name;
    SurfaceArrays piece;
    size_t skirts;
  };
  const Case cases[] = {{"sheet", plane_arrays(flat), 10}, {"box", closed, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeshRef mesh = make_mesh(c.piece);
    ASSERT_TRUE(mesh);
    const MeshRef skirted = skirted_form(*mesh, 0.5f);
    const SurfaceArrays& out = skirted->surfaces[0].arrays;
    ASSERT_TRUE(surface_is_valid(out));
    EXPECT_EQ(out.triangle_count(), c.piece.triangle_count() + 2 * c.skirts);
    const AABB was = surface_aabb(c.piece), now = surface_aabb(out);
    EXPECT_NEAR(now.position.y, was.position.y - (c.skirts > 0 ? 0.5f : 0.0f), 1e-5f);
    EXPECT_NEAR(now.position.x, was.position.x, 1e-5f);
    EXPECT_NEAR(now.size.z, was.size.z, 1e-5f);
    for (size_t v = c.piece.positions.size(); v < out.positions.size(); ++v) {
      const vec3 p = out.positions[v], n = out.normals[v];
      EXPECT_NEAR(n.y, 0.0f, 1e-5f);
      EXPECT_GT(glm::dot(vec2(n.x, n.z), vec2(p.x, p.z)), 0.0f) << "faces away from the sheet";
    }
  }
}

TEST(MeshTools, TriangleRangesCutASurfaceIntoPiecesThatKeepOnlyTheirVertices) {
  // A 4 x 1 strip in runs of 3 triangles: the pieces hold every triangle once, each piece only the
  // vertices it uses, at their places; a run past the end is empty.
  PlaneShape strip;
  strip.size = vec2(4.0f, 1.0f);
  strip.subdivide_width = 3;
  const SurfaceArrays a = plane_arrays(strip);
  ASSERT_EQ(a.triangle_count(), 8u);
  size_t total = 0;
  for (size_t first = 0; first < 8; first += 3) {
    const SurfaceArrays piece = triangle_range(a, first, 3);
    ASSERT_TRUE(surface_is_valid(piece));
    EXPECT_EQ(piece.triangle_count(), std::min<size_t>(3, 8 - first));
    EXPECT_LE(piece.positions.size(), 3 * piece.triangle_count());
    std::set<uint32_t> used(piece.indices.begin(), piece.indices.end());
    EXPECT_EQ(used.size(), piece.positions.size());
    for (size_t i = 0; i < piece.indices.size(); ++i) {
      EXPECT_EQ(piece.positions[piece.indices[i]], a.positions[a.indices[3 * first + i]]);
      EXPECT_EQ(piece.uv[piece.indices[i]], a.uv[a.indices[3 * first + i]]);
    }
    total += piece.triangle_count();
  }
  EXPECT_EQ(total, 8u);
  EXPECT_TRUE(triangle_range(a, 9, 3).empty());
}

TEST(Primitives, ShapesAreValidOutwardAndSized) {
  struct Case {
    const char* name;
    SurfaceArrays arrays;
    vec3 size;
  };
  const Case cases[] = {
      {"box", box_arrays({vec3(2, 3, 4), 1, 2, 0}), vec3(2, 3, 4)},
      {"sphere 7x4", sphere_arrays({1.0f, 2.0f, 7, 4}), vec3(2.0f * std::cos(PI / 2 - PI / 2), 2, 2)},
      {"cylinder 12", cylinder_arrays({0.5f, 0.5f, 3.0f, 12, 0, true, true}), vec3(1, 3, 1)},
      {"plane 4x2", plane_arrays({vec2(4, 2), 3, 1}), vec3(4, 0, 2)},
      {"torus", torus_arrays({1.0f, 2.0f, 16, 8}), vec3(4, 1, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(surface_is_valid(c.arrays));
    const AABB box = surface_aabb(c.arrays);
    EXPECT_NEAR(box.size.y, c.size.y, 1e-4f);
    if (std::string(c.name) != "sphere 7x4") {
      EXPECT_NEAR(box.size.x, c.size.x, 1e-4f);
      EXPECT_NEAR(box.size.z, c.size.z, 1e-4f);
    }
    const auto& a = c.arrays;
    for (size_t i = 0; i + 2 < a.indices.size(); i += 3) {
      const vec3 p0 = a.positions[a.indices[i]], p1 = a.positions[a.indices[i + 1]], p2 = a.positions[a.indices[i + 2]];
      const vec3 face = glm::cross(p1 - p0, p2 - p0);
      if (glm::length(face) < 1e-9f) continue;
      const vec3 n = a.normals[a.indices[i]] + a.normals[a.indices[i + 1]] + a.normals[a.indices[i + 2]];
      EXPECT_GT(glm::dot(face, n), 0.0f) << "triangle " << i / 3;
    }
  }
  // Tessellation counts: a 7x4 sphere has 7 quads per inner ring and 7 triangles per cap.
  EXPECT_EQ(sphere_arrays({1.0f, 2.0f, 7, 4}).triangle_count(), 7u * 2 + 7u * 2 * 2);
  EXPECT_EQ(plane_arrays({vec2(1), 3, 1}).triangle_count(), 4u * 2 * 2);
  // Bad counts are raised to the minimum instead of failing.
  EXPECT_TRUE(surface_is_valid(cylinder_arrays({0.5f, 0.5f, 1.0f, -5, -1, true, false})));
}

}  // namespace
}  // namespace engine
