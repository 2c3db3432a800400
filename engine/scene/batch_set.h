// Dressing gathered into few batches: instances of many meshes, each with its look (mesh, material,
// render layers, visibility range, shadow rule), become one multi-instance batch per look, and every
// batch culls its instances on its own (MultiMeshInstance::cull_instances). What a quarter's yards,
// gardens and parked cars hold thus draws in as many calls as it has looks, while each piece keeps
// its own near and far limits and is culled where it stands, as a node of its own would be.
//
// A node's subtree can join too (`add_subtree`): its visible meshes are copied in as instances, and
// the node itself can be hidden and marked as drawn by the set's batches (`stand_in`). When such a
// node must be drawn on its own again (a parked car that takes a dent), `stand_alone` takes its
// instances out of the batches and shows the node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/visual_instance.h"

namespace engine {

class BatchSet {
 public:
  // The node meta key under which a stand-in node lists where its instances went.
  static constexpr const char* STAND_IN = "batched_in";

  struct Look {
    MeshRef mesh;
    MaterialRef material;  // null: the mesh's own surfaces' materials
    uint32_t layers = 1;
    float range_begin = 0.0f, range_end = 0.0f;  // 0: no limit
    ShadowCasting shadow = ShadowCasting::off;
    bool colors = false, custom = false;  // per-instance colour, custom data
    size_t group = 1;                     // instances culled together (MultiMeshInstance::cull_group)
    float margin = 0.0f;                  // the batch's extra cull margin

    using Key =
        std::tuple<const Mesh*, const Material*, uint32_t, float, float, int, bool, bool, size_t, float>;
    Key key() const {
      return {mesh.get(), material.get(), layers, range_begin, range_end, static_cast<int>(shadow),
              colors,     custom,         group,  margin};
    }
  };
  // Where one instance went: its look's batch and its index there (look NONE: nowhere).
  static constexpr size_t NONE = SIZE_MAX;
  struct Slot {
    size_t look = NONE;
    size_t index = 0;
  };

  // One instance of a look; null meshes add nothing (the answer then names no batch).
  Slot add(const Look& look, const Transform3D& placement, const vec4& color = vec4(1.0f),
           const vec4& custom = vec4(0.0f));
  // Every visible mesh node of `subtree` (itself included; hidden ones and their subtrees are left
  // out) as an instance of its look, its material passed through `finish` when given: `placement`
  // stands for the root's own transform, and a node below it is placed at `placement` times its
  // transform within the subtree. All or nothing: when a mesh node cannot join a batch (it has
  // per-surface materials) nothing is added and the answer is false; `slots` receives the rest.
  //
  // With far forms given (nearest first), a mesh node whose range reaches past a form's `from`
  // joins once more: the form drawn before ends there and `form(mesh)` draws from there on, out to
  // the next form's start or the node's own end (a null answer leaves the form before to draw on);
  // `slots` then names every instance.
  using Finish = std::function<MaterialRef(const MaterialRef&)>;
  struct FarForm {
    float from = 0.0f;
    std::function<MeshRef(const MeshRef&)> form;
  };
  bool add_subtree(const Node& subtree, const Transform3D& placement, std::vector<Slot>& slots,
                   const Finish& finish = nullptr);
  bool add_subtree(const Node& subtree, const Transform3D& placement, std::vector<Slot>& slots,
                   const Finish& finish, const std::vector<FarForm>& far);

  bool empty() const { return looks_.empty(); }
  size_t look_count() const { return looks_.size(); }
  size_t instance_count() const;

  // Makes the batches under `parent`, one per look in the order the looks first came, each named
  // `name`, and answers them in that order. The set is emptied.
  std::vector<MultiMeshInstance*> make(Node* parent, const std::string& name);

  // Hides `node` and records on it that `slots` (made by `batches`, the answer of `make`) draw it.
  static void stand_in(Node& node, const std::vector<Slot>& slots,
                       const std::vector<MultiMeshInstance*>& batches);
  // A stand-in node drawn on its own from now on: its instances are emptied (scaled to nothing) in
  // their batches and the node is shown. False when the node is no stand-in (nothing changes).
  static bool stand_alone(Node& node);

 private:
  struct Gathered {
    Look look;
    std::vector<float> records;  // stride floats an instance, as the batch takes them
  };
  size_t look_of(const Look& look);
  static bool batchable(const Node& node);
  void add_node(const Node& node, const Transform3D& placement, std::vector<Slot>& slots,
                const Finish& finish, const std::vector<FarForm>& far);

  std::vector<Gathered> looks_;
  std::map<Look::Key, size_t> index_;
};

}  // namespace engine
