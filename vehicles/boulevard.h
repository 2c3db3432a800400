// The main-road traffic ring with its lights and the bus stops (`transit`).
//
// The ring (`route`) is one closed curve sampled every 0.48 m: offsets 0 to `inbound` are the
// district's traffic path itself, the rest the far U-turn, the return lane 4 m to the path's right
// and the near U-turn back to the path's start. Vehicles always travel toward lower offsets, so an
// offset decreasing past 0 wraps to the ring's length. Every per-vehicle list is indexed by the
// order in which the vehicles were added, the same order as the `cars` handed to `update`.
//
// Lights have no state of their own: junction k shows the phase (clock + 9 k) mod 26 s of one cycle
// (main road green to 13 s, amber to 15 s, then red), and every step writes the whole table to the
// lenses' material as one array.
#pragma once

#include "core/town.h"
#include "engine/core/math.h"
#include "engine/data/curve.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "vehicles/transit.h"

#include <functional>
#include <span>
#include <vector>

namespace engine {
class CharacterBody;
}

namespace city {

class walker;

class boulevard : public engine::Node {
 public:
  static constexpr int COUNT = 9;
  static constexpr float SPACING = 0.48f;     // m between the ring's samples
  static constexpr float PERIOD = 26.0f;      // s, one light cycle
  static constexpr float GREEN_END = 13.0f;   // s, main road green until here
  static constexpr float AMBER_END = 15.0f;   // s, amber until here, then red
  static constexpr float CROSS_GREEN = 16.0f; // s, the cross street's green from here
  static constexpr float CROSS_AMBER = 23.0f; // s, its amber from here
  static constexpr float CROSS_RED = 25.0f;   // s, and red again from here
  static constexpr float JUNCTION_LEAD = 9.0f;  // s each junction runs ahead of the one before
  static constexpr float CHANGE = 28.0f;      // m of travel over which a swerve moves out (and back)
  static constexpr float WIDTH = 3.8f;        // m a swerve moves to the right of travel
  static constexpr float STOP_LINE = 16.5f;   // m before a junction's spot, along travel
  static constexpr float LANE_SPLIT = 4.0f;   // m between the two lanes
  static constexpr float TURN_RADIUS = 2.0f;  // m, each U-turn is a half circle
  static constexpr int TURN_POINTS = 16;
  static constexpr float FIRST_OFFSET = 155.0f;  // m, where vehicle 0 starts on the path
  static constexpr float FOLLOW_ROOM = 6.6f;     // m kept between two ring vehicles' centres
  static constexpr float LOOK_AHEAD = 60.0f;     // m, ring vehicles farther ahead are ignored
  static constexpr float CLEAR_BEYOND = 29.0f;   // m the queue past a stop line must leave
  static constexpr float BAY_IGNORED = 3.18f;    // m, a bus this far into its bay is passed by
  static constexpr float SLOW_SPEED = 1.4f;      // m/s, a vehicle slower than this counts as stopped
  static constexpr float SIGHT = 460.0f;         // m, vehicles farther from the camera are hidden
  static constexpr float BRAKE_ON = 3.1f, BRAKE_OFF = 0.56f;  // brake lamps' emission energy
  static constexpr float PULSE = 0.77f, PULSE_ON = 0.39f;     // s, turn lamps' beat and its lit part
  static constexpr float BUS_CRUISE = 10.8f, CRUISE = 10.3f, CRUISE_STEP = 1.13f;  // m/s
  static constexpr float BUS_DECEL = 3.4f, DECEL = 5.2f, LEAST_GRIP = 0.58f;      // m/s², share
  static constexpr float BUS_ACCEL = city::transit::ACCEL, ACCEL = 2.64f;          // m/s²
  static constexpr float BUS_SIGNAL_LEFT = 5.3f;  // s into a stop when the bus signals to leave
  // The parked player's car that the ring swerves around: ring offsets it may stand at, how close to
  // the ring line and how well aligned it must be, and how long it must stand.
  static constexpr float SWERVE_FROM = 1550.0f, SWERVE_TO = 1760.0f;
  static constexpr float ON_LINE = 0.8f, ALIGNED = 0.98f, STANDING = 2.0f, STILL_SPEED = 0.4f;
  static constexpr float SWERVE_START_NEAR = 38.0f, SWERVE_START_FAR = 46.0f;  // m short of the car
  static constexpr float SQUARE_SIGHT = 48.0f;  // m, chess squares drawn this far from the camera
  static constexpr int ARRAY_JUNCTIONS = 16;    // the lens shader's "state" array

  // What the ring reads of the main object, given once before `setup`.
  struct surroundings {
    bool survey_only = false;                              // live map tab: plain markers
    engine::CharacterBody* vehicle = nullptr;              // the player's vehicle
    const std::vector<walker*>* pedestrians = nullptr;     // the street pedestrians
    const std::vector<engine::Node*>* fleet = nullptr;     // the side-street vehicles
    std::function<float(const engine::vec3&)> height_at;  // ground height, 0.25 or less for none
    engine::PhysicsWorld* physics = nullptr;               // for the chess squares' bodies
  };

  // A main-road and a cross-street light value: 0 red, 1 amber, 2 green.
  struct lights {
    int main = 0;
    int cross = 0;
  };

  boulevard() : engine::Node("boulevard") {}

  surroundings world;

  engine::Curve3D route{SPACING};
  float inbound = 0.0f;
  std::vector<float> stops;     // per junction, the stop line on the first half
  std::vector<float> outbound;  // per junction, the stop line on the return lane
  engine::ShaderMaterialRef signal_material;
  engine::MultiMeshInstance* lenses = nullptr;
  std::vector<engine::Node*> squares;  // the chess squares' models and bodies, in pairs

  std::vector<float> offsets, speeds, cruises;
  std::vector<engine::StandardMaterial*> brakes;
  std::vector<float> extra;    // m a vehicle's half length exceeds a sedan's
  std::vector<float> passing;  // swerve progress: 0 none, 0..CHANGE out, -CHANGE..0 back
  std::vector<engine::Node*> cars;  // ring vehicle i at index i, as registered
  engine::vec3 parked{engine::INF};
  float still = 0.0f;
  float obstruction = 0.0f;  // ring offset of the player's car standing in the lane, 0 none

  city::transit transit;

  // The ring, stop lines, junctions on the road material, lenses and chess squares from the
  // district's records.
  void setup(const town& district, const engine::ShaderMaterialRef& road, const engine::Curve3D& path);
  // The same from the records themselves (`setup` hands the district's over).
  void lay_out(const engine::Curve3D& path, Records<JunctionPair> junctions, Records<SignalLamp> signals,
               std::span<const engine::vec3> gardens, const engine::ShaderMaterialRef& road);
  // Registers vehicle actor `car` as ring vehicle `i` of `count`; called in index order.
  void add_car(engine::Node* car, int i, int count);
  // One traffic step at driving clock `clock` (s) over `dt` s for the actors `vehicles` in index
  // order, respecting `subject`, with the camera at `camera` and road grip `grip` (0..1).
  void update(double clock, double dt, const std::vector<engine::Node*>& vehicles, engine::Node* subject,
              const engine::vec3& camera, float grip);

  // The light phase of junction `i`, in [0, PERIOD).
  static float phase(double clock, int i);
  // The two lights at phase `p`.
  static lights shown(float p);
  // The ring's control points from the traffic path's points (the last equals the first).
  static std::vector<engine::vec3> circuit(std::span<const engine::vec3> path);

  // The ring point at `offset` taken modulo its length.
  engine::vec3 at(float offset) const;
  // Where a vehicle at `offset` with swerve progress `progress` stands.
  engine::vec3 shifted(float offset, float progress) const;
  // Whether the lane `shift` m right of the ring line at `offset` is free of every visible body in
  // `others` from 23 m behind to 42 m ahead.
  bool lane_clear(float offset, float shift, const std::vector<const engine::Node*>& others) const;
  float length() const { return route.length(); }

 private:
  void observe(double dt);
  // The bus's turn lamp in its bay at `offset`: 1 right (pulling in and standing), -1 left (leaving).
  int bus_turn(float offset) const;
  void change_lane(size_t i, float from, float travel, const std::vector<const engine::Node*>& others);
  void plant_squares(std::span<const engine::vec3> gardens);
  float wrap(float offset) const;
};

}  // namespace city
