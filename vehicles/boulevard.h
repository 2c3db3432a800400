// The main-road traffic ring with its lights and the bus stops (`transit`). For now the ring only
// registers its nine vehicles; none of them drives, a knocked one only plays its knock and recovery.
#pragma once

#include "engine/data/curve.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"
#include "vehicles/transit.h"

#include <vector>

namespace city {

class town;
class drive;

class boulevard : public engine::Node {
 public:
  static constexpr int COUNT = 9;

  boulevard() : engine::Node("boulevard") {}

  city::transit transit;
  std::vector<engine::Node*> cars;  // ring vehicle i at index i

  void setup(const town& district, const engine::ShaderMaterialRef& road, const engine::Curve3D& path);
  // Registers vehicle actor `car` as ring vehicle `i` of `count`; called in index order.
  void add_car(engine::Node* car, int i, int count);
  void update(drive& game, double dt);
};

}  // namespace city
