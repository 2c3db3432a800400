// The aerial car model and the two bridges' cars: 64 a bridge in four lanes, two each way, whose
// motion along the deck the `flight_cars` program computes from each car's phase and the time, so
// they cost nothing a frame. The deck's height along each lane is sampled once, when the cars are
// attached, into a small texture ("decks": per bridge a row of DECK_SAMPLES heights in centimetres,
// high byte red, low byte green), which the program reads as it moves a car.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/mesh.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/shader_material.h"

#include <array>
#include <functional>

namespace city {

class skyline;

class flight_cars {
 public:
  struct Bridge {
    engine::vec3 axis;
    engine::vec3 origin;
    float span;
  };
  static constexpr std::array<Bridge, 2> BRIDGES{{{{0.015f, 0.0f, -0.99989f}, {0.0f, 0.0f, 0.0f}, 713.0f},
                                                  {{0.745f, 0.0f, -0.667f}, {960.0f, 0.0f, 5036.0f}, 921.0f}}};
  static constexpr int CARS = 64;
  static constexpr uint64_t SEED = 9107;
  static constexpr int DECK_SAMPLES = 64;
  static constexpr float BOX_LOW = 46.0f, BOX_HIGH = 91.0f;

  // The distant generic car body, facing -z.
  static engine::MeshRef model();
  // One batch of a bridge's cars (not yet in the scene): transforms, colours and custom data
  // (phase, draw, lane mod 2, bridge) as the program reads them, and its fixed bounding box.
  static std::unique_ptr<engine::MultiMeshInstance> cars_of(int bridge, const engine::ShaderMaterialRef& material);
  // Adds both bridges' cars under the aerial model's `map_layers` with `material`, after sampling
  // the decks with `deck` (height of the deck over a ground point, not finite where none).
  static void attach(skyline& sky, const engine::ShaderMaterialRef& material,
                     const std::function<float(engine::vec2)>& deck);
};

}  // namespace city
