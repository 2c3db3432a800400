/*
 * Builds walkers by two routes, in code and from a district's stored patterns, and holds both to
 * the same skeleton, meshes, outfit and shader parameters. The fixture's coded() and patterned()
 * supply the two districts, and a seed picks look, hair, face class and phase. Merged meshes sit
 * in a template table that outlives single figures, so what earlier figures put there matters to
 * the checks on sharing and vertex colours; two tests therefore start from FreshTemplates. Later
 * tests change outfit and face after the build, damage patterns to force the route in code, and
 * read a figure back as a pattern.
 */
#include "characters/walker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/furnish.h"
#include "engine/scene/bone_attachment.h"
#include "engine/scene/mesh_tools.h"
#include "figure_fixture.h"
#include "support/must_run.h"

namespace {

using city::walker;
using engine::vec2;
using engine::vec3;
using engine::vec4;
using figure_test::joint_at;

// A parameter that is absent or of another type reads as -99 in each component, a value no test
// here expects, so the comparison fails with a message instead of dereferencing null.
vec3 param3(const walker& w, const char* name) {
  const vec3* v = w.finish->param_as<vec3>(name);
  return v != nullptr ? *v : vec3(-99.0f);
}
// An absent palette reads as an empty list, which cannot match the filled list that palette_of()
// builds.
std::vector<vec3> palette_param(const walker& w) {
  const auto* v = w.finish->param_as<std::vector<vec3>>("palette");
  return v != nullptr ? *v : std::vector<vec3>{};
}
float param1(const walker& w, const char* name) {
  const float* f = w.finish->param_as<float>(name);
  return f ? *f : -99.0f;
}

// Looks at the first surface only. A null mesh and a mesh without surfaces both give the same
// static empty arrays, static because a reference is returned; two missing meshes therefore
// compare equal, and a test that needs a mesh has to check for it separately.
const engine::SurfaceArrays& arrays(const engine::MeshRef& m) {
  static const engine::SurfaceArrays none;
  return m && !m->surfaces.empty() ? m->surfaces[0].arrays : none;
}

// The palette expected of an outfit, computed from the fabric table. Jacket and accent come from
// the row of the look, the trousers from their own row, so dress(2, 6) is checked against
// palette_of(2, 1). Both arguments must already be wrapped, because they index the table directly.
std::vector<vec3> palette_of(int look, int trousers) {
  const walker::Fabric& f = walker::FABRICS[static_cast<size_t>(look)];
  const auto s = walker::shades(city::furnish::color(f.jacket),
                                city::furnish::color(walker::FABRICS[static_cast<size_t>(trousers)].trousers),
                                city::furnish::color(f.accent));
  std::vector<vec3> out;
  // The shader parameter is a list of vec3, so the alpha of each shade is dropped before
  // comparing.
  for (const vec4& c : s) out.push_back(vec3(c));
  return out;
}

// ---- the figure after build ----------------------------------------------------------------------

TEST(WalkerBuild, SkeletonAttachmentsAndRestGeometry) {
  walker w;
  w.build(figure_test::coded(), 0);
  ASSERT_TRUE(w.built());
  // The count is asserted, not just expected, because the loop below uses k as an index into the
  // rig, the bone table and the child nodes at once.
  ASSERT_EQ(w.rig->bone_count(), walker::BONES);
  for (int k = 0; k < walker::BONES; ++k) {
    const walker::BoneRow& row = walker::SKELETON[static_cast<size_t>(k)];
    EXPECT_EQ(w.rig->bone(k)->name, row.key);
    EXPECT_EQ(w.rig->bone(k)->parent, row.parent);
    EXPECT_EQ(w.joints.at(std::string(row.key)), k);
    // Child k of the rig follows bone k; its first child draws the bone's mesh in the outfit.
    auto* at = dynamic_cast<engine::BoneAttachment*>(w.rig->child(static_cast<size_t>(k)));
    ASSERT_NE(at, nullptr) << k;
    EXPECT_EQ(at->bone, k);
    auto* surface = dynamic_cast<engine::MeshInstance*>(at->child(0));
    ASSERT_NE(surface, nullptr) << k;
    EXPECT_EQ(surface->mesh, w.bone_mesh(k));
    EXPECT_EQ(surface->material_override, w.finish);
    EXPECT_EQ(surface->visibility_range_end, walker::RANGE);
    EXPECT_FALSE(surface->mesh->empty()) << k;
  }
  EXPECT_EQ(w.finish->program(), "outfit");
  // Heights at rest: spine joint, shoulders, head joint, hip sockets, knees, ankles.
  const struct {
    int bone;
    float y;
  } heights[] = {{walker::SPINE, 0.975f}, {walker::ARM_R, 1.358f},   {walker::ARM_L, 1.358f},
                 {walker::HEAD, 1.517f},  {walker::THIGH_L, 0.925f}, {walker::SHIN_R, 0.511f},
                 {walker::FOOT_L, 0.1f}};
  for (const auto& h : heights) EXPECT_NEAR(w.rig->bone_global_rest(h.bone).origin.y, h.y, 1e-5f) << h.bone;
  // Extras in their places, the phone hidden without a mesh until the figure first reads it.
  EXPECT_EQ(w.pack->parent(), w.rig->child(walker::SPINE));
  for (engine::Node* n : {w.helmet, w.cap, w.frames, w.hairstyles[0], w.hairstyles[1], w.hairstyles[2]})
    EXPECT_EQ(n->parent(), w.rig->child(walker::HEAD));
  EXPECT_EQ(w.phone->parent(), w.rig->child(walker::PALM_L));
  EXPECT_FALSE(w.phone->visible);
  EXPECT_EQ(w.phone->mesh, nullptr);
  // The head's proportions act on everything under its attachment.
  EXPECT_EQ(w.rig->bone(walker::HEAD)->pose_scale, walker::HEADS[0]);
  // A second build changes nothing.
  engine::Skeleton* rig = w.rig;
  // Seed 2 would bring face class 2. The face staying 0 and the rig pointer staying the same show
  // that build() on a built figure returns without touching it.
  w.build(figure_test::coded(), 2);
  EXPECT_EQ(w.rig, rig);
  EXPECT_EQ(w.face_id, 0);
}

TEST(WalkerBuild, SeedGivesLookHairFaceAndPhase) {
  // In these rows look, hairstyle and face are the seed modulo 5, 4 and 3: seed 7 gives look 2,
  // hair 3 and face 1. The accessory is 0 throughout, which leaves the cap to the look, so it
  // shows for looks 1, 3 and 4 and not for 0 and 2.
  struct Case {
    int seed;
    int look, hairstyle, face;
    bool cap;
    float phase;
  } cases[] = {
      {0, 0, 0, 0, false, 0.0f},    // "Лагуна", short hair, no cap
      {1, 1, 1, 1, true, 1.739f},   // "Терракота" has its cap; bob
      {3, 3, 3, 0, true, 0.517f},   // "Север" with its cap, braids, class 0
      {4, 4, 0, 1, true, 2.256f},   // "Ночь" with its cap, short hair, class 1
      {7, 2, 3, 1, false, 2.773f},  // "Шторм"
  };
  for (const Case& c : cases) {
    // The same expectations run against both routes, so a seed must mean the same person whether
    // or not the district carries patterns.
    for (const city::town* district : {&figure_test::coded(), &figure_test::patterned()}) {
      SCOPED_TRACE(testing::Message() << "seed " << c.seed
                                      << (district == &figure_test::coded() ? " in code" : " from patterns"));
      walker w;
      w.build(*district, c.seed);
      EXPECT_EQ(w.look, c.look);
      EXPECT_EQ(w.denim_id, c.look);
      EXPECT_EQ(w.hairstyle, c.hairstyle);
      EXPECT_EQ(w.face_id, c.face);
      EXPECT_EQ(w.accessory, 0);
      EXPECT_EQ(w.build_id, 0);
      EXPECT_EQ(w.cap->visible, c.cap);
      EXPECT_FALSE(w.frames->visible);
      EXPECT_FALSE(w.helmet->visible);
      // Hairstyle 0 has no node of its own; node i belongs to hairstyle i + 1. With hairstyle 0
      // the three nodes must all be hidden.
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.hairstyles[static_cast<size_t>(i)]->visible, c.hairstyle == i + 1) << i;
      // The phases in the table fit the seed times 1.739, wrapped at 4.7: seed 3 gives 5.217 - 4.7
      // = 0.517, and seed 7 gives 12.173 - 9.4 = 2.773.
      EXPECT_NEAR(param1(w, "phase"), c.phase, 1e-4f);
      EXPECT_EQ(param1(w, "style"), static_cast<float>(c.look));
      EXPECT_EQ(palette_param(w), palette_of(c.look, c.look));
      EXPECT_EQ(param1(w, "joy"), 0.0f);
      EXPECT_EQ(param3(w, "hold"), vec3(0.0f));
      // The neutral standing pose: hips at 0.931 plus breathing (zero at the start).
      EXPECT_NEAR(joint_at(w, walker::HIPS).y, 0.931f, 1e-5f);
    }
  }
}

TEST(WalkerBuild, SeedsShareTheirClassMeshesAndMakeAtMost31) {
  // The figures stay alive together, so their meshes can be compared by reference. Nine seeds pass
  // through each of the three classes three times, and only the first round should add templates.
  std::vector<std::unique_ptr<walker>> figures;
  for (int seed = 0; seed < 9; ++seed) {
    figures.push_back(std::make_unique<walker>());
    figures.back()->build(figure_test::coded(), seed);
  }
  EXPECT_LE(walker::templates().size(), static_cast<size_t>(walker::TEMPLATES));
  EXPECT_EQ(walker::templates().size(), 31u);  // every key of the three classes has been met
  // Equality here is that of the mesh references, not of their contents: seed 5 must hold the very
  // meshes that seed 2 holds, since both are class 2.
  for (int seed = 3; seed < 9; ++seed) {
    const walker& a = *figures[static_cast<size_t>(seed)];
    const walker& same = *figures[static_cast<size_t>(seed % 3)];
    for (int k = 0; k < walker::BONES; ++k) EXPECT_EQ(a.bone_mesh(k), same.bone_mesh(k)) << seed << " " << k;
    for (int k = 0; k < walker::EXTRAS; ++k)
      EXPECT_EQ(a.extra_mesh(k), same.extra_mesh(k)) << seed << " " << k;
  }
  // Across classes only the groups without skin, hair or iris are shared.
  const walker& c0 = *figures[0];
  const walker& c1 = *figures[1];
  for (int k :
       {walker::HIPS, walker::ARM_R, walker::ELBOW_L, walker::THIGH_R, walker::SHIN_L, walker::FOOT_R})
    EXPECT_EQ(c0.bone_mesh(k), c1.bone_mesh(k)) << k;
  for (int k : {walker::SPINE, walker::HEAD, walker::PALM_R, walker::PALM_L})
    EXPECT_NE(c0.bone_mesh(k), c1.bone_mesh(k)) << k;
  EXPECT_NE(c0.bone_mesh(walker::PALM_R), c0.bone_mesh(walker::PALM_L));
  // Seeds 1 and 4: the same meshes, different looks, hair and phase.
  EXPECT_NE(figures[1]->look, figures[4]->look);
  // Seed 11 is class 2 again (11 mod 3), so building it must find its meshes in the table and
  // leave the count at 31.
  walker late;
  late.build(figure_test::coded(), 11);
  EXPECT_EQ(walker::templates().size(), 31u);
}

// ---- merged meshes -------------------------------------------------------------------------------

TEST(WalkerMerge, ColourSlotsRegionsAndUnindexedSurfaces) {
  // Shared meshes keep the vertex colours of the figure that first made them. The searches below
  // go by this figure's own swatches, so a leg or sleeve left behind by another seed could carry
  // colours that match none of them.
  figure_test::FreshTemplates fresh;  // class 2 is the first to meet the shared keys
  walker w;
  w.build(figure_test::coded(), 2);
  ASSERT_EQ(w.swatches.size(), 6u);
  // Collects the distinct uv pairs of the vertices that have exactly this colour; x is the palette
  // slot and y the region. A set with one pair proves that all those vertices agree, and a colour
  // that does not occur gives an empty set, which fails the comparison.
  auto uv_of = [](const engine::MeshRef& m, const vec4& colour) {
    std::set<std::pair<float, float>> out;
    const engine::SurfaceArrays& s = arrays(m);
    for (size_t i = 0; i < s.positions.size(); ++i)
      if (s.colors[i] == colour) out.insert({s.uv[i].x, s.uv[i].y});
    return out;
  };
  const vec4 ivory = city::furnish::color(walker::IVORY);
  const vec4 brown = city::furnish::color("80503c");
  // Soles (ivory) take the accent slot 6; the shoe's own brown matches no swatch and keeps its colour.
  EXPECT_EQ(uv_of(w.bone_mesh(walker::FOOT_R), ivory), (std::set<std::pair<float, float>>{{6.0f, 0.0f}}));
  EXPECT_EQ(uv_of(w.bone_mesh(walker::FOOT_R), brown), (std::set<std::pair<float, float>>{{0.0f, 0.0f}}));
  // So does the ponytail's tie.
  EXPECT_EQ(uv_of(w.extra_mesh(5), ivory), (std::set<std::pair<float, float>>{{6.0f, 0.0f}}));
  // Trouser legs are slot 4, the jacket's sleeves slot 1.
  EXPECT_EQ(uv_of(w.bone_mesh(walker::THIGH_L), w.swatches[3]).count({4.0f, 0.0f}), 1u);
  // Slots count from one, so swatches[0] is slot 1 and swatches[3] is slot 4. That leaves slot 0
  // for colours that match no swatch. count() is used because the check asks only that the pair
  // occurs, not that it is alone.
  EXPECT_EQ(uv_of(w.bone_mesh(walker::ARM_L), w.swatches[0]).count({1.0f, 0.0f}), 1u);
  // Regions of the head and the fingers.
  std::set<float> head_regions, right, left;
  for (const vec2& uv : arrays(w.bone_mesh(walker::HEAD)).uv) head_regions.insert(uv.y);
  for (const vec2& uv : arrays(w.bone_mesh(walker::PALM_R)).uv) right.insert(uv.y);
  for (const vec2& uv : arrays(w.bone_mesh(walker::PALM_L)).uv) left.insert(uv.y);
  // The whole set is compared, so a region that goes missing and one that strays in both fail. The
  // palms differ in their finger region, 4 on the right and 5 on the left, which is why one mesh
  // cannot serve both hands.
  EXPECT_EQ(head_regions, (std::set<float>{0, 1, 2, 3, 6, 7}));
  EXPECT_EQ(right, (std::set<float>{0, 4}));
  EXPECT_EQ(left, (std::set<float>{0, 5}));
  // The fixture's torso is a plain triangle list: it still joins the jacket, welded and indexed.
  const engine::SurfaceArrays& jacket = arrays(w.bone_mesh(walker::SPINE));
  EXPECT_FALSE(jacket.indices.empty());
  float lowest = 1.0f;
  for (const vec3& p : jacket.positions) lowest = std::min(lowest, p.y);
  // Vertices are stored relative to their bone. The torso's lowest point is at 0.83 in the figure
  // and the spine joint at 0.975, so the mesh must reach down to -0.145.
  EXPECT_NEAR(lowest, 0.83f - 0.975f, 1e-5f);

  walker::Part part;
  // Part keeps a bare pointer to its shape, so the arrays are copied into a named variable that
  // lives until merge() has returned.
  const engine::SurfaceArrays soup = figure_test::torso()->surfaces[0].arrays;
  part.shape = &soup;
  part.centre = vec3(1.0f, 0.0f, 0.0f);
  part.size = vec3(2.0f);
  // An empty swatch list is allowed. Moving and scaling the part must neither lose nor add
  // triangles; only the number of vertices may fall.
  const engine::SurfaceArrays merged = walker::merge({part}, {});
  EXPECT_EQ(merged.triangle_count(), soup.triangle_count());
  EXPECT_LT(merged.positions.size(), soup.positions.size());  // shared corners welded
}

// ---- outfit operations ---------------------------------------------------------------------------

TEST(WalkerOutfit, SettersWrapAndFollowTheVisibilityRules) {
  // The expected columns hold the values after wrapping: looks, trousers and accessories wrap at
  // 5, builds at 3, hairstyles at 4, and negatives count from the end, so dress(-1) gives look 4.
  // Accessory 0 leaves the cap to the look, 1 shows nothing, 3 shows the frames and 4 shows cap
  // and frames whatever the look.
  struct Case {
    const char* what;
    std::function<void(walker&)> act;
    int look, denim, accessory, build, hairstyle;
    bool cap, frames;
  } cases[] = {
      {"dress 7", [](walker& w) { w.dress(7); }, 2, 2, 0, 0, 0, false, false},
      {"dress 2 with trousers 6", [](walker& w) { w.dress(2, 6); }, 2, 1, 0, 0, 0, false, false},
      {"dress -1", [](walker& w) { w.dress(-1); }, 4, 4, 0, 0, 0, true, false},
      {"look 0 to 1 brings its cap", [](walker& w) { w.dress(0), w.dress(1); }, 1, 1, 0, 0, 0, true, false},
      {"no accessories for any look", [](walker& w) { w.customize(1, 0), w.dress(3); }, 3, 3, 1, 0, 0, false,
       false},
      {"cap and spectacles for every look", [](walker& w) { w.customize(4, 0), w.dress(0); }, 0, 0, 4, 0, 0,
       true, true},
      {"spectacles", [](walker& w) { w.customize(3, 5); }, 0, 0, 3, 2, 0, false, true},
      {"accessory and build wrap", [](walker& w) { w.customize(-1, -1); }, 0, 0, 4, 2, 0, true, true},
      {"helmet hides both", [](walker& w) { w.helmet->visible = true, w.customize(4, 0); }, 0, 0, 4, 0, 0,
       false, false},
      {"comb 4", [](walker& w) { w.comb(4); }, 0, 0, 0, 0, 0, false, false},
      {"comb -1", [](walker& w) { w.comb(-1); }, 0, 0, 0, 0, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    walker w;
    // Every case starts from a new figure of seed 0, which has look 0, no cap and hairstyle 0, so
    // a column that differs from that comes from the case's own calls.
    w.build(figure_test::coded(), 0);
    // The helmet case sets a plain visible flag, which updates nothing else. The customize() call
    // after it applies the rules again, and so the flag has to be set first.
    c.act(w);
    EXPECT_EQ(w.look, c.look);
    EXPECT_EQ(w.denim_id, c.denim);
    EXPECT_EQ(w.accessory, c.accessory);
    EXPECT_EQ(w.build_id, c.build);
    EXPECT_EQ(w.hairstyle, c.hairstyle);
    EXPECT_EQ(w.cap->visible, c.cap);
    EXPECT_EQ(w.frames->visible, c.frames);
    // A worn helmet hides the hair nodes as well, while the chosen hairstyle number is kept.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(w.hairstyles[static_cast<size_t>(i)]->visible, !w.helmet->visible && c.hairstyle == i + 1);
    EXPECT_EQ(palette_param(w), palette_of(c.look, c.denim));
    EXPECT_EQ(param1(w, "style"), static_cast<float>(c.look));
  }
}

TEST(WalkerOutfit, PortraitSwapsTheFaceFromThePatterns) {
  walker w;
  w.build(figure_test::patterned(), 0);
  walker other;
  // A figure of face class 2 built the ordinary way is the reference: after portrait() the parts
  // that carry skin, hair or iris must have the same contents as its parts.
  other.build(figure_test::patterned(), 2);
  w.portrait(figure_test::patterned(), 5);  // wraps to 2
  EXPECT_EQ(w.face_id, 2);
  EXPECT_EQ(w.rig->bone(walker::HEAD)->pose_scale, walker::HEADS[2]);
  for (int k : {walker::SPINE, walker::HEAD, walker::PALM_R, walker::PALM_L})
    EXPECT_EQ(arrays(w.bone_mesh(k)), arrays(other.bone_mesh(k))) << k;
  // Extras 4 to 6 are the ones that change with the face.
  for (int k = 4; k < walker::EXTRAS; ++k) EXPECT_EQ(arrays(w.extra_mesh(k)), arrays(other.extra_mesh(k)));
  // The clothes stay the figure's own.
  EXPECT_EQ(w.look, 0);
  // The head's lighter forms follow the new face: fewer triangles, the same bounds within a cell.
  {
    SCOPED_TRACE("head forms");
    engine::Node* at = w.rig->child(walker::HEAD);
    ASSERT_NE(at, nullptr);
    auto* surface = dynamic_cast<engine::MeshInstance*>(at->child(0));
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->far_mesh, nullptr);
    ASSERT_NE(surface->shadow_mesh, nullptr);
    EXPECT_EQ(surface->far_from, walker::HEAD_FAR_FROM);
    const engine::AABB whole = engine::mesh_aabb(*w.bone_mesh(walker::HEAD));
    const size_t triangles = arrays(w.bone_mesh(walker::HEAD)).triangle_count();
    // Listed from the heavier to the lighter form, each with the size of the grid cell it was
    // simplified on. The loop depends on this order.
    const struct {
      const engine::MeshRef& form;
      float cell;
    } forms[] = {{surface->far_mesh, walker::HEAD_FAR_CELL}, {surface->shadow_mesh, walker::SHADOW_CELL}};
    // Starts at the full mesh's count and then follows the list, so the far form must be lighter
    // than the head and the shadow form lighter than the far form.
    size_t before = triangles;
    for (const auto& f : forms) {
      ASSERT_EQ(f.form->surfaces.size(), w.bone_mesh(walker::HEAD)->surfaces.size());
      const size_t t = arrays(f.form).triangle_count();
      EXPECT_LT(t, before) << "each form is lighter than the one nearer";
      before = t;
      const engine::AABB box = engine::mesh_aabb(*f.form);
      EXPECT_LT(glm::length(box.position - whole.position), f.cell);
      // Each corner of the box may shift by less than one cell. The size depends on two opposite
      // corners, so it may differ by up to two.
      EXPECT_LT(glm::length(box.size - whole.size), 2.0f * f.cell);
    }
  }
  // Every other bone casts a shadow form of its own mesh, no heavier, and draws no far form.
  for (int k = 0; k < walker::BONES; ++k) {
    if (k == walker::HEAD || !w.bone_mesh(k)) continue;
    SCOPED_TRACE(k);
    engine::Node* at = w.rig->child(k);
    ASSERT_NE(at, nullptr);
    auto* surface = dynamic_cast<engine::MeshInstance*>(at->child(0));
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->shadow_mesh, nullptr);
    EXPECT_EQ(surface->far_mesh, nullptr);
    // An equal count is accepted here, unlike for the head, so a bone whose shape cannot be
    // reduced may cast its own full form.
    EXPECT_LE(arrays(surface->shadow_mesh).triangle_count(), arrays(w.bone_mesh(k)).triangle_count());
  }
  // The same type again, or a district without patterns: nothing changes.
  const engine::MeshRef head = w.bone_mesh(walker::HEAD);
  w.portrait(figure_test::patterned(), 2);
  w.portrait(figure_test::coded(), 1);
  EXPECT_EQ(w.face_id, 2);
  EXPECT_EQ(w.bone_mesh(walker::HEAD), head);
}

// ---- the fast path -------------------------------------------------------------------------------

void expect_same_figure(const walker& a, const walker& b) {
  // Floats are compared exactly, because both routes must give the same values and not merely
  // close ones. An ASSERT in a helper leaves only the helper, so the calling test goes on after a
  // failure here.
  ASSERT_EQ(a.rig->bone_count(), b.rig->bone_count());
  for (int k = 0; k < walker::BONES; ++k) {
    const engine::Skeleton::Bone& x = *a.rig->bone(k);
    const engine::Skeleton::Bone& y = *b.rig->bone(k);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.parent, y.parent);
    EXPECT_EQ(x.rest, y.rest) << k;
    EXPECT_EQ(x.pose_position, y.pose_position) << k;
    EXPECT_EQ(x.pose_rotation, y.pose_rotation) << k;
    EXPECT_EQ(x.pose_scale, y.pose_scale) << k;
    // Meshes are compared by content, since the two figures may take them from different places:
    // the template table and the district's patterns.
    EXPECT_EQ(arrays(a.bone_mesh(k)), arrays(b.bone_mesh(k))) << k;
  }
  for (int k = 0; k < walker::EXTRAS; ++k) EXPECT_EQ(arrays(a.extra_mesh(k)), arrays(b.extra_mesh(k))) << k;
  EXPECT_EQ(a.rig->transform, b.rig->transform);
  EXPECT_EQ(std::tie(a.look, a.denim_id, a.face_id, a.accessory, a.build_id, a.hairstyle),
            std::tie(b.look, b.denim_id, b.face_id, b.accessory, b.build_id, b.hairstyle));
  for (auto [x, y] : {std::pair{a.pack, b.pack},
                      {a.helmet, b.helmet},
                      {a.cap, b.cap},
                      {a.frames, b.frames},
                      {a.hairstyles[0], b.hairstyles[0]},
                      {a.hairstyles[1], b.hairstyles[1]},
                      {a.hairstyles[2], b.hairstyles[2]}})
    EXPECT_EQ(x->visible, y->visible) << x->name();
  // Compares the complete parameter set, so a parameter that only one of the routes sets is caught
  // too.
  EXPECT_EQ(a.finish->params(), b.finish->params());
}

TEST(WalkerPatterns, FastPathEqualsTheBuildInCode) {
  for (int seed = 0; seed < 6; ++seed) {
    SCOPED_TRACE(seed);
    walker coded, fast;
    coded.build(figure_test::coded(), seed);
    fast.build(figure_test::patterned(), seed);
    expect_same_figure(coded, fast);
    // Only the build in code fills the swatches. Without this check a silent fall back to that
    // route would compare two figures built the same way, and the test would pass without ever
    // using a pattern.
    EXPECT_TRUE(fast.swatches.empty());
    EXPECT_EQ(coded.swatches.size(), 6u);
  }
}

TEST(WalkerPatterns, BakedPatternsEqualTheFiguresBuiltInCode) {
  if (!figure_test::have_sample()) CITY_SKIP_MISSING("no baked sample in " << figure_test::SAMPLE);
  const engine::ResourceResult loaded = engine::load_resource(figure_test::SAMPLE + "/district");
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  const city::town baked(loaded.resource);
  ASSERT_EQ(baked.walkers().size(), 3u);
  figure_test::FreshTemplates fresh;
  // The same district without its patterns: the build in code from the baked torso.
  auto bare = std::make_shared<engine::Resource>();
  // Only the meshes are carried over. With no "walkers" entry this district has to be built in
  // code, yet from the same torso as the baked one.
  bare->set("meshes", *loaded.resource->find("meshes"));
  const city::town coded(bare);
  // The baker met the class-wide keys in the order of seeds 0, 1, 2; so does this process first, so
  // that the shared meshes carry the same first colours.
  std::vector<std::unique_ptr<walker>> keep;
  for (int seed = 0; seed < 3; ++seed) {
    keep.push_back(std::make_unique<walker>());
    keep.back()->build(coded, seed);
  }
  for (int seed = 0; seed < 9; ++seed) {
    SCOPED_TRACE(seed);
    walker in_code, fast;
    in_code.build(coded, seed);
    fast.build(baked, seed);
    expect_same_figure(in_code, fast);
  }
}

TEST(WalkerPatterns, UnsoundPatternsFallBackToTheBuildInCode) {
  const auto good = std::make_shared<engine::Resource>(figure_test::patterned().resource());
  const engine::ResourceList patterns = good->list("walkers");
  using Edit = std::function<void(engine::ResourceList&)>;
  // The two helpers return references into the list they are given, so an edit through them
  // changes the pattern in place. A bone's entry holds, in this order, its name, its parent's
  // name, the rest origin as three floats, and the mesh.
  auto bones_of = [](engine::ResourceList& l, size_t p) -> engine::ResourceList& {
    return std::get<engine::ResourceList>(std::get<engine::ResourceDict>(l[p].value)["bones"].value);
  };
  auto bone_entry = [&](engine::ResourceList& l, size_t p, size_t b) -> engine::ResourceList& {
    return std::get<engine::ResourceList>(bones_of(l, p)[b].value);
  };
  // Each edit breaks one rule, and the reason is compared word for word, including the pattern and
  // bone numbers, which count from zero. A missing mesh and an empty one share a message, while a
  // wrong number of floats is told apart from a point that is not finite.
  struct Case {
    const char* what;
    Edit edit;
    const char* why;  // the reason the game gives
  } cases[] = {
      {"two patterns", [](engine::ResourceList& l) { l.pop_back(); }, "the district holds 2 walker patterns, not 3"},
      {"four patterns", [](engine::ResourceList& l) { l.push_back(l[0]); }, "the district holds 4 walker patterns, not 3"},
      {"a pattern that is not a dictionary", [](engine::ResourceList& l) { l[1] = std::string("walker"); },
       "walker pattern 1 is not a dictionary"},
      {"14 bones", [&](engine::ResourceList& l) { bones_of(l, 2).pop_back(); }, "walker pattern 2: 14 bones, not 15"},
      {"bones out of order", [&](engine::ResourceList& l) { std::swap(bones_of(l, 0)[3], bones_of(l, 0)[4]); },
       "walker pattern 0: bone 3 (arm-1) is named \"elbow-1\""},
      {"a wrong parent", [&](engine::ResourceList& l) { bone_entry(l, 1, 5)[1] = std::string("spine"); },
       "walker pattern 1: bone 5 (palm-1) hangs from \"spine\", not \"elbow-1\""},
      {"a non-finite rest origin",
       [&](engine::ResourceList& l) {
         bone_entry(l, 0, 2)[2] = std::vector<float>{0.0f, NAN, 0.0f};
       },
       "walker pattern 0: bone 2 (head) rests at a point that is not finite or 2 m away"},
      {"a rest origin of two floats",
       [&](engine::ResourceList& l) {
         bone_entry(l, 0, 2)[2] = std::vector<float>{0.0f, 1.0f};
       },
       "walker pattern 0: bone 2 (head) has no rest origin of three floats"},
      {"a bone without a mesh", [&](engine::ResourceList& l) { bone_entry(l, 2, 9)[3] = engine::ResourceValue(); },
       "walker pattern 2: bone 9 (arm1) has no mesh of whole triangles"},
      {"an empty mesh", [&](engine::ResourceList& l) { bone_entry(l, 2, 9)[3] = std::make_shared<engine::Mesh>(); },
       "walker pattern 2: bone 9 (arm1) has no mesh of whole triangles"},
      {"six extras",
       [](engine::ResourceList& l) {
         std::get<engine::ResourceList>(std::get<engine::ResourceDict>(l[0].value)["extras"].value)
             .pop_back();
       },
       "walker pattern 0: 6 extras, not 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case edits its own copy of the list, so the faults do not add up from one case to the
    // next.
    engine::ResourceList edited = patterns;
    c.edit(edited);
    auto r = std::make_shared<engine::Resource>(*good);
    r->set("walkers", edited);
    const city::town district(r);
    EXPECT_EQ(walker::pattern_fault(district), c.why);
    walker w;
    // One fault rejects the whole set. Seed 1 belongs to pattern 1, yet it must be built in code
    // even when the damage is in pattern 0 or 2.
    w.build(district, 1);
    EXPECT_EQ(w.swatches.size(), 6u);  // built in code
    EXPECT_EQ(w.face_id, 1);
    // Changing the face needs sound patterns as well, so portrait() has to leave class 1 in place.
    w.portrait(district, 2);
    EXPECT_EQ(w.face_id, 1);
  }
}

TEST(WalkerPatterns, PatternRecordsTheBonesInOrder) {
  walker w;
  w.build(figure_test::coded(), 1);
  const engine::ResourceDict p = w.pattern();
  const auto& bones = std::get<engine::ResourceList>(p.at("bones").value);
  ASSERT_EQ(bones.size(), 15u);
  const auto& first = std::get<engine::ResourceList>(bones[0].value);
  EXPECT_EQ(std::get<std::string>(first[0].value), "hips");
  EXPECT_EQ(std::get<std::string>(first[1].value), "");
  // The pattern records the rest height of the hips, 0.935, and not the 0.931 they have in the
  // standing pose. The empty parent name above marks the root.
  EXPECT_EQ(std::get<std::vector<float>>(first[2].value), (std::vector<float>{0.0f, 0.935f, 0.0f}));
  const auto& shin = std::get<engine::ResourceList>(bones[13].value);
  EXPECT_EQ(std::get<std::string>(shin[0].value), "shin1");
  EXPECT_EQ(std::get<std::string>(shin[1].value), "thigh1");
  // The pattern refers to the figure's own mesh instead of a copy.
  EXPECT_EQ(std::get<engine::MeshRef>(shin[3].value), w.bone_mesh(13));
  EXPECT_EQ(std::get<engine::ResourceList>(p.at("extras").value).size(), 7u);
}

}  // namespace
