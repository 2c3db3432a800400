// The bus stop controller of the ring: where the city bus stops, how its doors open and close, when
// it may merge back, the two stop signs with their poles, and the one street pedestrian who rides it.
//
// The bus serves two stops on the main road's traffic path: it pulls `BAY` m to the right into a bay
// at `PICKUP`, stands at least `DWELL` s with its doors opening and closing, waits for a safe merge
// and leaves; 209 m on it does the same at `EXIT`. Offsets are along the traffic path, the first half
// of the ring; the bus travels toward lower offsets. The ring asks `allowance` on every traffic step
// how far the bus may still go, and places it on `lane`; the street pedestrians hand pedestrian
// `RIDER` to `ride` first thing on every step.
//
// The timeline of one stop, from the moment the bus comes to rest: doors open 0.26..1.08 s; the
// rider decides 1.15..1.42 s whether its way is free; it walks between pavement and bus
// 1.42..3.72 s; doors close 4.93..5.79 s; the earliest departure is at 6.2 s, once the lane beside
// the bay is free.
#pragma once

#include "characters/street_people.h"
#include "engine/core/math.h"
#include "engine/data/curve.h"
#include "engine/scene/node.h"

#include <functional>
#include <vector>

namespace engine {
class CharacterBody;
class MeshInstance;
}  // namespace engine

namespace city {

class boulevard;
class drive;
class walker;

class transit {
 public:
  static constexpr float PICKUP = 408.0f;  // m, offset of the boarding stop
  static constexpr float EXIT = 199.0f;    // m, offset of the alighting stop
  static constexpr float BAY = 4.65f;      // m the bay lane lies right of the ring line
  static constexpr int RIDER = 2;          // the street pedestrian who rides the bus
  static constexpr float DWELL = 6.2f;     // s, the shortest stop
  static constexpr float ACCEL = 1.72f;    // m/s², the bus's acceleration
  static constexpr float DIVIDE = 300.0f;  // m: offsets above belong to PICKUP, the rest to EXIT
  static constexpr float APPROACH = 60.0f;  // m before a stop within which the bus brakes for it
  static constexpr float BAY_REACH = 45.0f, BAY_FULL = 4.0f, BAY_END = 44.0f;  // m, the bay's shape
  static constexpr float ARRIVED = 0.16f, RESTING = 0.3f;  // m and m/s: the bus has come to rest
  static constexpr float SIGN_SIGHT = 210.0f;              // m, the signs are drawn this far away
  static constexpr float DETAIL = 89.0f, GROUND_FULL = 73.0f;  // m from the camera: the rider's detail
  static constexpr float ON_FOOT_ROOM = 1.15f, VEHICLE_ROOM = 2.85f;  // m the boarding path keeps clear

  // What `ride` reads of the main object; `ride(city, ...)` fills it from the main object itself.
  struct surroundings {
    bool survey_only = false;                       // live map tab: no figure, only its state
    const engine::Curve3D* path = nullptr;          // the traffic path
    const engine::CharacterBody* vehicle = nullptr;  // the player's vehicle
    const engine::Node* person = nullptr;           // the player's body
    bool walking = false;                           // the player is on foot
    engine::vec3 camera{0.0f};
    std::function<float(const engine::vec3&)> height_at;  // ground height, 0.25 or less for none
  };

  engine::Node* coach = nullptr;  // the bus, set by the ring when it registers it
  float berth = 0.0f;             // offset of the stop the bus stands at; 0 = none
  float elapsed = 0.0f;           // s since the bus came to rest at `berth`
  float door = 0.0f;              // door opening, 0 shut to 1 open
  bool aboard = false;            // the rider is on the bus
  bool departing = false;         // the bus has been cleared to leave its stop
  bool boarding = false;          // at this stop the rider moves between pavement and bus
  engine::Node* signs = nullptr;  // the two signs' one mesh, a child of the ring
  std::vector<engine::Node*> poles;  // the poles' bodies, children of the ring

  // The stop the offset `at` belongs to.
  static float site_of(float at) { return at > DIVIDE ? PICKUP : EXIT; }
  // The bay offset at ring offset `at`: BAY within 4 m of a stop, easing to 0 at 44 m.
  static float lateral(float at);
  // The point of `path` at `at`, moved `lateral(at)` m to the right of the bus's travel.
  static engine::vec3 lane(const engine::Curve3D& path, float at);

  // How far the bus at ring offset `at` moving at `speed` may still go before it must stand: its
  // distance to the stop, 0 while it stands, infinity when it is free. Runs the stop's timeline.
  float allowance(const boulevard& road, const std::vector<engine::Node*>& cars, float at, float speed,
                  const engine::Node* subject, float dt);
  // Whether the bus at `at` may merge back: no ring vehicle close behind or beside it, and neither
  // the player's vehicle nor `subject` in the lane it merges into.
  bool clear_to_merge(const boulevard& road, const std::vector<engine::Node*>& cars, float at,
                      const engine::Node* subject) const;
  // Whether `body` leaves the lane to the bus's left free for its merge.
  bool gap_to(const engine::Node* body) const;
  // Sets the door opening and slides the bus's door leaves.
  void animate(float value);
  // Builds both stops' sign mesh and pole bodies under the ring `platforms` along `path`.
  void setup(boulevard& platforms, const engine::Curve3D& path);

  // One step of pedestrian `RIDER` (figure `walker`, state `state`): true when the bus placed the
  // rider this step (the street pedestrians then leave it alone), false when it walks as usual.
  bool ride(drive& city, walker& figure, street_people::Pedestrian& state, float dt);
  bool ride(const surroundings& world, walker& figure, street_people::Pedestrian& state, float dt);

 private:
  void clear_stop();
};

}  // namespace city
