// Lamp posts of the outer quarters and the registry of their bulbs for the lamp pool.
//
// Each outer quarter that streaming brings in with a `posts` list (x, y, z, yaw per post) gets one
// batch of post models and one batch of halo sprites under its node; the bulb points go into
// `bulbs` under the quarter id until streaming drops the quarter and erases the entry. `nearby`
// reads the registry for the lamp pool of the main object. The posts are only drawn: they have no
// colliders.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/standard_material.h"

#include <map>
#include <vector>

namespace city {

class verge {
 public:
  static constexpr engine::vec3 TIP{1.63f, 6.96f, 0.0f};  // the bulb in the post's own frame
  static constexpr float POST_RANGE = 347.0f;   // posts are drawn out to this distance
  static constexpr float GLOW_RANGE = 355.0f;   // and their halos a little farther
  static constexpr float GLOW_SIZE = 6.0f;      // halo sprite size, metres
  // A bulb joins the pool search when its squared distance to the focus is below REACH2, and only
  // quarters whose centre lies within QUARTER_REACH of the focus on both x and z are read.
  static constexpr float REACH2 = 2800.0f;
  static constexpr float QUARTER_REACH = 257.0f;

  std::map<int, std::vector<engine::vec3>> bulbs;  // quarter id -> bulb points, post order
  engine::StandardMaterialRef steel;              // the post's metal
  engine::MeshRef pole;                            // the post: six boxes, one surface of `steel`
  engine::MeshRef glow;                            // the 1 m square halo sprite quad (facing +z)

  verge();

  // The bulb of a post standing at `base` turned by `yaw` about the vertical.
  static engine::vec3 bulb(const engine::vec3& base, float yaw);

  // Draws the posts of one outer quarter under `area` and registers their bulbs under `id`.
  // `records` holds 4 floats a post; a trailing partial record and posts with a non-finite value
  // are skipped. An empty list adds and registers nothing.
  void include(int id, const std::vector<float>& records, engine::Node* area, const engine::MaterialRef& halo);
  // An empty batch of `count` instances of `mesh`, drawn out to `limit` metres (0 = no limit),
  // casting no shadow, already added under `area`; null without an area.
  engine::MultiMeshInstance* batch(engine::Node* area, const engine::MeshRef& mesh, int count, float limit);
  // Appends to `result` every registered bulb within the pool reach of `focus`, skipping quarters
  // whose centre lies more than QUARTER_REACH from the focus on x or on z (and quarters without
  // a centre).
  void nearby(const engine::vec3& focus, const std::map<int, engine::vec2>& centres,
              std::vector<engine::vec3>& result) const;
};

}  // namespace city
