/*
 * Sorts mesh instances by look and turns each look into one MultiMeshInstance. Adding an instance
 * finds or creates its look and appends a packed float record; a subtree is checked as a whole
 * first, then walked to add its visible meshes. A Slot's look number is the position of its batch
 * in the answer of make(), so slots and batches must come from the same filling of the set. A node
 * can then be hidden in favour of its slots, and later shown again with those instances collapsed.
 */
#include "engine/scene/batch_set.h"

#include <memory>

#include "engine/scene/mesh_instance.h"

namespace engine {

// Meshes and materials are compared by pointer, so equal contents in two objects still make two
// looks. A look's number is its place in looks_ and holds until make() empties the set.
size_t BatchSet::look_of(const Look& look) {
  const auto key = look.key();
  const auto found = index_.find(key);
  if (found != index_.end()) return found->second;
  const size_t at = looks_.size();
  looks_.push_back(Gathered{look, {}});
  index_.emplace(key, at);
  return at;
}

BatchSet::Slot BatchSet::add(const Look& look, const Transform3D& placement, const vec4& color,
                             const vec4& custom) {
  if (!look.mesh) return Slot{};
  const size_t at = look_of(look);
  Gathered& g = looks_[at];
  // Colour and custom data take four floats each and only when the look has them. The same stride
  // must be used in instance_count() and make(), or records would be cut at the wrong places.
  const size_t stride = MultiMeshInstance::TRANSFORM_FLOATS + (look.colors ? 4 : 0) + (look.custom ? 4 : 0);
  const size_t index = g.records.size() / stride;
  g.records.resize(g.records.size() + stride);
  // Taken after the resize, which may move the storage.
  float* r = g.records.data() + index * stride;
  write_transform_record(placement, r);
  r += MultiMeshInstance::TRANSFORM_FLOATS;
  if (look.colors) {
    for (int k = 0; k < 4; ++k) *r++ = color[k];
  }
  if (look.custom) {
    for (int k = 0; k < 4; ++k) *r++ = custom[k];
  }
  return Slot{at, index};
}

// Run over the whole subtree before anything is added, which is what makes add_subtree() all or
// nothing. A hidden node passes with everything below it, because add_node() skips it as well.
bool BatchSet::batchable(const Node& node) {
  if (!node.visible) return true;
  if (const auto* mesh = dynamic_cast<const MeshInstance*>(&node);
      mesh != nullptr && !mesh->surface_materials.empty()) {
    return false;
  }
  for (const auto& child : node.children()) {
    if (!batchable(*child)) return false;
  }
  return true;
}

void BatchSet::add_node(const Node& node, const Transform3D& placement, std::vector<Slot>& slots,
                        const Finish& finish, const std::vector<FarForm>& far) {
  if (!node.visible) return;
  if (const auto* mesh = dynamic_cast<const MeshInstance*>(&node); mesh != nullptr && mesh->mesh) {
    Look look;
    look.mesh = mesh->mesh;
    look.material = finish ? finish(mesh->material_override) : mesh->material_override;
    look.layers = mesh->layers;
    look.range_begin = mesh->visibility_range_begin;
    look.range_end = mesh->visibility_range_end;
    look.shadow = mesh->cast_shadow;
    look.margin = mesh->extra_cull_margin;
    // Each far form the range reaches past takes over from its start; the form drawn so far ends
    // there. A form that declines (null) leaves the one before to draw on.
    const MeshRef own = look.mesh;
    // With a range of 0 to 200 and forms from 50 and 120, this adds the own mesh for 0 to 50, the
    // first form for 50 to 120 and the second for 120 to 200. The forms must come nearest first,
    // since each cut starts from the range left by the one before. Every form is given the node's
    // own mesh, not the previous coarse one.
    for (const FarForm& stage : far) {
      const bool reaches = stage.form && look.range_begin < stage.from &&
                           (look.range_end <= 0.0f || look.range_end > stage.from);
      MeshRef coarse = reaches ? stage.form(own) : nullptr;
      if (!coarse) continue;
      // Copied before the end is cut below, so the distant form inherits the original far limit.
      Look distant = look;
      distant.mesh = std::move(coarse);
      distant.range_begin = stage.from;
      look.range_end = stage.from;
      slots.push_back(add(look, placement));
      look = std::move(distant);
    }
    slots.push_back(add(look, placement));
  }
  for (const auto& child : node.children()) {
    // Only children's transforms are multiplied in; the root's own is never read, so the caller's
    // placement has to include it.
    add_node(*child, placement * child->transform, slots, finish, far);
  }
}

bool BatchSet::add_subtree(const Node& subtree, const Transform3D& placement, std::vector<Slot>& slots,
                           const Finish& finish) {
  return add_subtree(subtree, placement, slots, finish, std::vector<FarForm>{});
}

bool BatchSet::add_subtree(const Node& subtree, const Transform3D& placement, std::vector<Slot>& slots,
                           const Finish& finish, const std::vector<FarForm>& far) {
  // Cleared even when the answer is false, so old slots never remain.
  slots.clear();
  if (!batchable(subtree)) return false;
  add_node(subtree, placement, slots, finish, far);
  return true;
}

size_t BatchSet::instance_count() const {
  size_t n = 0;
  for (const Gathered& g : looks_) {
    n += g.records.size() /
         (MultiMeshInstance::TRANSFORM_FLOATS + (g.look.colors ? 4 : 0) + (g.look.custom ? 4 : 0));
  }
  return n;
}

// The set is emptied even when the parent is null, in which case nothing is made and the gathered
// instances are dropped.
std::vector<MultiMeshInstance*> BatchSet::make(Node* parent, const std::string& name) {
  std::vector<MultiMeshInstance*> made;
  if (parent != nullptr) {
    for (Gathered& g : looks_) {
      auto batch = std::make_unique<MultiMeshInstance>(name);
      batch->set_mesh(g.look.mesh);
      const size_t stride =
          MultiMeshInstance::TRANSFORM_FLOATS + (g.look.colors ? 4 : 0) + (g.look.custom ? 4 : 0);
      batch->setup(g.records.size() / stride, g.look.colors, g.look.custom);
      // A batch that refuses its records shows no instances but still joins the answer, so later
      // looks keep their numbers.
      if (!batch->set_buffer(g.records)) batch->set_visible_instance_count(0);
      batch->material_override = g.look.material;
      batch->layers = g.look.layers;
      batch->visibility_range_begin = g.look.range_begin;
      batch->visibility_range_end = g.look.range_end;
      batch->cast_shadow = g.look.shadow;
      batch->extra_cull_margin = g.look.margin;
      batch->cull_instances = true;
      batch->cull_group = g.look.group;
      made.push_back(static_cast<MultiMeshInstance*>(parent->add_child(std::move(batch))));
    }
  }
  looks_.clear();
  index_.clear();
  return made;
}

// The record keeps plain pointers to the batches, so they must stay alive for as long as
// stand_alone() may be called on the node.
void BatchSet::stand_in(Node& node, const std::vector<Slot>& slots,
                        const std::vector<MultiMeshInstance*>& batches) {
  std::vector<Node*> where;
  std::vector<float> at;
  for (const Slot& s : slots) {
    // A slot that names no batch holds NONE, the largest size_t, and fails this range test too.
    if (s.look >= batches.size() || batches[s.look] == nullptr) continue;
    where.push_back(batches[s.look]);
    // Stored as a float, which holds whole numbers exactly up to 16777216.
    at.push_back(static_cast<float>(s.index));
  }
  auto record = std::make_shared<Dictionary>();
  record->set("batches", std::move(where));
  record->set("slots", std::move(at));
  node.set_meta(STAND_IN, DictionaryRef(std::move(record)));
  node.visible = false;
}

bool BatchSet::stand_alone(Node& node) {
  const Variant* meta = node.get_meta(STAND_IN);
  const DictionaryRef* record = meta != nullptr ? std::get_if<DictionaryRef>(meta) : nullptr;
  if (record == nullptr || !*record) return false;
  const auto* where = (*record)->get<std::vector<Node*>>("batches");
  const auto* at = (*record)->get<std::vector<float>>("slots");
  if (where != nullptr && at != nullptr) {
    for (size_t k = 0; k < where->size() && k < at->size(); ++k) {
      auto* batch = dynamic_cast<MultiMeshInstance*>((*where)[k]);
      if (batch == nullptr) continue;
      const auto index = static_cast<size_t>((*at)[k]);
      Transform3D gone = batch->instance_transform(index);
      // A zero basis collapses the instance to a point at its old origin. It stays in the batch,
      // so the indices other nodes recorded remain right.
      gone.basis = mat3(0.0f);
      batch->set_instance_transform(index, gone);
    }
  }
  // Removed only after the loop, because the lists read there are reached through this meta value.
  node.remove_meta(STAND_IN);
  node.visible = true;
  return true;
}

}  // namespace engine
