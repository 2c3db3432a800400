#include "vehicles/chase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/physics/static_body.h"

namespace city {
namespace {

using engine::vec2;
using engine::vec3;

constexpr float STEP = 1.0f / 60.0f;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float WIDTH = 1280.0f;

// The car at the origin heading +z, with the default chase framing behind and above it.
const vec3 CENTER(0.0f, 0.0f, 0.0f);
const vec3 EYE(0.0f, 3.3f, -7.2f);
const vec3 GOAL(0.0f, 1.22f, 2.7f);

// Orbits the camera with one finger by a fraction of the screen.
void swipe(chase& cam, vec2 fraction) {
  cam.start(1, {600.0f, 400.0f});
  cam.drag(1, vec2(600.0f, 400.0f) + fraction * WIDTH, WIDTH);
  cam.fingers.erase(1);
}

TEST(ChaseOrbit, FingersDragAndPinch) {
  chase cam;
  cam.start(1, {100.0f, 100.0f});
  cam.start(2, {300.0f, 100.0f});
  cam.start(3, {500.0f, 500.0f});  // a third finger is not taken for orbiting
  EXPECT_EQ(cam.fingers.size(), 2u);
  cam.drag(3, {900.0f, 500.0f}, WIDTH);
  EXPECT_EQ(cam.distance, chase::DISTANCE);
  EXPECT_EQ(cam.wait, 0.0f);

  // Pinching from 10 px to 20 px apart scales by 16 / 20: gaps under 16 px count as 16.
  chase pinch;
  pinch.start(1, {100.0f, 100.0f});
  pinch.start(2, {110.0f, 100.0f});
  pinch.drag(2, {120.0f, 100.0f}, WIDTH);
  EXPECT_NEAR(pinch.distance, chase::DISTANCE * 16.0f / 20.0f, 1e-5f);
  EXPECT_EQ(pinch.wait, chase::HOLD);
  EXPECT_EQ(pinch.yaw, 0.0f);  // two fingers only zoom
  // Spreading far never brings the eye closer than the nearest distance, pinching never past the farthest.
  pinch.drag(2, {1200.0f, 100.0f}, WIDTH);
  EXPECT_EQ(pinch.distance, chase::NEAREST);
  pinch.drag(2, {101.0f, 100.0f}, WIDTH);
  EXPECT_EQ(pinch.distance, chase::FARTHEST);

  // One finger: a quarter of the width turns the view a quarter turn; yaw stays in -pi..pi and the
  // pitch within its limits.
  chase one;
  swipe(one, {0.25f, 0.0f});
  EXPECT_NEAR(one.yaw, -0.5f * engine::PI, 1e-4f);
  swipe(one, {-0.9f, 0.0f});
  EXPECT_NEAR(one.yaw, -0.7f * engine::PI, 1e-4f);  // -0.5 pi + 1.8 pi, wrapped
  EXPECT_GE(one.yaw, -engine::PI);
  EXPECT_LT(one.yaw, engine::PI);
  swipe(one, {0.0f, 5.0f});
  EXPECT_EQ(one.pitch, chase::PITCH_HIGH);
  swipe(one, {0.0f, -5.0f});
  EXPECT_EQ(one.pitch, chase::PITCH_LOW);
  one.drag(7, {0.0f, 0.0f}, WIDTH);  // a finger that is not held is ignored
  one.start(1, {1.0f, 1.0f});
  one.drag(1, {NaN, 1.0f}, 0.0f);
  EXPECT_TRUE(std::isfinite(one.yaw) && std::isfinite(one.pitch));
  EXPECT_EQ(one.fingers.at(1), vec2(1.0f, 1.0f));
}

TEST(ChaseOrbit, WheelStepsZoomWithinLimits) {
  chase cam;
  for (int i = 0; i < 3; ++i) cam.zoom(-0.66f);
  EXPECT_NEAR(cam.distance, 5.22f, 1e-5f);
  for (int i = 0; i < 10; ++i) cam.zoom(-0.66f);
  EXPECT_EQ(cam.distance, chase::NEAREST);
  for (int i = 0; i < 20; ++i) cam.zoom(0.66f);
  EXPECT_EQ(cam.distance, chase::FARTHEST);
  cam.zoom(NaN);
  EXPECT_EQ(cam.distance, chase::FARTHEST);
  EXPECT_EQ(cam.wait, chase::HOLD);
}

TEST(ChaseOrbit, ReturnsToTheDefaultOnlyOnceMovingAndAfterTheHold) {
  engine::PhysicsWorld world;
  struct Case {
    float speed;
    bool finger;
    bool keep_heading;
    bool returns;
  } cases[] = {
      {0.0f, false, false, false},  // standing still: the orbit stays however long
      {0.4f, false, false, false},  // barely creeping
      {8.0f, false, false, true},   // driving
      {-3.0f, false, false, true},  // reversing
      {8.0f, true, false, false},   // a finger still on the screen
      {8.0f, false, true, false},   // the joystick's look mode
  };
  for (const Case& c : cases) {
    chase cam;
    swipe(cam, {0.1f, 0.1f});
    cam.zoom(2.0f);
    if (c.finger) cam.start(4, {10.0f, 10.0f});
    const float yaw = cam.yaw;
    // Through the hold nothing moves back.
    for (float t = 0.0f; t < chase::HOLD - 0.05f; t += STEP) {
      cam.place(STEP, c.speed, CENTER, 0.0f, EYE, GOAL, world, false, c.keep_heading);
    }
    EXPECT_EQ(cam.yaw, yaw);
    for (int i = 0; i < 60 * 10; ++i)
      cam.place(STEP, c.speed, CENTER, 0.0f, EYE, GOAL, world, false, c.keep_heading);
    if (c.returns) {
      EXPECT_NEAR(cam.yaw, 0.0f, 1e-4f) << c.speed;
      EXPECT_NEAR(cam.pitch, 0.0f, 1e-4f);
      EXPECT_NEAR(cam.distance, chase::DISTANCE, 1e-4f);
      EXPECT_LT(cam.blend, 0.001f);
    } else {
      EXPECT_EQ(cam.yaw, yaw) << c.speed;
      EXPECT_NEAR(cam.distance, 9.2f, 1e-5f);
      EXPECT_GT(cam.blend, 0.999f);
    }
  }
}

TEST(ChaseFrame, BlendsFromTheDefaultFramingIntoTheOrbit) {
  engine::PhysicsWorld world;
  chase cam;
  // No orbit: the caller's frame comes back as it was.
  chase::Frame frame = cam.place(STEP, 10.0f, CENTER, 0.0f, EYE, GOAL, world);
  EXPECT_EQ(frame.eye, EYE);
  EXPECT_EQ(frame.aim, GOAL);
  frame = cam.place(STEP, 1.0f, CENTER, 0.3f, EYE, GOAL, world, true);
  EXPECT_EQ(frame.eye, EYE);
  EXPECT_EQ(frame.aim, GOAL);

  // Half a turn around: once blended, the eye stands in front of the car at the orbit distance and
  // looks at the pivot above the car.
  cam.yaw = engine::PI - 0.001f;
  for (int i = 0; i < 120; ++i) frame = cam.place(STEP, 0.0f, CENTER, 0.0f, EYE, GOAL, world);
  const vec3 pivot(0.0f, 0.89f, 0.0f);
  EXPECT_GT(frame.eye.z, 5.0f);
  EXPECT_NEAR(glm::length(frame.eye - pivot), chase::DISTANCE, 0.01f);
  EXPECT_NEAR(glm::length(frame.aim - pivot), 0.0f, 0.01f);
  // On foot the orbit is closer and higher.
  chase walker;
  walker.yaw = 0.5f;
  for (int i = 0; i < 120; ++i) frame = walker.place(STEP, 0.0f, CENTER, 0.0f, EYE, GOAL, world, true);
  EXPECT_NEAR(glm::length(frame.eye - vec3(0.0f, 1.18f, 0.0f)), 0.56f * chase::DISTANCE, 0.01f);

  // A frame that is not finite leaves the orbit state as it was.
  const float blend = cam.blend;
  cam.place(STEP, 5.0f, vec3(NaN), 0.0f, EYE, GOAL, world);
  EXPECT_EQ(cam.blend, blend);
  frame = cam.place(NaN, NaN, CENTER, NaN, EYE, GOAL, world);
  EXPECT_TRUE(engine::finite(frame.eye) && engine::finite(frame.aim));
}

TEST(ChaseFrame, EyePullsInBeforeAPillarAtOnceAndGlidesBackOut) {
  engine::PhysicsWorld world;
  engine::Node root;
  // A pillar 1 m square whose near face stands 3.5 m behind the car, across the line to the eye.
  auto* pillar = root.add<engine::StaticBody>(world, "pillar", 1u);
  pillar->add_box({1.0f, 8.0f, 1.0f}, engine::Transform3D::translated({0.0f, 2.0f, -4.0f}));
  const vec3 pivot(0.0f, 0.89f, 0.0f);
  const vec3 line = glm::normalize(EYE - pivot);
  const float to_face = 3.5f / -line.z;  // along the line from the pivot to the pillar's face

  chase cam;
  chase::Frame frame = cam.place(STEP, 10.0f, CENTER, 0.0f, EYE, GOAL, world);
  EXPECT_NEAR(glm::length(frame.eye - pivot), to_face - 0.19f, 0.01f);  // the collider's margin
  EXPECT_NEAR(glm::dot(glm::normalize(frame.eye - pivot), line), 1.0f, 1e-5f);
  EXPECT_LT(cam.reach_fraction, 0.5f);
  // The aim comes in toward the pivot too, never nearer than 16 % of the way.
  EXPECT_LT(glm::length(frame.aim - pivot), glm::length(GOAL - pivot));
  EXPECT_GE(glm::length(frame.aim - pivot), 0.16f * glm::length(GOAL - pivot) - 1e-4f);

  // A pillar that stands off the line does nothing, and one behind the eye neither.
  engine::PhysicsWorld side_world;
  engine::Node side_root;
  side_root.add<engine::StaticBody>(side_world, "beside", 1u)
      ->add_box({1.0f, 8.0f, 1.0f}, engine::Transform3D::translated({3.0f, 2.0f, -4.0f}));
  side_root.add<engine::StaticBody>(side_world, "behind", 1u)
      ->add_box({1.0f, 8.0f, 1.0f}, engine::Transform3D::translated({0.0f, 2.0f, -9.0f}));
  side_root.add<engine::StaticBody>(side_world, "wheel stop", 16u)
      ->add_box({4.0f, 8.0f, 1.0f}, engine::Transform3D::translated({0.0f, 2.0f, -3.0f}));
  chase clear;
  frame = clear.place(STEP, 10.0f, CENTER, 0.0f, EYE, GOAL, side_world);
  EXPECT_EQ(frame.eye, EYE);

  // Once the car has passed the pillar the eye glides back out: not at once, but within a second.
  root.remove_child(pillar);
  frame = cam.place(STEP, 10.0f, CENTER, 0.0f, EYE, GOAL, world);
  const float first = glm::length(frame.eye - pivot);
  EXPECT_GT(first, to_face - 0.19f);
  EXPECT_LT(first, 0.6f * glm::length(EYE - pivot));
  for (int i = 0; i < 90; ++i) frame = cam.place(STEP, 10.0f, CENTER, 0.0f, EYE, GOAL, world);
  EXPECT_EQ(cam.reach_fraction, 1.0f);
  EXPECT_EQ(frame.eye, EYE);
  EXPECT_EQ(frame.aim, GOAL);
}

TEST(ChaseBoarding, DoorCameraPullsInAndMovesTheNearPlane) {
  engine::PhysicsWorld world;
  engine::Node root;
  root.add<engine::StaticBody>(world, "wall", 1u)
      ->add_box({10.0f, 10.0f, 0.2f}, engine::Transform3D::translated({0.0f, 0.0f, 3.0f}));
  chase cam;
  const vec3 subject(0.0f, 0.94f, 0.0f);
  const vec3 eye = cam.at_door(STEP, subject, {0.0f, 0.94f, 5.0f}, world);
  EXPECT_NEAR(eye.z, 2.9f - 0.21f, 1e-3f);
  EXPECT_EQ(cam.at_door(STEP, subject, subject, world), subject);  // nothing to cast

  struct Case {
    float arc, reach, near;
  } cases[] = {
      {0.0f, 3.0f, 0.05f},
      {1.0f, 3.0f, 2.15f * 0.65f},
      {1.0f, 10.0f, 1.56f},
      {1.0f, 0.5f, 0.05f},
      {0.26f, 3.0f, 0.05f + 0.5f * (2.15f * 0.65f - 0.05f)},  // halfway along the move-out
      {NaN, NaN, 0.05f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(cam.door_near(c.arc, c.reach), c.near, 1e-4f) << c.arc << " " << c.reach;
  }
}

TEST(ChaseSmoothing, FollowsForwardDrivingOnlyAndResetsPerPlacement) {
  chase cam;
  for (int i = 0; i < 120; ++i) cam.follow_drive(STEP, -6.0f, 0.2f, 1.0f);
  EXPECT_NEAR(cam.lens_speed, 6.0f, 0.01f);
  EXPECT_EQ(cam.pitch_grade, 0.0f);  // reversing never tilts or shifts the aim
  EXPECT_EQ(cam.corner, 0.0f);
  for (int i = 0; i < 240; ++i) cam.follow_drive(STEP, 20.0f, 0.9f, -0.5f);
  EXPECT_NEAR(cam.pitch_grade, 0.27f, 1e-3f);  // the grade counts up to 0.27
  EXPECT_NEAR(cam.corner, -0.5f, 1e-3f);
  cam.follow_drive(STEP, NaN, NaN, NaN);
  EXPECT_TRUE(std::isfinite(cam.lens_speed) && std::isfinite(cam.pitch_grade) && std::isfinite(cam.corner));

  cam.zoom(1.0f);
  cam.start(1, {0.0f, 0.0f});
  cam.reset_drive();
  EXPECT_EQ(cam.lens_speed, 0.0f);
  EXPECT_EQ(cam.pitch_grade, 0.0f);
  EXPECT_EQ(cam.corner, 0.0f);
  EXPECT_TRUE(cam.fingers.empty());
  EXPECT_EQ(cam.distance, chase::DISTANCE);
  EXPECT_EQ(cam.wait, 0.0f);
  EXPECT_EQ(cam.reach_fraction, 1.0f);
}

}  // namespace
}  // namespace city
