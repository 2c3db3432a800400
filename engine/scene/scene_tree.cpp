#include "engine/scene/scene_tree.h"

#include "engine/scene/cpu_particles.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/render_target.h"
#include "engine/scene/visual_instance.h"
#include "engine/scene/world_environment.h"

#include <algorithm>
#include <cstddef>

namespace engine {

namespace {
const std::vector<Node*> NO_MEMBERS;

}  // namespace

SceneTree::SceneTree() : root_(std::make_unique<Node>("root")) { root_->enter_tree(this); }

SceneTree::~SceneTree() {
  // Let every node see its exit notification while the tree still exists.
  if (root_) root_->exit_tree();
  root_.reset();
}

Node* SceneTree::set_current_scene(std::unique_ptr<Node> scene) {
  if (current_scene_ != nullptr) {
    std::unique_ptr<Node> old = root_->remove_child(current_scene_);
    current_scene_ = nullptr;
  }
  if (!scene) return nullptr;
  current_scene_ = root_->add_child(std::move(scene));
  return current_scene_;
}

bool SceneTree::reload_current_scene(const std::function<std::unique_ptr<Node>()>& factory) {
  if (!factory) return false;
  std::unique_ptr<Node> fresh = factory();
  if (!fresh) return false;
  set_current_scene(std::move(fresh));
  return true;
}

void SceneTree::set_persistent(const std::string& key, std::shared_ptr<void> value) {
  if (value) {
    persistent_[key] = std::move(value);
  } else {
    persistent_.erase(key);
  }
}

std::shared_ptr<void> SceneTree::persistent(const std::string& key) const {
  auto it = persistent_.find(key);
  return it == persistent_.end() ? nullptr : it->second;
}

const std::vector<Node*>& SceneTree::nodes_in_group(const std::string& group) const {
  auto it = groups_.find(group);
  return it == groups_.end() ? NO_MEMBERS : it->second;
}

void SceneTree::set_group(const std::string& group, const std::string& key, const Variant& value) {
  // Copy: a member may leave the group while it takes the property.
  std::vector<Node*> members = nodes_in_group(group);
  for (Node* n : members) n->set_property(key, value);
}

void SceneTree::register_group(Node* node, const std::string& group) { groups_[group].push_back(node); }

void SceneTree::unregister_group(Node* node, const std::string& group) {
  auto it = groups_.find(group);
  if (it == groups_.end()) return;
  auto& v = it->second;
  // A node is in a group once. Search from the back: a freed subtree leaves last child first,
  // so its members are found at the end and erased without shifting; a full scan for each of a
  // hundred thousand members was quadratic.
  for (size_t i = v.size(); i-- > 0;) {
    if (v[i] == node) {
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (v.empty()) groups_.erase(it);
}

void SceneTree::queue_delete(Node* node) {
  // Callers queue a node only while it is not queued in this tree (queue_free checks the flag,
  // and a node leaving the tree is forgotten), so no search for a duplicate is needed.
  deletion_queue_.push_back(node);
}

void SceneTree::forget(Node* node) {
  // The world scene taken out of the tree by any route (removed, reparented, freed) is no longer
  // current; keeping the pointer would leave it dangling.
  if (node == current_scene_) current_scene_ = nullptr;
  // Only queued nodes are in the queue; the others (most of a freed subtree) skip the search.
  if (!node->is_queued_for_deletion()) return;
  auto q = std::find(deletion_queue_.begin(), deletion_queue_.end(), node);
  if (q != deletion_queue_.end()) deletion_queue_.erase(q);
}

void SceneTree::flush_deletions() {
  // Freeing a node removes it and its queued descendants from the queue (through forget), so take
  // one entry at a time.
  while (!deletion_queue_.empty()) {
    Node* node = deletion_queue_.front();
    if (node == root_.get() || node->parent() == nullptr) {
      deletion_queue_.erase(deletion_queue_.begin());
      continue;
    }
    if (node == current_scene_) current_scene_ = nullptr;
    std::unique_ptr<Node> owned = node->parent()->remove_child(node);
    owned.reset();
  }
}

void SceneTree::call_after_next_frame(std::function<void()> fn) {
  if (fn) after_frame_.push_back(std::move(fn));
}

bool SceneTree::free_after_next_frame(Node* node) {
  if (node == nullptr) return false;
  SceneTree* tree = node->tree();
  if (tree == nullptr) {
    node->queue_free();  // outside a tree this frees it at once
    return false;
  }
  auto alive = std::make_shared<bool>(true);
  node->connect_exit([alive](Node&) { *alive = false; });
  tree->call_after_next_frame([node, alive] {
    if (*alive) node->queue_free();
  });
  return true;
}

void SceneTree::run_after_frame_callbacks() {
  std::vector<std::function<void()>> now;
  now.swap(after_frame_);
  for (auto& fn : now) fn();
}

namespace {

SceneTree::RenderKind render_kind(Node* n) {
  using Kind = SceneTree::RenderKind;
  if (dynamic_cast<VisualInstance*>(n) != nullptr) {
    if (dynamic_cast<MeshInstance*>(n) != nullptr) return Kind::mesh;
    if (dynamic_cast<MultiMeshInstance*>(n) != nullptr) return Kind::batch;
    if (dynamic_cast<CpuParticles*>(n) != nullptr) return Kind::particles;
    if (dynamic_cast<Label3D*>(n) != nullptr) return Kind::label;
    return Kind::other;
  }
  if (dynamic_cast<Light*>(n) != nullptr) return Kind::light;
  if (dynamic_cast<WorldEnvironment*>(n) != nullptr) return Kind::environment;
  if (dynamic_cast<RenderTarget*>(n) != nullptr) return Kind::target;
  return Kind::holder;
}

}  // namespace

void SceneTree::gather_walks() {
  walks_dirty_ = false;
  processing_.clear();
  stepping_.clear();
  drawables_.clear();
  render_list_.clear();
  // Depth first; a node goes into the render list when it or something below it is acted on.
  struct Gather {
    SceneTree& tree;
    bool visit(Node* n, int32_t parent) {
      if (n->wants_process()) tree.processing_.push_back(n);
      if (n->wants_physics_process()) tree.stepping_.push_back(n);
      const RenderKind kind = render_kind(n);
      if (auto* v = dynamic_cast<VisualInstance*>(n)) tree.drawables_.push_back(v);
      const auto at = static_cast<uint32_t>(tree.render_list_.size());
      tree.render_list_.push_back(RenderEntry{n, parent, at + 1, kind});
      bool kept = kind != RenderKind::holder;
      for (size_t i = 0; i < n->child_count(); ++i) kept = visit(n->child(i), static_cast<int32_t>(at)) || kept;
      if (!kept) {
        tree.render_list_.resize(at);  // nothing below is drawn: the holder goes again
        return false;
      }
      tree.render_list_[at].end = static_cast<uint32_t>(tree.render_list_.size());
      return true;
    }
  };
  if (root_) Gather{*this}.visit(root_.get(), -1);
}

template <class Call>
void SceneTree::walk_list(const std::vector<Node*>& list, uint64_t Node::*mark, uint64_t pass, Call&& call) {
  if (walks_dirty_) gather_walks();
  // A callback may add, free or wake nodes: the list is gathered again and the walk goes on with
  // the nodes not called yet in this pass, so no node is called twice or after it is gone.
  for (size_t i = 0; i < list.size(); ++i) {
    Node* n = list[i];
    if (n->*mark == pass) continue;
    n->*mark = pass;
    if (!n->is_queued_for_deletion() && n->can_process()) call(n);
    if (walks_dirty_) {
      gather_walks();
      i = static_cast<size_t>(-1);
    }
  }
}

void SceneTree::process(double dt) {
  walk_list(processing_, &Node::walked_, ++frame_walks_, [dt](Node* n) {
    if (n->wants_process()) n->process(dt);
  });
}

void SceneTree::physics_process(double dt) {
  walk_list(stepping_, &Node::stepped_, ++step_walks_, [dt](Node* n) {
    if (n->wants_physics_process()) n->physics_process(dt);
  });
}

const std::vector<VisualInstance*>& SceneTree::drawables() {
  if (walks_dirty_) gather_walks();
  return drawables_;
}

const std::vector<SceneTree::RenderEntry>& SceneTree::render_list() {
  if (walks_dirty_) gather_walks();
  return render_list_;
}

}  // namespace engine
