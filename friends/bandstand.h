// The open-air music stage at the waterfront (the friends room's `stage`): its model, the show
// clock, the stage actions of the phone, page 19 "Концерт", the maps' glyph and the walking
// camera's framing in front of it.
//
// A player standing in front of the stage goes on air ("host"): the host plays his published track
// and sends "stage" lines with its play position, which `stamp` takes as the show clock; friends
// who listen to him get his clock as "stageMs" in every snapshot and follow him as `performer`. A
// show plays only while the last stamp is under SHOW_HOLD_MS old, so a host that stops sending
// stops the show by itself. The performers (`company`) dance to `cursor`, the screen shows it.
//
// The clock reads the engine's monotonic clock, so tests drive it with a manual one.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/render/canvas.h"
#include "engine/scene/mesh.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "friends/stage_company.h"

namespace engine {
class Camera;
class MultiMeshInstance;
class MeshInstance;
}  // namespace engine

namespace city {

class party;
class drive;
class handset;
struct person;

class bandstand {
 public:
  static constexpr engine::vec2 CENTRE{-165.0f, -603.0f};  // routes to the stage lead here
  static constexpr engine::vec2 STAND{-165.0f, -620.0f};   // where the model stands
  static constexpr engine::vec2 FLOOR{-165.0f, -616.0f};   // the dance floor; a route's walk ends here
  static constexpr float HEIGHT = 23.84f;                  // the model's base height
  static constexpr float TURN = -0.21f;                    // its rotation about the vertical
  static constexpr float NEAR = 19.0f;                     // m from CENTRE that count as near
  static constexpr float DECK_CLEARANCE = 1.5f;            // off a bridge deck by at least this
  static constexpr float FLOOR_REACH = 12.0f;              // m from the model's origin
  static constexpr float FLOOR_FRONT = 1.16f;              // local z beyond the stage front
  static constexpr float FLOOR_HEIGHT = 1.9f;              // |local y| within this
  static constexpr double SHOW_HOLD_MS = 1000.0;           // a stamp keeps the show playing this long
  static constexpr double CLOCK_MAX_MS = 86400000.0;       // stamps are clamped into 0..this
  static constexpr double SCREEN_LOOP = 120.0;             // s: the screen's cursor wraps here
  static constexpr int64_t NO_STAMP = -9999;
  // The model's draw distances.
  static constexpr float MODEL_RANGE = 241.0f, SCREEN_RANGE = 131.0f, SIGN_RANGE = 91.0f, LAMP_RANGE = 107.0f;
  static constexpr float PRIME_AHEAD = 12.0f, PRIME_SCALE = 0.0003f;

  bool spotlight = false;   // the player hosts a show here
  int64_t performer = 0;    // the friend whose show the stage follows, 0 none
  int64_t last = NO_STAMP;  // monotonic ms of the last stamp
  double clock = 0.0;       // ms, the stamped show position
  double cursor = 0.0;      // s, the current show time
  bool playing = false;
  float framing = 0.0f;  // the eased camera framing factor
  city::stage_company company;
  engine::Node* venue = nullptr;
  engine::MeshInstance* panel = nullptr;
  engine::ShaderMaterialRef screen;
  engine::MultiMeshInstance* lamps = nullptr;

  bandstand();
  // Adds the model to the main object's scene and builds it (once).
  void setup(drive& game);
  // The player stands on foot within NEAR of the centre, off bridge decks, in no interior and in no
  // friend's car.
  bool near(const party& room) const;
  // The player stands on the dance floor in front of the stage.
  bool floor_access(const party& room) const;
  float wide_view(drive& game, const engine::vec3& axis, double dt);
  // One play position of the show in ms (clamped; a non-finite one is ignored).
  void stamp(double ms);
  // The frame while joined: the host walking away ends his show; the show starts and stops with
  // its stamps.
  void update(party& room);
  void reset();
  // A "show" action of the concert page, without its prefix.
  void action(handset& phone, const std::string& key);
  // Page 19 "Концерт".
  void draw(handset& phone) const;
  // The status line of page 19 (without the phone's hint).
  std::string status(const party& room) const;
  // The stage glyph of the maps, a note, at `point` with every length times `factor`.
  static void symbol(engine::Canvas& canvas, engine::vec2 point, float factor, engine::Color colour);
  // Hangs tiny copies of the screen and the lamp strip before the camera for one frame.
  void prime(engine::Camera& camera, bool compatibility = true);
  // The model's frame: the origin at STAND on HEIGHT, turned by TURN.
  static engine::Transform3D frame();
  // "MM:SS" of a show time in seconds.
  static std::string clock_text(double seconds);

 private:
  void build();
  // The player can gesture here: near, off benches, standing, not in the air.
  bool standing(const party& room) const;
  // The record shown on page 19: the friend listened to, else the selected one.
  const person* shown_person(const party& room) const;

  drive* game_ = nullptr;
  engine::MeshRef lamp_mesh_;
  engine::StandardMaterialRef lamp_material_;
};

}  // namespace city
