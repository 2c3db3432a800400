#include "engine/scene/node.h"

#include "engine/scene/scene_tree.h"

#include <algorithm>

namespace engine {

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
  // Children go first, deepest first, so every node still sees its parent while it is destroyed.
  while (!children_.empty()) {
    children_.pop_back();
  }
}

Node* Node::add_child(std::unique_ptr<Node> child) {
  if (!child) return nullptr;
  // Refused: the node itself, a node owned by another parent, or an ancestor (which would make a
  // cycle). Each is already owned elsewhere, so the handle is released, never deleted: deleting it
  // would free a node that its real owner still holds.
  if (child->parent_ != nullptr || child.get() == this) {
    child.release();
    return nullptr;
  }
  for (const Node* p = parent_; p != nullptr; p = p->parent_) {
    if (p == child.get()) {
      child.release();
      return nullptr;
    }
  }
  Node* raw = child.get();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  if (tree_ != nullptr) raw->enter_tree(tree_);
  return raw;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::unique_ptr<Node>& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Node> owned = std::move(*it);
  children_.erase(it);
  if (owned->tree_ != nullptr) owned->exit_tree();
  owned->parent_ = nullptr;
  return owned;
}

void Node::reparent(Node* new_parent) {
  if (new_parent == nullptr || parent_ == nullptr || new_parent == parent_) return;
  // Refuse to move a node under its own subtree.
  for (Node* p = new_parent; p != nullptr; p = p->parent_) {
    if (p == this) return;
  }
  std::unique_ptr<Node> self = parent_->remove_child(this);
  new_parent->add_child(std::move(self));
}

void Node::queue_free() {
  if (queued_for_deletion_) return;
  queued_for_deletion_ = true;
  if (tree_ != nullptr) {
    tree_->queue_delete(this);
  } else if (parent_ != nullptr) {
    parent_->remove_child(this);  // the returned owner goes out of scope: freed now
  }
}

bool Node::can_process() const {
  if (tree_ == nullptr) return false;
  for (const Node* n = this; n != nullptr; n = n->parent_) {
    if (n->process_mode == ProcessMode::always) return true;
    if (n->process_mode == ProcessMode::pausable) return !tree_->paused;
  }
  return !tree_->paused;
}

Transform3D Node::global_transform() const {
  Transform3D t = transform;
  for (const Node* p = parent_; p != nullptr; p = p->parent_) t = p->transform * t;
  return t;
}

void Node::set_global_transform(const Transform3D& t) {
  if (parent_ == nullptr) {
    transform = t;
  } else {
    transform = parent_->global_transform().inverse() * t;
  }
}

void Node::set_rotation_scale(const vec3& euler, const vec3& scale) {
  mat3 b = basis_from_euler(euler);
  b[0] *= scale.x;
  b[1] *= scale.y;
  b[2] *= scale.z;
  transform.basis = b;
}

bool Node::is_visible_in_tree() const {
  for (const Node* n = this; n != nullptr; n = n->parent_) {
    if (!n->visible) return false;
  }
  return true;
}

void Node::add_to_group(const std::string& group) {
  if (!groups_.insert(group).second) return;
  if (tree_ != nullptr) tree_->register_group(this, group);
}

void Node::remove_from_group(const std::string& group) {
  if (groups_.erase(group) == 0) return;
  if (tree_ != nullptr) tree_->unregister_group(this, group);
}

const Variant* Node::get_meta(const std::string& key) const {
  auto it = meta_.find(key);
  return it == meta_.end() ? nullptr : &it->second;
}

void Node::set_property(const std::string& key, const Variant& value) {
  // The one property every node understands; drawable nodes add their own.
  if (key == "visibility_range_end") {
    if (const double* d = std::get_if<double>(&value)) visibility_range_end = static_cast<float>(*d);
  } else if (key == "visibility_range_begin") {
    if (const double* d = std::get_if<double>(&value)) visibility_range_begin = static_cast<float>(*d);
  } else if (key == "visible") {
    if (const bool* b = std::get_if<bool>(&value)) visible = *b;
  }
}

void Node::set_process(bool on) {
  if (wants_process_ == on) return;
  wants_process_ = on;
  if (tree_ != nullptr) tree_->walks_changed();
}

void Node::set_physics_process(bool on) {
  if (wants_physics_ == on) return;
  wants_physics_ = on;
  if (tree_ != nullptr) tree_->walks_changed();
}

void Node::enter_tree(SceneTree* tree) {
  tree_ = tree;
  tree->walks_changed();
  for (const std::string& g : groups_) tree->register_group(this, g);
  if (queued_for_deletion_) tree->queue_delete(this);
  on_enter_tree();
  // Children enter after their parent, in order. Index loop: a child may add siblings here. A child
  // added by an on_enter_tree above has already entered through add_child; it must not enter twice.
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i]->tree_ != tree) children_[i]->enter_tree(tree);
  }
}

void Node::exit_tree() {
  // Children leave before their parent, last first.
  // A notification may remove siblings meanwhile, hence the bounds and state checks.
  for (size_t i = children_.size(); i-- > 0;) {
    if (i < children_.size() && children_[i]->tree_ != nullptr) children_[i]->exit_tree();
  }
  on_exit_tree();
  // Index loop: a hook may connect another hook.
  for (size_t i = 0; i < exit_hooks_.size(); ++i) {
    auto hook = exit_hooks_[i];
    hook(*this);
  }
  SceneTree* tree = tree_;
  for (const std::string& g : groups_) tree->unregister_group(this, g);
  tree->forget(this);
  tree->walks_changed();
  tree_ = nullptr;
}

}  // namespace engine
