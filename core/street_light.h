// The two moving street lights and the head-light beam of the player's vehicle.
//
// Street lamps themselves are glow sprites; these three are the only real lights of the street.
// The two `lanterns` (point lights under the drive) take the nearest lamp heads of the lamp pool
// within LANTERN_REACH of the camera, and the `beam` (a spot light on the vehicle) lights the road
// ahead. They change only when `refresh` or `dark` runs; under the compatibility renderer
// (`road_only`) `refresh` shows none of them. All three light render layer 1 only.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/node.h"
#include "engine/scene/point_light.h"
#include "engine/scene/spot_light.h"

#include <string_view>
#include <vector>

namespace city {

class drive;

class street_light {
 public:
  static constexpr std::string_view COMPATIBILITY = "gl_compatibility";
  static constexpr float LANTERN_REACH = 31.0f;  // a pool lamp farther from the camera gets no lantern
  static constexpr float LANTERN_FADE = 19.0f;   // lanterns fade out from here to LANTERN_REACH
  static constexpr float LANTERN_DROP = 0.49f;   // a lantern hangs this far below its lamp head
  static constexpr float LANTERN_ENERGY = 3.65f;
  static constexpr std::string_view AMBER = "ffb473";
  static constexpr std::string_view WARM = "ffd699";
  static constexpr std::string_view BEAM_COLOR = "e2f2ff";
  static constexpr float BEAM_TILT = 0.097f;  // radians below the vehicle's forward axis
  static constexpr engine::vec3 BEAM_MOTO{0.0f, 0.841f, 1.05f};
  static constexpr engine::vec3 BEAM_CAR{0.0f, 0.736f, 2.29f};

  bool road_only = true;  // the compatibility renderer shows no moving light
  std::vector<engine::PointLight*> lanterns;
  engine::SpotLight* beam = nullptr;

  // Makes the two lanterns under `city` and the beam under `vehicle`, all hidden; `road_only`
  // follows the renderer the game reports.
  void setup(drive& city, engine::Node* vehicle);
  // Switches and places the lights for the lamp pool `candidates` (nearest first).
  void refresh(drive& city, const std::vector<engine::vec3>& candidates);
  // Hides the beam and both lanterns.
  void dark();

  // The strength of the moving lights for a night light level: 0 up to 0.39, 1 from 0.98.
  static float strength(float night_lights);
  // The lantern colour for a lamp head.
  static std::string_view tint(const engine::vec3& lamp);
};

}  // namespace city
