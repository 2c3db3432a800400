// The cockpit view (the main object's `cabin`): dashboard, rear-view and wing mirrors. For now it
// mounts nothing and renders no mirror.
#pragma once

#include "engine/scene/node.h"

namespace engine {
class Camera;
class CanvasLayer;
}  // namespace engine

namespace city {

class radar;

class cockpit : public engine::Node {
 public:
  cockpit() : engine::Node("cabin") {}

  bool enabled = false;       // the cockpit view is on
  bool side_enabled = true;   // "wing" of the settings file
  engine::Node* dash = nullptr;
  radar* navigator = nullptr;

  void setup(engine::CanvasLayer& hud, engine::Camera& camera);
  // Frees the wing mirrors' render targets (memory warning).
  void release_wings();
};

}  // namespace city
