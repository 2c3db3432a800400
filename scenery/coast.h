// The five named shore places and the coast models of the three on the waterfront.
//
// The table (title, viewpoint, the point a visitor faces, the car's parking spot and heading) is
// constant and read from the class by every component that offers the places. `stream` follows the
// streaming point: a waterfront place's `coast_<id>.res` (world-space meshes and colliders) loads at
// once, inside the pass, when the point comes within the place's reach of its viewpoint, and its
// models go again 145 m beyond that, so that a point on the border does not load and free them on
// alternate passes. Mesh entry 3 holds the boats, drawn with the `coast` program's "afloat"; the
// others draw with the plain `coast` material; collider 0 is walkable ground (layer 2) and the
// others are solid (layer 1). A file that cannot be read, or that holds no mesh and collider lists,
// is reported once ("Missing coast <id>") and not tried again this game; the table, and with it a
// visit to the place, still works.
#pragma once

#include "engine/core/math.h"
#include "engine/data/resource.h"
#include "engine/scene/shader_material.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Node;
class PhysicsWorld;
}  // namespace engine

namespace city {

class drive;

class coast {
 public:
  static constexpr std::array<std::string_view, 5> TITLES{"Маяк Токаревского", "Спортивная гавань",
                                                          "Набережная Цесаревича", "Вторая Речка", "Мыс Чуркин"};
  static constexpr std::array<engine::vec2, 5> SPOTS{{{-4372.0f, 3877.45f},
                                                      {-1808.5f, -722.25f},
                                                      {636.32f, -437.88f},
                                                      {654.14f, -6151.24f},
                                                      {-715.8f, 2063.89f}}};
  static constexpr std::array<engine::vec2, 5> AIMS{{{-4324.0f, 3955.0f},
                                                     {-1840.0f, -747.0f},
                                                     {542.0f, -471.0f},
                                                     {664.72f, -6158.79f},
                                                     {-734.48f, 2052.26f}}};
  static constexpr std::array<engine::vec2, 5> PARKING{{{-4418.0f, 3736.0f},
                                                        {-1710.0f, -712.3f},
                                                        {287.0f, -535.77f},
                                                        {640.0f, -6146.2f},
                                                        {-622.0f, 1938.0f}}};
  static constexpr std::array<float, 5> HEADINGS{0.12f, -0.624f, 1.816f, -2.547f, 0.91f};

  // Places 0..MODELS-1 carry coast models; each loads within its reach (metres from its viewpoint).
  static constexpr int MODELS = 3;
  static constexpr std::array<float, MODELS> REACH{1600.0f, 590.0f, 590.0f};
  static constexpr float KEEP = 145.0f;  // freed only this far beyond the reach
  static constexpr int BOATS = 3;        // the mesh entry drawn afloat
  static constexpr uint32_t GROUND_LAYER = 2, SOLID_LAYER = 1;

  coast();

  // The models of each loaded place: place id -> root node under the main object.
  std::map<int, engine::Node*> visible;
  engine::ShaderMaterialRef paint;  // `coast`, every mesh but the boats
  engine::ShaderMaterialRef boats;  // `coast` with "afloat"

  // Loads or frees the coast models around the streaming point (x, z); the models go under `city`.
  void stream(drive& city, float x, float z);

  // The file of place `id` in `folder`.
  static std::string file(const std::string& folder, int id);
  // The root node of a loaded resource's models, its bodies in `physics`; null when the resource
  // holds no "meshes" and "colliders" lists.
  std::unique_ptr<engine::Node> build(const engine::Resource& models, engine::PhysicsWorld& physics, int id) const;

 private:
  std::array<bool, MODELS> failed_{};  // reported once, not tried again
};

}  // namespace city
