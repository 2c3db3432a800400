// Side-street traffic: pairs of cars that loop up and down the district's short baked routes near
// the focus. At most three routes are driven at once; each carries two cars taken from a reused pool
// (`fleet`, six cars at most) that drive a closed loop: out along the route on its right, a U-turn
// round its far end, back on the other side and a U-turn round its start. The first car of a route
// with a curb stop pulls in there, stands and merges out again; on a wide road the second car
// overtakes in the inner lane. The component also hangs the two turn lamps on every traffic vehicle
// (`signal_pair`), the main road's included.
//
// Frames: x east, z south, y up; a vehicle's forward axis is its local +z, its left its local +x;
// the right of a horizontal direction d is (-d.z, 0, d.x). Offsets on a loop run from 0 to its span.
#pragma once

#include "engine/core/math.h"
#include "engine/data/curve.h"
#include "engine/scene/mesh.h"
#include "engine/scene/node.h"
#include "engine/scene/standard_material.h"

#include <array>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace city {

class town;
class drive;
class walker;

class commute {
 public:
  using vec3 = engine::vec3;

  static constexpr int LIMIT = 6;         // cars in use at most: three routes
  static constexpr double REACH = 234.0;  // m: how near a route must come to the focus to be taken
  static constexpr int CACHE_SIZE = 12;   // route curves kept
  static constexpr float CELL = 240.0f;   // m: the grid of the route index
  static constexpr float SPACING = 1.5f;  // m between the baked points of a route curve
  static constexpr float MOVE = 24.0f;    // m the focus moves before the routes are looked at again
  static constexpr float DROP = 370.0f;   // m: a run whose route is farther from the focus is dropped
  static constexpr float SHORTEST = 20.0f;  // m: shorter routes get no cars
  static constexpr float SIGHT = 396.0f;    // m from the camera within which a car is shown
  static constexpr float WIDE_LANE = 3.52f, NARROW_LANE = 2.45f;  // m: lane offset and U-turn radius
  static constexpr float PARK_TIME = 4.5f;    // s car 0 stands at its curb stop at least
  static constexpr double MERGE_HOLD = 3.3;   // s an overtake lasts at least
  static constexpr float PULSE = 0.77f, PULSE_LIT = 0.39f;  // s of the turn-lamp blink
  static constexpr float BRAKE_ON = 3.1f, BRAKE_OFF = 0.56f;
  static constexpr vec3 MARKER_SIZE{0.191f, 0.096f, 0.083f};
  static constexpr float MARKER_RANGE = 145.0f;  // m the turn lamps are drawn to

  // One driven route and its two cars.
  struct Run {
    engine::Curve3D curve{SPACING};  // the route's line
    float width = NARROW_LANE;       // lane offset from the line and radius of the U-turns
    float length = 0.0f;             // of the curve
    float span = 0.0f;               // of the whole loop: 2 (length + pi width)
    std::array<engine::Node*, 2> cars{};
    std::array<float, 2> offsets{};              // on the loop, 0 to span
    std::array<float, 2> speeds{7.0f, 8.0f};     // m/s
    float bay = 0.0f;         // offset of car 0's curb stop along the route; 0 none
    float parked = 0.0f;      // s car 0 has stood at the curb stop
    bool departed = false;    // car 0 has left the curb stop on this loop
    bool turn = false;        // a turn route: one lane each way, no overtaking
    bool passing = false;     // car 1 is overtaking in the inner lane
    float shift = 0.0f;       // 0..1, car 1's progress into the inner lane
    double merge_after = 0.0;  // `elapsed` before which car 1 may not end an overtake
  };

  // What the cars see of the game, filled by the main object (tests fill it by hand).
  struct World {
    bool survey_only = false;                      // the live map tab: markers, no lamps, no probes
    const engine::Node* vehicle = nullptr;         // the player's vehicle
    const std::vector<walker*>* pedestrians = nullptr;
    vec3 camera{0.0f};
    std::function<float(const vec3&)> height_at;   // ground height under a point
    // Makes side-street car `number` (5 and up) under the scene; null when none can be made.
    std::function<engine::Node*(int number)> make_car;
    // Lends a pedestrian to the new run of route `key`; `near` is the curve offset nearest the focus.
    std::function<void(int key, const Run& run, float near)> lend;
  };

  std::vector<vec3> lines;                         // the district's `drives` list
  std::map<std::pair<int, int>, std::vector<int>> bins;  // 240 m cell -> route keys through it
  std::list<std::pair<int, engine::Curve3D>> curves;    // route curves, oldest use first
  std::vector<engine::Node*> fleet;                // every side-street car, in order of making
  std::map<int, Run> rides;                        // the routes being driven, by route key
  std::vector<int> taken;                          // keys of `rides` in order of taking
  vec3 anchor{std::numeric_limits<float>::infinity()};  // focus of the last refresh
  double elapsed = 0.0;                            // s, advanced by every tick
  engine::MeshRef marker;                          // the turn-lamp box
  engine::StandardMaterialRef indicator;           // the turn-lamp material
  World world;

  // Empties the cache, takes the district's routes and indexes them; makes the lamp box and material.
  void setup(const town& district);
  // The same from a bare `drives` list.
  void setup(std::vector<vec3> drives);
  // Refreshes the routes around the focus (`preview` if given, else the subject's position) and
  // steps every run's two cars by `dt` s. `subject` is the body the cars respect; `grip` 0..1.
  void tick(drive& city, engine::Node* subject, double dt, float grip, const vec3* preview = nullptr);
  // The same against `world` as it stands.
  void step(engine::Node* subject, double dt, float grip, const vec3* preview = nullptr);
  // Gives any vehicle actor its two turn lamps, right then left, as "blinkers".
  void signal_pair(engine::Node& car);
  // The curve of route `start`, from the cache or newly built (and then cached).
  engine::Curve3D route(int start);
  // The lane point of car `id` of `run` at loop offset `offset`.
  static vec3 lane(const Run& run, float offset, int id = 0);
  // The curb offset of car `id` at loop offset `s`: to the right, toward its curb stop.
  static float shoulder(const Run& run, float s, int id);
  // The index into `lines` of route `start`'s point nearest `focus`; -1 for no such route.
  int near_point(int start, const vec3& focus) const;
  // Drops far runs and takes new routes when the focus has moved far enough.
  void refresh(const vec3& focus);
  // The overtaking decision of car 1 at `here` heading along `heading`.
  void choose_lane(Run& run, const vec3& here, const vec3& heading, const engine::Node* subject);
  // Whether car 0 at `here` heading along `heading` may leave its curb stop: no other side-street car
  // but its own partner, the subject or the player's vehicle in the box beside and behind it.
  bool safe_merge(const engine::Node* car, const vec3& here, const vec3& heading,
                  const engine::Node* subject) const;
  // Drops the cached route curves (memory warning); the runs keep their own.
  void forget();

 private:
  struct Header {
    int count = 0;
    float route_class = 0.0f;
    float bay = 0.0f;
  };
  std::map<int, Header> headers_;  // by route key

  // A car of the pool that serves no run, or a new one; null when none can be made.
  engine::Node* free_car(const std::vector<engine::Node*>& picked);
  void drive_car(Run& run, int key, int id, const engine::Node* subject, float dt, float grip);
};

}  // namespace city
