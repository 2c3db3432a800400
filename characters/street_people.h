// The nine street pedestrians, the main object's `people`. Pedestrians 0..5 walk the pavements on
// either side of the main-road traffic path, back and forth between its ends; pedestrian 2 is also
// the bus rider, whom the bus takes over while it boards, rides and alights. Pedestrians 6..8 are
// lent to side-street rides (`assign`) and walk a ride's pavement while it lives, hidden otherwise.
//
// Pedestrian i is figure i of the main object's `pedestrians` and record i of `walkers`; the record
// holds everything a pedestrian has, the figure only its pose. Within `DETAIL` metres of the camera a
// pedestrian is the full figure, which dodges the player and cars with a hop aside, greets a waving
// player, reads its phone, looks around and turns its head toward the player; beyond, the figure's
// bones are hidden and its far proxy (a few primitive pieces whose legs and arms the `stride` shader
// swings) shows instead. In the live map tab a pedestrian is a bare, unbuilt position node: only its
// position, yaw, visibility and the record's "stride", "moving" and "lift" are read there.
//
// Frames: y up; a yaw θ faces (sin θ, 0, cos θ); a body's +x side is its left. A pavement line runs
// `margin` metres beside its path, positive to the left of the path's direction of increasing offset.
// Everything runs on the main thread, inside the traffic steps.
#pragma once

#include "characters/walker.h"
#include "engine/core/math.h"
#include "engine/data/curve.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/node.h"
#include "vehicles/commute.h"

#include <array>
#include <string_view>
#include <vector>

namespace city {

class drive;

class street_people {
 public:
  using vec3 = engine::vec3;
  using vec2 = engine::vec2;

  static constexpr float DETAIL = 89.0f;  // m from the camera within which a pedestrian is a full figure
  static constexpr int CENTRE = 6;        // central pedestrians 0..5
  static constexpr int COUNT = CENTRE + 3;
  enum Activity : int { WALK = 0, PHONE = 1, LOOK = 2, GREET = 3 };

  static constexpr float SIDE_STEP = 1.94f;    // m/s of the walk back to the pavement line
  static constexpr float GAIT_LENGTH = 1.53f;  // m of walking per gait cycle
  static constexpr std::array<std::string_view, 3> SKINS{"de9662", "e7b08d", "905949"};
  static constexpr std::array<std::string_view, 3> HAIRS{"302023", "452920", "241d1b"};

  // One pedestrian's record; the members carry the record's key names.
  struct Pedestrian {
    float at = 0.0f;    // m along the current path
    float sign = 1.0f;  // ±1, walking direction along the path
    engine::MeshInstance* proxy = nullptr;  // the far proxy, none in the live map tab
    float stride = 0.0f;  // 0..1, gait cycle for the aerial view
    bool moving = true;   // walking faster than 0.08 m/s (live map tab)
    float lift = 0.0f;    // m above the pavement while boarding the bus
    float pose_time = 0.0f;  // s since the figure was last posed
    int activity = WALK;
    float pause = 0.0f;     // s left in the current activity
    float next = 0.0f;      // s until the next phone or look activity
    float cooldown = 0.0f;  // s until the pedestrian may greet again
    int cycle = 0;          // activity counter
    vec3 offset{0.0f};      // displacement from the pavement line (dodging)
    float time = 0.0f;      // s into the current sidestep
    float duration = 0.0f;  // s of the current sidestep; 0 none
    float hold = 0.0f;      // s left standing still
    bool first = true;      // the next placement snaps instead of easing
    int key = -1;           // key of the side-street ride it is lent to; -1 none
    float margin = 0.0f;    // signed distance of the pavement line from the path
    vec3 from{0.0f}, to{0.0f};  // offsets at the start and end of a sidestep
    float gaze_wait = 0.0f;     // s until the line of sight to the player is tested again
    bool clear_view = false;    // the last line-of-sight test found nothing in the way
  };

  std::vector<Pedestrian> walkers;  // index = pedestrian index

  // Makes pedestrian `i` (called in index order): a bare position node in the live map tab, else the
  // figure with its far proxy; appends it to the main object's `pedestrians` and registers it.
  void add(drive& city, int i);
  // Appends pedestrian i's record with its starting values and hides its node.
  void register_(drive& city, int i, walker& figure, engine::MeshInstance* proxy);
  // Lends a free side-street pedestrian to the new ride `key` (its "curve" and "width" are read);
  // `near` is the curve offset nearest the player. Does nothing when none is free, no pavement spot
  // passes, or the curve is shorter than 8 m.
  void assign(drive& city, int key, const commute::Run& run, float near);
  // One ambient step of all pedestrians over `dt` s; `cars` are the traffic vehicle actors.
  void tick(drive& city, double dt, const std::vector<engine::Node*>& cars);

  // Whether a pedestrian may step from `start` to `end` (`traffic` null: no vehicles are tested).
  static bool clear(drive& city, const vec3& start, const vec3& end, const std::vector<engine::Node*>* traffic);
  // The reaction of a pedestrian at `pos` on the pavement side `away` to `mover` moving at
  // `velocity` with footprint half extents `extent` (x across, z along); true when it reacted.
  static bool avoid(drive& city, Pedestrian& state, const vec3& pos, engine::Node& mover, vec3 velocity,
                    vec2 extent, const std::vector<engine::Node*>& cars, const vec3& away);
  // Activity timers and greetings of one pedestrian at pavement point `pos`, `room` m from the
  // nearer path end.
  static void activity(drive& city, walker& figure, Pedestrian& state, const vec3& pos, float dt, bool close,
                       float room);
  // The figure's eased head yaw toward the player (its `glance_yaw`).
  static float attention(drive& city, walker& figure, Pedestrian& state, float dt, bool nearby);

  // The far proxy mesh of a figure (own frame, feet at 0) and its first leg and first arm vertex.
  struct Proxy {
    engine::MeshRef mesh;
    glm::ivec2 parts{0};
  };
  static Proxy proxy_mesh(const walker& figure, int i);
  // `v` with no height, normalised (zero stays zero).
  static vec3 horizontal(const vec3& v);
};

}  // namespace city
