// The detail placer (the main object's `scenery`): near and far detail models of each cell. For now
// no page is placed; the two shared materials exist and take their parameters.
#pragma once

#include "engine/scene/camera.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"

#include <vector>

namespace city {

class drive;
class skyline;

class block_detail {
 public:
  block_detail();

  engine::ShaderMaterialRef finish;         // the `block_finish` shader
  engine::ShaderMaterialRef parking_paint;  // the `parked` shader
  std::vector<int> pending;                 // detail pages still to place for the aerial view

  void place(drive& game, engine::Node* area, int cell, skyline* aerial = nullptr);
  // One-frame shader warm-up in front of the camera (compatibility renderer only).
  void prime(engine::Camera& camera);
};

}  // namespace city
