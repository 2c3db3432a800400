/*
 * Checks three world queries, intersect_ray, intersect_shape and cast_motion, against a small
 * fixed scene, and then how StaticBody nodes enter, follow and leave a PhysicsWorld. The query
 * tests run tables of cases through one loop, so a new case is a row with its answer worked out by
 * hand. A query sees bodies whose layer shares a bit with its mask and that are not in its exclude
 * list. The later tests build their own worlds, count bodies and shapes, and compare a prepared
 * CollisionMesh with the raw triangles it was built from.
 */
#include "engine/physics/physics_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/physics/collision_mesh.h"
#include "engine/physics/static_body.h"
#include "engine/scene/scene_tree.h"

namespace engine {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A quad as two triangles, front face toward (b - a) x (d - a).
void quad(TriangleShape& s, vec3 a, vec3 b, vec3 c, vec3 d) {
  // Splits along the diagonal a to c. The road shows the winding: b - a points to +z and d - a to
  // +x, and z cross x is +y, so the front looks up.
  s.faces.insert(s.faces.end(), {a, b, c, a, c, d});
}

// A small street: a one-sided road (layer 2) with a ramp on it, a two-sided bridge deck over the road
// (layer 8), a wall and a crate carrying metadata and a group (layer 1), a thin post (layer 1).
struct FixtureWorld : ::testing::Test {
  PhysicsWorld world;
  Node root;
  StaticBody* road = nullptr;
  StaticBody* deck = nullptr;
  StaticBody* wall = nullptr;
  StaticBody* crate = nullptr;
  StaticBody* post = nullptr;

  FixtureWorld() {
    TriangleShape ground;
    quad(ground, {-50, 0, -50}, {-50, 0, 50}, {50, 0, 50}, {50, 0, -50});
    // Ramp from x = 10 (ground level) up to x = 20 (2 m high), z in [-5, 5].
    quad(ground, {10, 0, -5}, {10, 0, 5}, {20, 2, 5}, {20, 2, -5});
    // Ground and ramp go in as one shape of one body, so a ray on the ramp also answers with the
    // road, and an overlap with both counts once.
    road = root.add<StaticBody>(world, "road", 2u);
    road->add_triangles(ground, {}, std::string("asphalt"));
    road->add_to_group("city_soil");

    TriangleShape lanes;
    lanes.backface_collision = true;
    quad(lanes, {-5, 0, 20}, {-5, 0, 30}, {5, 0, 30}, {5, 0, 20});
    deck = root.add<StaticBody>(world, "deck", 8u);
    // Set before the triangles are added: lanes given at y = 0 thereby lie at y = 5.
    deck->transform.origin = {0, 5, 0};
    deck->add_triangles(lanes);

    wall = root.add<StaticBody>(world, "wall", 1u);
    wall->add_box({1, 4, 20}, Transform3D::translated({-10, 2, 0}));

    crate = root.add<StaticBody>(world, "crate", 1u);
    crate->transform.origin = {0, 0.5f, -10};
    crate->add_box({1, 1, 1}, {}, &root);
    crate->add_to_group("crates");

    post = root.add<StaticBody>(world, "post", 1u);
    post->add_cylinder(0.055f, 3.9f, Transform3D::translated({5, 1.95f, -10}));
  }

  RayHit ray(vec3 from, vec3 to, uint32_t mask, bool back = false, std::vector<const Node*> exclude = {}) {
    return world.intersect_ray({from, to, mask, back, std::move(exclude)});
  }
};

TEST_F(FixtureWorld, RaysAnswerPointNormalColliderMetaAndGroup) {
  struct Case {
    const char* what;
    vec3 from, to;
    uint32_t mask;
    bool back_faces;
    const char* collider;  // null: no hit
    vec3 point, normal;
  };
  // The ramp rises 2 m over 10 m, so at x = 15 it is 1 m high, with a normal at right angles to
  // (10, 2, 0). The post's near side is at z = -10 - 0.055. A ray that starts inside a solid box
  // does not hit that box and goes on to what lies beyond, if the mask lets it: mask 3 covers
  // layers 1 and 2.
  const Case cases[] = {
      {"ground probe", {3, 650, 3}, {3, -5, 3}, 2, true, "road", {3, 0, 3}, {0, 1, 0}},
      {"road from below, front faces only", {3, -1, 3}, {3, 10, 3}, 2, false, nullptr, {}, {}},
      {"road from below with back faces", {3, -1, 3}, {3, 10, 3}, 2, true, "road", {3, 0, 3}, {0, -1, 0}},
      {"ramp slope", {15, 10, 0}, {15, -1, 0}, 2, false, "road", {15, 1, 0}, glm::normalize(vec3(-2, 10, 0))},
      {"deck probe", {0, 220, 25}, {0, -2, 25}, 8, true, "deck", {0, 5, 25}, {0, 1, 0}},
      {"ground probe ignores the deck", {0, 220, 25}, {0, -2, 25}, 2, true, "road", {0, 0, 25}, {0, 1, 0}},
      {"two-sided deck from below", {0, 1, 25}, {0, 9, 25}, 8, false, "deck", {0, 5, 25}, {0, -1, 0}},
      {"wall on mask 1", {0, 1, 0}, {-20, 1, 0}, 1, false, "wall", {-9.5f, 1, 0}, {1, 0, 0}},
      {"wall not on mask 2", {0, 1, 3}, {-20, 1, 3}, 2, false, nullptr, {}, {}},
      {"crate top", {0, 10, -10}, {0, -10, -10}, 1, false, "crate", {0, 1, -10}, {0, 1, 0}},
      {"thin post", {5, 1, -12}, {5, 1, -8}, 1, false, "post", {5, 1, -10.055f}, {0, 0, -1}},
      {"start inside the crate", {0, 0.5f, -10}, {0, -3, -10}, 1, false, nullptr, {}, {}},
      {"start inside the crate, ground beyond",
       {0, 0.5f, -10},
       {0, -3, -10},
       3,
       false,
       "road",
       {0, 0, -10},
       {0, 1, 0}},
      {"zero length", {0, 10, -10}, {0, 10, -10}, ALL_LAYERS, true, nullptr, {}, {}},
      {"not finite", {NaN, 10, -10}, {0, -10, -10}, ALL_LAYERS, true, nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RayHit hit = ray(c.from, c.to, c.mask, c.back_faces);
    ASSERT_EQ(hit.hit, c.collider != nullptr);
    if (!hit) continue;
    EXPECT_EQ(hit.collider->name(), c.collider);
    EXPECT_NEAR(glm::distance(hit.point, c.point), 0.0f, 2e-3f);
    EXPECT_NEAR(glm::distance(hit.normal, c.normal), 0.0f, 2e-3f);
    EXPECT_NEAR(glm::distance(c.from + (c.to - c.from) * hit.fraction, hit.point), 0.0f, 2e-3f);
  }
}

TEST_F(FixtureWorld, RayHitCarriesShapeMetaAndBodyGroups) {
  const RayHit top = ray({0, 10, -10}, {0, -10, -10}, 3);
  ASSERT_TRUE(top);
  // The metadata belongs to the shape that was hit, the groups to its body. std::get throws if the
  // variant holds another type, so it checks the type as well as the value.
  EXPECT_EQ(std::get<Node*>(top.meta), &root);
  EXPECT_TRUE(top.in_group("crates"));
  EXPECT_FALSE(top.in_group("city_soil"));

  const RayHit soil = ray({3, 10, 3}, {3, -10, 3}, 2);
  ASSERT_TRUE(soil);
  EXPECT_EQ(std::get<std::string>(soil.meta), "asphalt");
  EXPECT_TRUE(soil.in_group("city_soil"));
}

TEST_F(FixtureWorld, RayExclusionsPassThroughBodies) {
  // The ray meets the crate's top at y = 1 and then the road at y = 0; leaving out the first
  // uncovers the second, and leaving out both gives no hit.
  const RayHit past = ray({0, 10, -10}, {0, -10, -10}, 3, false, {crate});
  ASSERT_TRUE(past);
  EXPECT_EQ(past.collider, road);
  EXPECT_FALSE(ray({0, 10, -10}, {0, -10, -10}, 3, false, {crate, road}));
}

TEST_F(FixtureWorld, OverlapsHonourMaskMarginExclusionsAndLimit) {
  struct Case {
    const char* what;
    CollisionShape shape;
    vec3 at;
    uint32_t mask;
    float margin;
    int max_results;
    std::vector<const Node*> exclude;
    size_t expected;
  };
  // The sphere at x = -9 has 0.5 - 0.4 = 0.1 m to the wall, which a margin of 0.15 bridges. Over
  // the ramp at x = 15 the distance to the plane is the height above it divided by sqrt(1.04):
  // 0.45 gives 0.44, inside the radius of 0.5, and 0.56 gives 0.55, outside. The large box reaches
  // up to y = 1.5 and counts four bodies, the deck being too high and on another layer.
  const std::vector<Case> cases = {
      {"box in the crate", CollisionShape::box({0.5f, 0.5f, 0.5f}), {0, 0.6f, -10}, 1, 0, 8, {}, 1},
      {"box in the crate, ground mask",
       CollisionShape::box({0.5f, 0.5f, 0.5f}),
       {0, 0.6f, -10},
       2,
       0,
       8,
       {},
       0},
      {"box in the crate, excluded",
       CollisionShape::box({0.5f, 0.5f, 0.5f}),
       {0, 0.6f, -10},
       1,
       0,
       8,
       {crate},
       0},
      {"sphere 0.1 m off the wall", CollisionShape::sphere(0.4f), {-9.0f, 1, 0}, 1, 0, 8, {}, 0},
      {"the same sphere with a margin", CollisionShape::sphere(0.4f), {-9.0f, 1, 0}, 1, 0.15f, 8, {}, 1},
      {"capsule into the road", CollisionShape::capsule(0.31f, 1.86f), {3, 0.5f, 3}, 2, 0, 1, {}, 1},
      {"sphere sunk into the ramp", CollisionShape::sphere(0.5f), {15, 1.45f, 0}, 2, 0, 8, {}, 1},
      {"sphere just above the ramp", CollisionShape::sphere(0.5f), {15, 1.56f, 0}, 2, 0, 8, {}, 0},
      {"capsule standing clear", CollisionShape::capsule(0.31f, 1.86f), {3, 0.94f, 3}, 2, 0, 1, {}, 0},
      {"sphere through the one-sided road from below",
       CollisionShape::sphere(0.3f),
       {3, -0.1f, 3},
       2,
       0,
       8,
       {},
       1},
      {"large box: crate, post, wall, road", CollisionShape::box({30, 2, 30}), {0, 0.5f, 0}, 3, 0, 8, {}, 4},
      {"large box limited to two", CollisionShape::box({30, 2, 30}), {0, 0.5f, 0}, 3, 0, 2, {}, 2},
      {"no results wanted", CollisionShape::box({30, 2, 30}), {0, 0.5f, 0}, 3, 0, 0, {}, 0},
      {"not finite", CollisionShape::sphere(NaN), {0, 0.5f, -10}, 1, 0, 8, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeQuery q{c.shape, Transform3D::translated(c.at), c.mask, c.margin, c.max_results, c.exclude};
    EXPECT_EQ(world.intersect_shape(q).size(), c.expected);
  }
  ShapeQuery in_crate{
      CollisionShape::box({0.5f, 0.5f, 0.5f}), Transform3D::translated({0, 0.6f, -10}), 1, 0, 8, {}};
  const auto hits = world.intersect_shape(in_crate);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider, crate);
  EXPECT_EQ(std::get<Node*>(hits[0].meta), &root);
}

// cast_motion answers two fractions of the motion: safe, where the shape is still free, and
// unsafe, just beyond, where it overlaps. The loop checks them against the expected contact and
// then tries both placements with intersect_shape.
TEST_F(FixtureWorld, CastsAnswerRefinedSafeAndUnsafeFractions) {
  struct Case {
    const char* what;
    CollisionShape shape;
    vec3 from, motion;
    uint32_t mask;
    std::vector<const Node*> exclude;
    float contact;  // expected fraction of first contact; 1 = clear
  };
  // A fraction is the free distance over the length of the motion. The first box has its face at
  // -5.5 and 4 m to go of 10, so 0.4; the upright capsule has its end 3 - 0.93 = 2.07 m from the
  // road; the plate's top starts at 1.69, 3.31 m below the deck. A shape that already overlaps
  // answers 0 when it moves, but counts as clear when the motion is zero.
  const std::vector<Case> cases = {
      // The box's face starts 4 m from the wall's face at x = -9.5.
      {"box into the wall", CollisionShape::box({1, 1, 1}), {-5, 1, 0}, {-10, 0, 0}, 1, {}, 0.4f},
      {"box past the wall on mask 2", CollisionShape::box({1, 1, 1}), {-5, 1, 0}, {-10, 0, 0}, 2, {}, 1},
      {"box past the excluded wall", CollisionShape::box({1, 1, 1}), {-5, 1, 0}, {-10, 0, 0}, 1, {wall}, 1},
      {"capsule down onto the road",
       CollisionShape::capsule(0.31f, 1.86f),
       {3, 3, 3},
       {0, -5, 0},
       2,
       {},
       2.07f / 5},
      {"capsule up into the one-sided road",
       CollisionShape::capsule(0.31f, 1.86f),
       {3, -3, 3},
       {0, 5, 0},
       2,
       {},
       2.07f / 5},
      // Touches the 1:5 slope when the centre is 0.5 m off its plane: y = 1 + 0.5 / cos(slope).
      {"sphere down onto the ramp",
       CollisionShape::sphere(0.5f),
       {15, 5, 0},
       {0, -5, 0},
       2,
       {},
       (4.0f - 0.5f * std::sqrt(1.04f)) / 5},
      {"thin plate swept under the deck",
       CollisionShape::box({0.657f, 1.38f, 0.04f}),
       {0, 1, 25},
       {0, 6, 0},
       8,
       {},
       3.31f / 6},
      {"sphere gliding 1 mm off the wall",
       CollisionShape::sphere(0.5f),
       {-8.999f, 1, -5},
       {0, 0, 10},
       1,
       {},
       1},
      {"zero motion inside the crate is clear",
       CollisionShape::box({1, 1, 1}),
       {0, 0.5f, -10},
       {0, 0, 0},
       1,
       {},
       1},
      {"moving from inside the crate", CollisionShape::box({1, 1, 1}), {0, 0.5f, -10}, {1, 0, 0}, 1, {}, 0},
      {"not finite motion", CollisionShape::box({1, 1, 1}), {-5, 1, 0}, {NaN, 0, 0}, 1, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeQuery q{c.shape, Transform3D::translated(c.from), c.mask, 0, 8, c.exclude};
    const CastResult r = world.cast_motion(q, c.motion);
    const float length = glm::length(c.motion);
    EXPECT_LE(r.safe, r.unsafe);
    if (c.contact >= 1.0f) {
      EXPECT_FALSE(r.hit());
      EXPECT_EQ(r.safe, 1.0f);
      continue;
    }
    ASSERT_TRUE(r.hit());
    // The tolerance is 2 mm turned into a fraction: 0.0002 for a motion of 10 m. Taking at least 1
    // for the length keeps it from growing on short motions.
    EXPECT_NEAR(r.safe, c.contact, 2e-3f / std::max(length, 1.0f));
    EXPECT_LE((r.unsafe - r.safe) * length, 2e-4f);
    // The safe placement is free, the unsafe one is not.
    ShapeQuery at = q;
    at.transform.origin = c.from + c.motion * r.safe;
    // At 0 the shape overlapped from the start, so there is no free placement to look for.
    if (r.safe > 0.0f) {
      EXPECT_TRUE(world.intersect_shape(at).empty());
    }
    at.transform.origin = c.from + c.motion * r.unsafe;
    EXPECT_FALSE(world.intersect_shape(at).empty());
  }
}

TEST(StaticBody, LeavesTheWorldWithItsNodeOrTree) {
  PhysicsWorld world;
  auto parent = std::make_unique<Node>("quarter");
  // The pads lie under a parent that is not in a tree, and count at once; leaving a tree later is
  // what takes them out of the queries.
  auto* body = parent->add<StaticBody>(world, "pads", 1u);
  body->add_box({1, 1, 1}, Transform3D::translated({0, 0, 0}));
  body->add_box({1, 1, 1}, Transform3D::translated({3, 0, 0}));
  EXPECT_EQ(world.body_count(), 1u);
  EXPECT_EQ(world.shape_count(), 2u);
  const RayQuery down{{3, 5, 0}, {3, -5, 0}, 1, false, {}};
  EXPECT_TRUE(world.intersect_ray(down));

  // In a tree: it takes part while inside and leaves with the subtree.
  SceneTree tree;
  Node* placed = tree.root()->add_child(std::move(parent));
  EXPECT_TRUE(world.intersect_ray(down));
  // remove_child hands back ownership, so the body still exists here but no longer answers; adding
  // the subtree again brings it back with its shapes.
  std::unique_ptr<Node> detached = tree.root()->remove_child(placed);
  EXPECT_FALSE(world.intersect_ray(down));
  tree.root()->add_child(std::move(detached));
  EXPECT_TRUE(world.intersect_ray(down));

  placed->queue_free();
  // Carries out the queued deletion, after which placed and body dangle, so the checks below ask
  // the world alone.
  tree.flush_deletions();
  EXPECT_EQ(world.body_count(), 0u);
  EXPECT_EQ(world.shape_count(), 0u);
  EXPECT_FALSE(world.intersect_ray(down));
}

TEST(StaticBody, OutlivingItsWorldIsHarmless) {
  auto world = std::make_unique<PhysicsWorld>();
  Node root;
  auto* body = root.add<StaticBody>(*world, "b", 1u);
  body->add_box({1, 1, 1});
  world.reset();
  // With no world left, a shape cannot be added and the answer is -1; update_transform has to
  // return without touching the old world.
  EXPECT_EQ(body->add_box({1, 1, 1}), -1);
  body->update_transform();
}

TEST(StaticBody, FollowsItsPlacementAndStretch) {
  PhysicsWorld world;
  Node quarter;
  auto* body = quarter.add<StaticBody>(world, "b", 1u);
  body->add_box({1, 1, 1});
  // The unmoved box surrounds the ray's start, and a start inside a box is no hit.
  EXPECT_FALSE(world.intersect_ray({{0, 0, 0}, {20, 0, 0}, 1, false, {}}));
  quarter.transform.basis = mat3(vec3(4, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1));
  quarter.transform.origin = {10, 0, 0};
  // The change was made on the parent, so the body is told to take up its new placement: 10 plus
  // or minus 0.5 * 4.
  body->update_transform();
  // The box now spans x in [8, 12].
  const RayHit hit = world.intersect_ray({{0, 0, 0}, {20, 0, 0}, 1, false, {}});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit.point.x, 8.0f, 1e-3f);
  EXPECT_FALSE(hit.triangles);

  // A mirrored, stretched triangle shape: x in [8, 12] again.
  TriangleShape tri;
  quad(tri, {-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1});
  StaticBody floor(world, "floor", 2u);
  // The negative x scale turns the winding round, so which side is the front changes. The rays
  // below ask for back faces too and so test the extent alone: 11.9 is within 12, 12.1 is not.
  floor.transform.basis = mat3(vec3(-2, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1));
  floor.transform.origin = {10, 0, 0};
  floor.add_triangles(tri);
  EXPECT_TRUE(world.intersect_ray({{11.9f, 3, 0.5f}, {11.9f, -3, 0.5f}, 2, true, {}}));
  EXPECT_FALSE(world.intersect_ray({{12.1f, 3, 0.5f}, {12.1f, -3, 0.5f}, 2, true, {}}));
}

TEST(StaticBody, PreparedMeshesAnswerAsTheirTrianglesDo) {
  // A one-sided ramp beside a flat, with a degenerate and a broken face in between.
  TriangleShape faces;
  quad(faces, {0, 0, 0}, {0, 0, 4}, {4, 2, 4}, {4, 2, 0});
  faces.faces.insert(faces.faces.end(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {NaN, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  quad(faces, {4, 2, 0}, {4, 2, 4}, {8, 2, 4}, {8, 2, 0});
  const CollisionMeshRef prepared = CollisionMesh::build(faces);
  ASSERT_NE(prepared, nullptr);
  EXPECT_EQ(prepared->face_count(), 4u);  // the unusable two are left out
  EXPECT_FALSE(prepared->triangles().backface_collision);

  // The same body twice, at scale 1 and stretched twice along x: once from the triangles, once
  // prepared. Every ray answers alike, back faces and scale included.
  for (const float stretch : {1.0f, 2.0f}) {
    PhysicsWorld plain_world, prepared_world;
    Node plain_root, prepared_root;
    plain_root.transform.basis[0] = prepared_root.transform.basis[0] = vec3(stretch, 0, 0);
    auto* plain = plain_root.add<StaticBody>(plain_world, "plain", 2u);
    auto* ready = prepared_root.add<StaticBody>(prepared_world, "ready", 2u);
    EXPECT_EQ(plain->add_triangles(faces, {}, std::string("asphalt")), 0);
    EXPECT_EQ(ready->add_mesh(prepared, {}, std::string("asphalt")), 0);
    // The surface ends at x = 8, or 16 when stretched, so 9 and 15 miss at scale 1 and hit at
    // scale 2. At scale 1 the ray at x = 2, z = 2 falls on the diagonal shared by two triangles.
    for (const float x : {0.5f, 2.0f, 3.9f, 5.0f, 7.9f, 9.0f, 15.0f}) {
      for (const bool back : {false, true}) {
        for (const float sign : {1.0f, -1.0f}) {
          const RayQuery q{{x, 10 * sign, 2}, {x, -10 * sign, 2}, 2u, back, {}};
          const RayHit a = plain_world.intersect_ray(q), b = prepared_world.intersect_ray(q);
          ASSERT_EQ(a.hit, b.hit) << stretch << " " << x << " " << back << " " << sign;
          if (!a) continue;
          EXPECT_NEAR(a.point.y, b.point.y, 1e-5f);
          EXPECT_NEAR(glm::dot(a.normal, b.normal), 1.0f, 1e-5f);
          EXPECT_EQ(b.collider, ready);
          EXPECT_TRUE(a.triangles && b.triangles);
          EXPECT_EQ(std::get<std::string>(b.meta), "asphalt");
        }
      }
    }
  }

  // One prepared piece serves several bodies, and outlives none of them by force.
  PhysicsWorld world;
  auto quarter = std::make_unique<Node>("quarter");
  for (int i = 0; i < 3; ++i) {
    auto* body = quarter->add<StaticBody>(world, "piece", 2u);
    body->transform.origin = {20.0f * static_cast<float>(i), 0, 0};
    body->add_mesh(prepared);
  }
  EXPECT_EQ(world.shape_count(), 3u);
  EXPECT_TRUE(world.intersect_ray({{46, 5, 2}, {46, -5, 2}, 2u, false, {}}));
  quarter.reset();
  EXPECT_EQ(world.shape_count(), 0u);
  // The bodies shared the mesh; with them gone the test holds the last reference.
  EXPECT_EQ(prepared.use_count(), 1);

  TriangleShape unusable;
  unusable.faces = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(CollisionMesh::build(unusable), nullptr);
  StaticBody body(world, "b", 1u);
  EXPECT_EQ(body.add_mesh(nullptr), -1);
}

TEST(StaticBody, RejectsUnusableShapes) {
  PhysicsWorld world;
  StaticBody body(world, "b", 1u);
  TriangleShape degenerate;
  // Three points on a line, a face with NaN, and one leftover point that makes no triangle. With
  // no usable face, the whole shape is refused.
  degenerate.faces = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {NaN, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 5}};
  EXPECT_EQ(body.add_triangles(degenerate), -1);
  EXPECT_EQ(body.add_triangles(TriangleShape{}), -1);
  EXPECT_EQ(body.add_box({NaN, 1, 1}), -1);
  Transform3D flat;
  // A zero column flattens space along y, so the placement has no inverse.
  flat.basis[1] = vec3(0.0f);
  EXPECT_EQ(body.add_box({1, 1, 1}, flat), -1);
  // The refused shapes used up no index: the first accepted one gets 0.
  EXPECT_EQ(body.add_box({1, 1, 1}), 0);
  EXPECT_EQ(world.shape_count(), 1u);
  // Index 7 does not exist; setting its metadata is ignored and reading it gives null.
  body.set_shape_meta(7, std::string("x"));
  EXPECT_EQ(body.shape_meta(7), nullptr);
}

}  // namespace
}  // namespace engine
