// The scene tree: nodes own their children, freeing a node frees its subtree, and a node queued
// for deletion is freed at the end of the frame by its tree.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/variant.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {

class SceneTree;

// How a node behaves while the whole scene is paused.
enum class ProcessMode { inherit, pausable, always };

class Node {
 public:
  explicit Node(std::string name = {});
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // ---- hierarchy ----
  // Takes ownership; the child enters the tree if this node is inside one. Returns the child.
  Node* add_child(std::unique_ptr<Node> child);
  template <class T, class... Args>
  T* add(Args&&... args) {
    return static_cast<T*>(add_child(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  // Detaches a child (it exits the tree) and hands ownership back.
  std::unique_ptr<Node> remove_child(Node* child);
  // Moves this node under another parent, keeping its local transform.
  void reparent(Node* new_parent);
  Node* parent() const { return parent_; }
  size_t child_count() const { return children_.size(); }
  Node* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  const std::vector<std::unique_ptr<Node>>& children() const { return children_; }
  // Inside a tree: freed (with its subtree) when the tree flushes its deletions at the end of the
  // frame. Outside any tree: a child is removed from its parent and freed at once; a parentless
  // node is only marked, its owner decides.
  void queue_free();
  bool is_queued_for_deletion() const { return queued_for_deletion_; }
  SceneTree* tree() const { return tree_; }
  bool is_inside_tree() const { return tree_ != nullptr; }

  // ---- notifications ----
  virtual void on_enter_tree() {}
  virtual void on_exit_tree() {}
  // Hooks run after on_exit_tree (used by components that keep per-node data).
  void connect_exit(std::function<void(Node&)> hook) { exit_hooks_.push_back(std::move(hook)); }
  // Frame and fixed-step callbacks, called by the main loop for nodes that ask for them.
  virtual void process(double /*dt*/) {}
  virtual void physics_process(double /*dt*/) {}
  void set_process(bool on);
  void set_physics_process(bool on);
  bool wants_process() const { return wants_process_; }
  bool wants_physics_process() const { return wants_physics_; }
  ProcessMode process_mode = ProcessMode::inherit;
  // Whether this node processes now, given the tree's pause state.
  bool can_process() const;

  // ---- 3D placement (nodes that are not 3D simply keep the identity) ----
  Transform3D transform;  // local
  Transform3D global_transform() const;
  void set_global_transform(const Transform3D& t);
  vec3 position() const { return transform.origin; }
  void set_position(const vec3& p) { transform.origin = p; }
  vec3 global_position() const { return global_transform().origin; }
  // Replaces the basis by Ry(yaw) Rx(pitch) Rz(roll) times the scale.
  void set_rotation_scale(const vec3& euler, const vec3& scale = vec3(1.0f));

  bool visible = true;
  bool is_visible_in_tree() const;
  uint32_t layers = 1;                  // render layers (bit mask)
  float visibility_range_begin = 0.0f;  // metres from the camera; 0 = no limit
  float visibility_range_end = 0.0f;    // 0 = unlimited

  // ---- groups and metadata ----
  void add_to_group(const std::string& group);
  void remove_from_group(const std::string& group);
  bool is_in_group(const std::string& group) const { return groups_.count(group) != 0; }
  const std::set<std::string>& groups() const { return groups_; }
  void set_meta(const std::string& key, Variant value) { meta_[key] = std::move(value); }
  const Variant* get_meta(const std::string& key) const;
  bool has_meta(const std::string& key) const { return meta_.count(key) != 0; }
  void remove_meta(const std::string& key) { meta_.erase(key); }

  // Group-wide properties: set by SceneTree::set_group on every member.
  virtual void set_property(const std::string& /*key*/, const Variant& /*value*/);

 private:
  friend class SceneTree;
  void enter_tree(SceneTree* tree);
  void exit_tree();

  std::string name_;
  Node* parent_ = nullptr;
  SceneTree* tree_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::function<void(Node&)>> exit_hooks_;
  std::set<std::string> groups_;
  std::map<std::string, Variant> meta_;
  bool queued_for_deletion_ = false;
  bool wants_process_ = false;
  bool wants_physics_ = false;
  uint64_t walked_ = 0, stepped_ = 0;  // the tree's last frame and step walks that called this node
};

}  // namespace engine
