// The player's body (the main object's `person`): a kinematic capsule that carries the player's
// figure `avatar`. On foot it walks, runs, jumps (the figure only: the body never leaves the ground),
// steps onto kerbs, refuses steps into water, up cliffs and off the world, and sits down on benches.
// In the vehicle it sits at the driver's seat of the car or on the motorcycle and only poses the
// figure. Between the two it plays a door move on one timeline t from 0 (standing at `street`) to 1
// (seated): boarding plays it forward, leaving backward.
//
// Frames: y up; a yaw θ faces (sin θ, 0, cos θ); a body's or the vehicle's +x side is its left, and
// the driver door is on the car's +x side. Vehicle-local points below are in the vehicle body's frame
// (yaw only), except `SEAT`, which is in the car model's frame (it leans with the suspension).
//
// The physics step calls `step` once per fixed step; while the player is in the vehicle and no door
// move runs, the vehicle integration then calls `seated` (car) or `ride` (motorcycle). Others read
// the state flags (`walking`, `transition`, `resting`, `bend`, `air`, `step_speed`) and borrow
// `sensor` for their own free-spot tests: set its transform right before the query, every time.
//
// A board tap that cannot start a move (a move running, outside the door zone, the door opening
// less than 0.615 rad, no exit spot, the approach blocked) changes nothing at all: the caller tells
// the player why.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <vector>

#include "characters/walker.h"
#include "engine/physics/character_body.h"

namespace city {

class town;

class driver : public engine::CharacterBody {
 public:
  using vec3 = engine::vec3;

  // ---- constants (vehicle-local points in metres) ----
  static constexpr vec3 OUTSIDE{1.47f, 0.0f, -0.685f};  // standing at the driver door handle
  static constexpr vec3 SILL{1.28f, 0.0f, -0.263f};     // on the door sill while climbing in
  static constexpr vec3 SEAT{0.36f, -0.084f, -0.044f};  // driver seat, car model frame
  static constexpr vec3 BIKE_SEAT{0.0f, 0.347f, -0.186f};
  static constexpr vec3 LEDGE{0.64f, 0.0f, -0.15f};        // beside the motorcycle, mid leg-over
  static constexpr vec3 CAR_EXIT{1.97f, 0.0f, -0.61f};     // first exit spot tried for the car
  static constexpr vec3 BIKE_EXIT{1.97f, 0.0f, 0.12f};     // the motorcycle's only exit spot
  static constexpr vec3 HINGE{0.94f, 0.39f, 0.76f};        // the door hinge, vehicle frame
  static constexpr vec3 LEAF{0.195f, 1.08f, 1.19f};        // box swept by the door leaf
  static constexpr vec3 LEAF_CENTRE{0.0f, 0.39f, -0.59f};  // in the hinge frame turned by the opening
  static constexpr vec3 HANDLE{0.012f, 0.566f, -0.995f};   // outer door handle, door frame
  static constexpr vec3 PULL{-0.097f, 0.42f, -0.57f};      // inner pull, door frame
  static constexpr vec3 SQUEEZE{-0.079f, 0.0f, -0.272f};   // past a part-open door, vehicle-oriented
  static constexpr std::array<float, 7> DOOR_ANGLES{0.21f, 0.42f, 0.615f, 0.79f, 0.96f, 1.09f, 1.17f};
  static constexpr float FULL_SWING = 1.17f;
  static constexpr float LEAST_SWING = 0.61f;  // a door that opens less refuses the move
  static constexpr float PROBE_WIDTH = 0.118f;
  static constexpr float PROBE_REACH = 0.35f;
  static constexpr float RADIUS = 0.31f, HEIGHT = 1.86f, CENTRE = 0.94f;  // the capsule
  static constexpr float APPROACH_CENTRE = 0.99f;  // the approach test's capsule height
  static constexpr uint32_t MASK = 5;              // solid scenery and the player's car
  static constexpr uint32_t SOLID = 1;
  static constexpr float WALK = 2.0f, RUN = 4.4f;              // m/s
  static constexpr float TURN_RATE = 2.56f;                    // rad/s at full turn
  static constexpr float STICK_TURN = 10.0f;                   // rad/s toward the stick
  static constexpr float SPEED_UP = 11.0f, SLOW_DOWN = 16.0f;  // m/s²
  static constexpr float JUMP = 4.65f, GRAVITY = 10.8f;
  static constexpr float SEA_LEVEL = 0.25f;    // ground below this is water or nothing
  static constexpr float MAX_STEP = 1.65f;     // a height change above this in one step is refused
  static constexpr float EXIT_DROP = 1.1f;     // an exit spot this far above or below the car is refused
  static constexpr float KERB = 0.24f;         // the highest step-up the figure climbs
  static constexpr float PATCH_RANGE = 0.31f;  // a probe this far off the body's height reads level
  static constexpr float MAX_GRADE = 0.58f;
  static constexpr float BENCH_REACH = 1.89f;  // squared distance to a seat, about 1.37 m
  static constexpr float BENCH_RISE = 0.62f;
  static constexpr float BENCH_BEHIND = 0.12f;
  static constexpr float BENCH_LIFT = 0.045f;
  static constexpr float SIT_RATE = 1.72f;     // bend per second: 0.58 s down or up
  // Getting up from a seat ends this far in front of the seat point, facing the seat's way: clear of
  // the seat and its legs, and with the camera still behind the body as it was while seated.
  static constexpr float BENCH_STAND = 0.55f;
  // What a street bench takes up about its seat point, along the seat's length (half of it) and in
  // front of and behind the point (the back included). The seat and its legs are seen, never
  // touched, so that a person fits standing at the seat point; walking keeps the body's capsule out
  // of this box, so he stops in front of the seat or at its end instead of walking through the seat
  // into the back.
  static constexpr float BENCH_HALF_LENGTH = 0.8f, BENCH_FRONT = 0.08f, BENCH_BACK = 0.5f;
  static constexpr float HANDLE_PACE = 2.93f;  // m/s of the walk to the handle
  static constexpr float LEAST_APPROACH = 0.3f;
  static constexpr float CLIMB = 0.93f;        // s of the car move after the walk
  static constexpr float BIKE_MOVE = 1.15f;    // s of a motorcycle move
  static constexpr float SLOW = 0.38f;         // vehicle speed below which the doors open
  static constexpr float WHEEL_TURN = 0.034f;  // rad of wheel that re-poses the seated figure at once
  static constexpr float FOOTPRINT_X = 0.32f, FOOTPRINT_Z = 0.33f;  // against pedestrians
  static constexpr float LOW_X = -9900.0f, HIGH_X = 13900.0f, LOW_Z = -19900.0f, HIGH_Z = 11900.0f;
  static constexpr float NONE = std::numeric_limits<float>::quiet_NaN();

  explicit driver(engine::PhysicsWorld& world);

  // ---- state ----
  walker* avatar = nullptr;
  std::vector<walker*>* pedestrians = nullptr;  // the main object's list
  bool walking = false;
  bool running = false;     // the run toggle (the view button on foot)
  bool sprint = false;      // the Shift key held this step (the physics step sets it)
  float transition = 0.0f;  // what is left of a door move, 1 -> 0 either way; > 0 while one runs
  float approach = LEAST_APPROACH;
  float swing_limit = FULL_SWING;
  float timer = 0.0f;
  engine::Node* steering_wheel = nullptr;
  engine::Node* car = nullptr;  // the vehicle body
  bool motorbike = false;
  vec3 street{0.0f};
  float initial_angle = 0.0f;
  float step_speed = 0.0f;
  float incline = 0.0f;
  float steering_lean = 0.0f;
  float stride_speed = 0.0f;
  engine::vec2 road_focus{0.0f};
  float pose_time = 0.0f;
  float previous_wheel = engine::INF;
  vec3 step_probe{engine::INF};
  float probe_yaw = engine::INF;
  walker::Patch foot_patch{engine::INF, engine::INF, engine::INF, engine::INF};
  float kerb = 0.0f;
  float jump_speed = 0.0f;
  float air = 0.0f;
  engine::Node* door = nullptr;
  std::function<float(const vec3&)> ground;
  engine::ShapeQuery sensor;
  std::vector<float> benches;  // seat records of 4 floats: x, y, z, the yaw the sitter faces
  int nearest = -1;
  bool resting = false;
  float bend = 0.0f;
  vec3 at_bench{0.0f};
  float bench_yaw = 0.0f;  // kept with the chosen seat: its record may be freed while the body sits
  // Where the body stood and faced when it went down onto the seat; getting up before it was
  // seated goes back there. Once seated it gets up at `stand_spot`, facing the seat's way.
  vec3 return_spot{0.0f};
  float return_angle = 0.0f;
  vec3 stand_spot{0.0f};
  bool sat = false;  // the body reached the seat since it last went down

  // ---- operations ----
  void setup(const town& district, engine::Node* vehicle, std::function<float(const vec3&)> query,
             engine::Node* hinge, engine::Node* wheel);
  // The settled in-vehicle state: on no bench, no move, figure hidden, door shut.
  void store();
  void step(double dt, float forward, float turn, bool jump, bool toggle, bool slow,
            float stick_angle = NONE);
  // At the wheel: the body at `SEAT` of `chassis` (the car body node), the figure posed at most
  // `fps` times a second unless the wheel turned; hidden in the cockpit view (`inside`).
  void seated(float dt, engine::Node* chassis, engine::Node* wheel, bool inside, float lateral = 0.0f,
              float acceleration = 0.0f, float fps = 60.0f);
  // On the motorcycle: the body at `BIKE_SEAT`, the hands on `bar`, leaning with `bank`.
  void ride(float dt, engine::Node* chassis, engine::Node* bar, float bank);
  // In the vehicle, or on foot in the zone at its driver door with the figure on the ground.
  bool reachable() const;
  // A door move (boarding or leaving) is running.
  bool in_door_move() const { return transition > 0.0f; }
  // Whether a person fits standing at a ground point (through `sensor`).
  bool fits(const vec3& ground_point);

  // ---- inner steps (public for the tests) ----
  void find_bench();
  void rest(float dt, bool toggle);
  // Starts a door move; false (and nothing changed) when refused.
  bool board();
  // How far the driver door can open: the last free test angle, 0 or 1.17.
  float door_space();
  // The vehicle-local spot as a street point on the ground, when a person may stand there.
  bool exit_at(const vec3& place, vec3& spot);
  // The walk between `spot` and the handle point is free (the car itself is not counted).
  bool clear_approach(const vec3& spot);
  void sample_walkway();

  float yaw() const;
  void set_yaw(float yaw);

 private:
  void door_move(float dt);
  void car_move(float dt);
  void bike_move(float dt);
  void walk(float dt, float forward, float turn, bool jump, float stick_angle);
  // Takes out of `velocity` what would carry the body into a bench from outside it (a slide along
  // the side it meets).
  void keep_off_benches(float dt);
  void set_door(float yaw);
  // The transform of a node relative to the figure, for the reach operations.
  engine::Transform3D in_figure(const engine::Node& node) const;
  engine::Transform3D vehicle_frame() const;
  engine::Transform3D model_frame() const;  // the car model's, which leans

  engine::PhysicsWorld& world_;
};

}  // namespace city
