// The minimap on the heads-up layer, with the courier run and the walk job (`walk`). For now it
// draws nothing, keeps no marks and finds no route.
#pragma once

#include "engine/data/curve.h"
#include "engine/render/canvas.h"
#include "engine/scene/camera.h"
#include "engine/scene/shader_material.h"
#include "maps/stroll.h"

#include <functional>
#include <string>
#include <vector>

namespace city {

class vlad;

class radar : public engine::CanvasItem {
 public:
  static constexpr float RADIUS = 71.0f;

  radar();

  vlad* atlas = nullptr;  // set before `setup`
  bool mission = false;
  int checkpoint = 0;
  std::vector<engine::vec3> checkpoints;
  std::string status;
  city::stroll walk;
  std::vector<engine::vec2> route;
  std::vector<float> distances;
  int leg = 0;
  engine::vec2 goal{engine::INF, engine::INF};
  engine::vec2 here{0.0f};
  engine::vec2 nose{0.0f, 1.0f};
  std::string marks;  // the last applied marks text
  std::function<void(int task)> completed;

  void setup(const std::vector<engine::vec3>& streets, const engine::Curve3D& path, const engine::vec3& start,
             const engine::ShaderMaterialRef& road, engine::Camera& camera,
             std::function<float(const engine::vec3&)> height_at);
  void layout(engine::vec2 screen, float zoom, float top);
  void tick(double dt, engine::Node* subject, engine::Node* car, bool walking, bool shop_visit);
  void symbols();
  void replace_marks(const std::string& json);
  void toggle();
  void toggle_walk(bool guided = false);
  void cancel_route();
  float route_metres() const { return 0.0f; }
};

}  // namespace city
