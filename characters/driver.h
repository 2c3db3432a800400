// The player's body (the main object's `person`): on foot, at the wheel and on the motorcycle, with
// its figure `avatar`. For now it sits in the car and never walks; `step` moves nothing.
#pragma once

#include "characters/walker.h"
#include "engine/physics/character_body.h"

#include <functional>
#include <vector>

namespace city {

class town;

class driver : public engine::CharacterBody {
 public:
  explicit driver(engine::PhysicsWorld& world);

  walker* avatar = nullptr;
  std::vector<walker*>* pedestrians = nullptr;  // the main object's list
  std::vector<float> benches;                   // bench seat records of 4 floats
  bool walking = false;
  bool transition = false;
  bool resting = false;
  bool bend = false;
  bool air = false;
  bool running = false;
  float step_speed = 0.0f;
  float jump_speed = 0.0f;
  int nearest = -1;

  void setup(const town& district, engine::Node* vehicle, std::function<float(const engine::vec3&)> height_at,
             engine::Node* hinge, engine::Node* wheel);
  // Whether the player stands in the zone at the car's driver door.
  bool at_door() const { return false; }
  void step(double dt);

 private:
  engine::Node* vehicle_ = nullptr;
  std::function<float(const engine::vec3&)> height_at_;
};

}  // namespace city
