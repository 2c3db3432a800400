// The record of named keys that every vehicle actor carries as node metadata, and how the traffic
// components read it. An actor is a plain node made by the car model (`fastback::street` and
// `fastback::traffic`); its keys are the only way the ring, the side streets, the bus and the crash
// logic learn what kind of vehicle it is and reach its lamps and door leaves:
//
//   "service"      integer: 1 taxi, 2 minibus (also the bus), 3 box truck, 4 courier bike; absent on
//                  ordinary cars, read as 0
//   "coach"        true, only on the city bus (and on its marker)
//   "brake_lights" the vehicle's own tail-lamp material (a standard material); traffic sets its
//                  emission strength
//   "leaves"       the bus's two door-leaf nodes, the one at z = -0.322 first
//   "shell"        integer: body variant 0..5 of an ordinary car or taxi
//   "coachwork"    true, on the child node that carries the body paint
//   "undertray"    true, on the child node of the floor pan (the first child)
//   "road_speed"   real: the vehicle's present speed along its path, m/s (absent reads as 0)
//   "blinkers"     the two turn-lamp nodes, right then left
//   "route"        integer: the side-street route that the vehicle serves
//   "incident"     the knocked-aside state, while the vehicle is knocked aside
//   "passenger"    the seated figure of the player riding in a friend's car
//
// One more key is not on an actor: "parked", in the dictionary of a yard's box collider shape that
// stands for a parked car, names that car's actor; the crash logic knocks it when the player runs in.
//
// A value of the wrong type reads as absent.
#pragma once

#include "engine/scene/node.h"
#include "engine/scene/standard_material.h"

#include <string_view>
#include <vector>

namespace city {

class actor_keys {
 public:
  static constexpr const char* SERVICE = "service";
  static constexpr const char* COACH = "coach";
  static constexpr const char* BRAKE_LIGHTS = "brake_lights";
  static constexpr const char* LEAVES = "leaves";
  static constexpr const char* SHELL = "shell";
  static constexpr const char* COACHWORK = "coachwork";
  static constexpr const char* UNDERTRAY = "undertray";
  static constexpr const char* ROAD_SPEED = "road_speed";
  static constexpr const char* BLINKERS = "blinkers";
  static constexpr const char* ROUTE = "route";
  static constexpr const char* INCIDENT = "incident";
  static constexpr const char* PASSENGER = "passenger";
  static constexpr const char* PARKED = "parked";

  // "service", 0 when absent.
  static int service(const engine::Node& actor);
  // "coach" (also true on a child node carrying "coachwork"/"undertray": any true flag key).
  static bool flag(const engine::Node& node, const char* key);
  static bool coach(const engine::Node& actor) { return flag(actor, COACH); }
  // "shell", 0 when absent.
  static int shell(const engine::Node& actor);
  // "road_speed", 0 when absent or not finite.
  static float road_speed(const engine::Node& actor);
  // "brake_lights", null when absent.
  static engine::StandardMaterial* brake_lights(const engine::Node& actor);
  // A list of nodes ("leaves", "blinkers"), empty when absent.
  static std::vector<engine::Node*> nodes(const engine::Node& actor, const char* key);
};

}  // namespace city
