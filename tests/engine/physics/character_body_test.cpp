/*
 * Drives CharacterBody nodes against static shapes in a small PhysicsWorld and checks where they
 * stop, what they report and what velocity is left. The helpers build two bodies, a car box and a
 * player capsule, whose layer and mask numbers decide who meets whom. A test places the node
 * through its transform, calls move_and_slide with a velocity set or move_and_collide with a
 * displacement, and reads the result from global_position. Expected positions come from half
 * sizes: a car 1.97 m wide stops with its centre 0.985 m from a wall.
 */
#include "engine/physics/character_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "engine/physics/static_body.h"

namespace engine {
namespace {

constexpr double STEP = 1.0 / 60.0;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A vertical two-sided wall between ground points a and b, 3 m high.
TriangleShape wall_between(vec3 a, vec3 b) {
  TriangleShape s;
  s.backface_collision = true;
  const vec3 up(0, 3, 0);
  s.faces = {a, b, b + up, a, b + up, a + up};
  return s;
}

// Sits on layer 4 and collides with mask 17, that is bits 16 and 1. The box is centred 0.8 m above
// the node's origin, so it spans y from 0.8 - 0.76 = 0.04 to 1.56.
CharacterBody* make_vehicle(Node& root, PhysicsWorld& world) {
  auto* car = root.add<CharacterBody>(world, "vehicle", 4u, 17u);
  car->set_box({1.97f, 1.52f, 4.52f}, {0, 0.8f, 0});
  return car;
}

// Layer 0 has no bit for a mask to match, so other bodies and rays pass through the player, while
// mask 5 (4 and 1) lets it run into the car and the walls. The capsule spans y from 0.94 - 0.93 =
// 0.01 to 1.87.
CharacterBody* make_player(Node& root, PhysicsWorld& world) {
  auto* body = root.add<CharacterBody>(world, "player", 0u, 5u);
  body->set_capsule(0.31f, 1.86f, {0, 0.94f, 0});
  return body;
}

bool overlaps_anything(PhysicsWorld& world, const CharacterBody& body, uint32_t mask) {
  // The query is placed at the shape's centre, not at the node's origin, and excludes the body
  // itself, which could otherwise be found when its own layer is in the mask. It carries no
  // rotation, so it suits bodies with an unturned basis.
  ShapeQuery q{
      body.shape(), Transform3D::translated(body.global_position() + body.shape_centre()), mask, 0, 8,
      {&body}};
  return !world.intersect_shape(q).empty();
}

TEST(CharacterBody, StopsInAFunnelNarrowerThanItselfTouchingBothWalls) {
  PhysicsWorld world;
  Node root;
  // Walls converge from 4 m apart at z = 0 to 1.4 m apart at z = 10; the car is 1.97 m wide.
  auto* left = root.add<StaticBody>(world, "left", 1u);
  left->add_triangles(wall_between({-2, 0, 0}, {-0.7f, 0, 10}));
  auto* right = root.add<StaticBody>(world, "right", 1u);
  right->add_triangles(wall_between({2, 0, 0}, {0.7f, 0, 10}));
  CharacterBody* car = make_vehicle(root, world);
  car->transform.origin = {0.1f, 0, -5};

  std::set<const Node*> touched;
  vec3 last(0.0f);
  for (int i = 0; i < 240; ++i) {
    // Set again in each step because a hit takes the blocked part out of velocity; the car would
    // otherwise stop pushing after a contact.
    car->velocity = {0, 0, 30};
    car->move_and_slide(STEP);
    for (const Collision& c : car->slide_collisions()) {
      touched.insert(c.collider);
      EXPECT_GT(glm::dot(c.normal, vec3(0, 0, -1)), 0.0f);  // walls push back against the drive
    }
    ASSERT_FALSE(overlaps_anything(world, *car, 1u)) << "step " << i;
    last = car->global_position();
  }
  EXPECT_EQ(touched, (std::set<const Node*>{left, right}));
  // Where the gap equals its width, the front face stops: 2 - 0.13 z = 0.985 at z = 7.81 (the box's
  // edges are rounded by a few millimetres).
  const float front = last.z + 2.26f;
  EXPECT_LT(front, 7.808f + 0.008f);
  EXPECT_GT(front, 7.5f);
  // The walls close in by 1.3 m a side over 10 m, hence 0.13 z. The car may end off centre, so its
  // offset plus its half width has to fit into half the gap at the front.
  const float gap_half = 2.0f - 0.13f * front;
  EXPECT_LE(std::fabs(last.x) + 0.985f, gap_half + 0.002f);
  // Stopped for good.
  car->velocity = {0, 0, 30};
  car->move_and_slide(STEP);
  EXPECT_LT(glm::distance(car->global_position(), last), 2e-3f);
}

TEST(CharacterBody, DiagonalMoveSlidesAlongTheWallIntoTheCorner) {
  PhysicsWorld world;
  Node root;
  auto* north = root.add<StaticBody>(world, "north", 1u);
  north->add_box({40, 3, 1}, Transform3D::translated({0, 1.5f, 10.5f}));  // face at z = 10
  auto* east = root.add<StaticBody>(world, "east", 1u);
  east->add_box({1, 3, 40}, Transform3D::translated({10.5f, 1.5f, 0}));  // face at x = 10
  CharacterBody* player = make_player(root, world);
  player->transform.origin = {5, 0, 5};

  // Both walls are 5 - 0.31 = 4.69 m from the capsule's side. At 4 m/s north is reached after
  // about 1.17 s and at 2 m/s east after 2.35 s, so north must be the first collider, and 400
  // steps (6.7 s) are enough to reach the corner.
  const vec3 drive(2, 0, 4);
  bool slid = false;
  for (int i = 0; i < 400; ++i) {
    player->velocity = drive;
    const bool hit = player->move_and_slide(STEP);
    if (hit && !slid) {
      slid = true;
      const Collision& c = player->slide_collisions().front();
      EXPECT_EQ(c.collider, north);
      EXPECT_NEAR(glm::distance(c.normal, vec3(0, 0, -1)), 0.0f, 1e-3f);
      EXPECT_NEAR(c.point.z, 10.0f, 2e-3f);
      // The tangential part of the motion survives the hit.
      EXPECT_NEAR(glm::distance(player->velocity, vec3(2, 0, 0)), 0.0f, 1e-3f);
    }
  }
  ASSERT_TRUE(slid);
  const vec3 p = player->global_position();
  EXPECT_NEAR(p.x, 10.0f - 0.31f, 5e-3f);
  EXPECT_NEAR(p.z, 10.0f - 0.31f, 5e-3f);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);  // floating: no gravity, no snapping
  EXPECT_LT(glm::length(player->velocity), 1e-3f);
  EXPECT_FALSE(overlaps_anything(world, *player, 1u));
}

TEST(CharacterBody, LayersAndMasksOfTheCarAndThePlayer) {
  PhysicsWorld world;
  Node root;
  auto* ground = root.add<StaticBody>(world, "ground", 2u);
  ground->add_box({100, 1, 100}, Transform3D::translated({0, -0.45f, 0}));  // 5 cm into both bodies
  CharacterBody* car = make_vehicle(root, world);
  car->transform.origin = {0, 0, 5};
  CharacterBody* player = make_player(root, world);

  // The player (mask 5) walks into the car (layer 4) but ignores the ground (layer 2).
  for (int i = 0; i < 60; ++i) {
    player->velocity = {0, 0, 6};
    player->move_and_slide(STEP);
  }
  ASSERT_FALSE(player->slide_collisions().empty());
  EXPECT_EQ(player->slide_collisions().front().collider, car);
  EXPECT_NEAR(player->global_position().z, 5 - 2.26f - 0.31f, 5e-3f);

  // Nothing sees the player: the car (mask 17) drives through it and rays miss it.
  const float pz = player->global_position().z;
  // The ray crosses the capsule at z = 2.43, short of the car's face at 5 - 2.26 = 2.74, so the
  // player is what it would meet.
  EXPECT_FALSE(world.intersect_ray({{-3, 1, pz}, {3, 1, pz}, ALL_LAYERS & ~2u, false, {}}));
  EXPECT_FALSE(car->move_and_collide({0, 0, -4}));
  EXPECT_NEAR(car->global_position().z, 1.0f, 1e-4f);

  // Queries see the car where its node is now, also after it is placed by hand.
  car->transform.origin = {20, 0, 0};
  const RayHit roof = world.intersect_ray({{20, 10, 0}, {20, -10, 0}, 4, false, {}});
  ASSERT_TRUE(roof);
  EXPECT_EQ(roof.collider, car);
  EXPECT_NEAR(roof.point.y, 1.56f, 1e-3f);
  EXPECT_FALSE(world.intersect_ray({{0, 10, 1}, {0, -10, 1}, 4, false, {}}));
}

TEST(CharacterBody, MoveAndCollideStopsAtTheFirstCollision) {
  PhysicsWorld world;
  Node root;
  auto* parked = root.add<StaticBody>(world, "yard", 1u);
  parked->add_box({2, 1.5f, 4.5f}, Transform3D::translated({5, 0.75f, 0}), std::string("parked car"));
  CharacterBody* car = make_vehicle(root, world);

  Collision c;
  ASSERT_TRUE(car->move_and_collide({10, 0, 0}, &c));
  EXPECT_EQ(c.collider, parked);
  EXPECT_EQ(std::get<std::string>(c.meta), "parked car");
  EXPECT_NEAR(glm::distance(c.normal, vec3(-1, 0, 0)), 0.0f, 1e-3f);
  EXPECT_NEAR(c.point.x, 4.0f, 2e-3f);
  const float stopped = car->global_position().x;
  EXPECT_NEAR(stopped, 4.0f - 0.985f, 2e-3f);
  EXPECT_LT(stopped, 4.0f - 0.985f);
  EXPECT_NEAR(c.travel.x + c.remainder.x, 10.0f, 1e-4f);

  // Away from it the whole push is made.
  EXPECT_FALSE(car->move_and_collide({-3, 0, 1}));
  EXPECT_NEAR(glm::distance(car->global_position(), vec3(stopped - 3, 0, 1)), 0.0f, 1e-4f);

  // The motorcycle's narrower box gets closer.
  car->transform.origin = {0, 0, 0};
  car->set_box({0.86f, 1.4f, 2.2f}, {0, 0.7f, 0});
  ASSERT_TRUE(car->move_and_collide({10, 0, 0}));
  EXPECT_NEAR(car->global_position().x, 4.0f - 0.43f, 2e-3f);
}

TEST(CharacterBody, TurnsItsBoxWithTheNode) {
  PhysicsWorld world;
  Node root;
  auto* wall = root.add<StaticBody>(world, "wall", 1u);
  wall->add_box({1, 3, 20}, Transform3D::translated({5.5f, 1.5f, 0}));  // face at x = 5
  CharacterBody* car = make_vehicle(root, world);
  // The three vectors are the columns, so local z maps to world x and the 4.52 m length lies along
  // the motion; the car stops at half of it, 2.26 m, from the face.
  car->transform.basis = mat3(vec3(0, 0, -1), vec3(0, 1, 0), vec3(1, 0, 0));  // heading along +x
  ASSERT_TRUE(car->move_and_collide({10, 0, 0}));
  EXPECT_NEAR(car->global_position().x, 5.0f - 2.26f, 2e-3f);
  EXPECT_EQ(car->transform.basis, mat3(vec3(0, 0, -1), vec3(0, 1, 0), vec3(1, 0, 0)));
}

TEST(CharacterBody, PushesOutOfShapesPlacedOntoIt) {
  PhysicsWorld world;
  Node root;
  CharacterBody* player = make_player(root, world);
  auto* crate = root.add<StaticBody>(world, "crate", 1u);
  crate->add_box({1, 2, 1}, Transform3D::translated({0.6f, 1, 0}));  // 0.21 m into the capsule
  ASSERT_TRUE(overlaps_anything(world, *player, 1u));
  // With no velocity, the overlap itself has to move the body. The crate's face is at 0.6 - 0.5 =
  // 0.1, so the nearest free centre is at x = -0.21.
  player->velocity = vec3(0.0f);
  player->move_and_slide(STEP);
  EXPECT_FALSE(overlaps_anything(world, *player, 1u));
  EXPECT_NEAR(player->global_position().x, 0.1f - 0.31f, 2e-3f);
}

TEST(CharacterBody, BadInputNeverMovesItAnywhere) {
  PhysicsWorld world;
  Node root;
  CharacterBody* player = make_player(root, world);
  player->transform.origin = {1, 0, 1};
  player->velocity = {NaN, 0, 1};
  EXPECT_FALSE(player->move_and_slide(STEP));
  // The velocity is finite from here on, so the refusals below come from the time step, the
  // displacement or the shape size.
  player->velocity = {1, 0, 0};
  EXPECT_FALSE(player->move_and_slide(std::nan("")));
  EXPECT_FALSE(player->move_and_slide(-1.0));
  EXPECT_FALSE(player->move_and_collide({NaN, 0, 0}));
  player->set_capsule(NaN, 1, {});
  EXPECT_EQ(player->shape(), CollisionShape::capsule(0.31f, 1.86f));
  EXPECT_EQ(player->global_position(), vec3(1, 0, 1));
}

// The world goes first here, while the node still holds its body. Moving then reports no hit, and
// set_box and the node's own destruction at the end must cope without the world.
TEST(CharacterBody, OutlivingItsWorldIsHarmless) {
  auto world = std::make_unique<PhysicsWorld>();
  Node root;
  CharacterBody* player = make_player(root, *world);
  world.reset();
  player->velocity = {1, 0, 0};
  EXPECT_FALSE(player->move_and_slide(STEP));
  player->set_box({1, 1, 1});
}

}  // namespace
}  // namespace engine
