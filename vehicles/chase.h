// The chase camera's orbit and framing. It keeps the player's orbit offsets (yaw, pitch, distance)
// set by touch drags, pinches and the mouse wheel, returns them to the default once the player is
// moving, blends the caller's default framing into the orbit, pulls the eye in before solid
// obstacles, smooths speed, grade and steering for the vehicle view, and gives the boarding camera
// its obstacle pull-in and near plane. It never moves the camera itself: callers take its results.
#pragma once

#include <cstdint>
#include <map>

#include "engine/core/math.h"
#include "engine/physics/physics_world.h"

namespace city {

class chase {
 public:
  static constexpr float DISTANCE = 7.2f;  // the default orbit distance, m
  static constexpr float NEAREST = 3.9f;
  static constexpr float FARTHEST = 11.0f;
  static constexpr float PITCH_LOW = -0.31f;
  static constexpr float PITCH_HIGH = 0.84f;
  static constexpr float HOLD = 1.65f;         // s the orbit holds after a touch or wheel step
  static constexpr float MOVING = 0.48f;       // m/s above which the orbit returns
  static constexpr float PINCH_FLOOR = 16.0f;  // px; closer fingers count as this far apart
  static constexpr int MAX_FINGERS = 2;
  static constexpr uint32_t SOLID = 1;  // collision mask of the obstacles that pull the eye in

  // The chase frame: the eye and the point it looks at, in world space.
  struct Frame {
    engine::vec3 eye{0.0f};
    engine::vec3 aim{0.0f};
  };

  std::map<int, engine::vec2> fingers;  // pointer id -> last screen point, at most two
  float yaw = 0.0f;                     // added to the subject's heading, -pi..pi
  float pitch = 0.0f;                   // elevation offset, PITCH_LOW..PITCH_HIGH
  float distance = DISTANCE;            // NEAREST..FARTHEST
  float wait = 0.0f;                    // s before the orbit starts to return
  float blend = 0.0f;                   // how far the orbit framing has replaced the default
  float reach_fraction = 1.0f;          // share of the eye distance that obstacles allow
  float lens_speed = 0.0f;              // smoothed |speed|, m/s
  float pitch_grade = 0.0f;             // smoothed road grade that tilts the aim
  float corner = 0.0f;                  // smoothed steering that shifts the aim sideways
  engine::RayQuery ray;                 // reused for every obstacle test

  chase();

  // Takes a touch for orbiting; a third finger is ignored.
  void start(int id, engine::vec2 point);
  // Moves a held finger; width is the screen width in pixels.
  void drag(int id, engine::vec2 point, float width);
  // Changes the orbit distance by amount metres (the wheel steps by 0.66).
  void zoom(float amount);
  void reset();
  // reset() plus the driving smoothing.
  void reset_drive();

  void follow_drive(float dt, float speed, float grade, float steering);

  // Turns the caller's default framing (eye, goal) of a subject at center with heading into the
  // chase frame: the orbit blended in and the eye pulled in before obstacles in `space`.
  Frame place(float dt, float speed, engine::vec3 center, float heading, engine::vec3 eye, engine::vec3 goal,
              engine::PhysicsWorld& space, bool on_foot = false, bool keep_heading = false);

  // The pull-in fraction for an obstacle limit: in at once, back out smoothly.
  float clearance(float dt, float limit);

  // The boarding eye after the obstacle pull-in.
  engine::vec3 at_door(float dt, engine::vec3 pivot, engine::vec3 eye, engine::PhysicsWorld& space);

  // The near clip distance while boarding: arc is sin(pi × progress), reach the eye's distance to
  // the subject.
  float door_near(float arc, float reach) const;

 private:
  // (distance from `from` to the first solid hit - margin) / length of the segment; 1 when clear.
  float obstacle_limit(engine::vec3 from, engine::vec3 to, float margin, engine::PhysicsWorld& space);
};

}  // namespace city
