// The scene tree that holds the running world scene: groups, deferred frees, pause, values that
// survive a reload of the world scene, and callbacks that run after the next drawn frame.
#pragma once

#include "engine/scene/node.h"
#include "engine/scene/shader_globals.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Camera;
class VisualInstance;

class SceneTree {
 public:
  SceneTree();
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  // The root is always present; the world scene is one child of it.
  Node* root() const { return root_.get(); }
  Node* current_scene() const { return current_scene_; }
  // Puts a new world scene in place of the current one (the old one is freed at once).
  Node* set_current_scene(std::unique_ptr<Node> scene);
  // Builds a fresh world scene with `factory` and swaps it in; on a null result the current scene
  // stays and the answer is false. Values set with set_persistent survive either way.
  bool reload_current_scene(const std::function<std::unique_ptr<Node>()>& factory);

  // A keyed value held by the tree itself, so it outlives the world scene.
  void set_persistent(const std::string& key, std::shared_ptr<void> value);
  std::shared_ptr<void> persistent(const std::string& key) const;

  // Groups: members in the order they joined.
  const std::vector<Node*>& nodes_in_group(const std::string& group) const;
  // Sets a property on every member of a group (for example a visibility range).
  void set_group(const std::string& group, const std::string& key, const Variant& value);

  // Nodes queued for deletion are freed here, at the end of each frame.
  void flush_deletions();
  size_t pending_deletions() const { return deletion_queue_.size(); }

  // Pauses the whole scene; nodes with ProcessMode::always keep processing.
  bool paused = false;

  // Runs `fn` once, after the next frame has been drawn.
  void call_after_next_frame(std::function<void()> fn);
  // Frees `node` (queue_free) once the next frame has been drawn, unless it left the tree before
  // (its parent went first and took it along): the holders of one-frame shader warm-ups. A node
  // outside any tree is freed at once and the answer is false.
  static bool free_after_next_frame(Node* node);
  // Called by the main loop after drawing: runs the callbacks registered so far; those that a
  // callback registers wait for the frame after.
  void run_after_frame_callbacks();

  // Frame and fixed-step callbacks of every node that asked for them and may process now, parents
  // before children. A node that joins (or asks) during the walk is called in the same walk.
  void process(double dt);
  void physics_process(double dt);

  // The drawable nodes (VisualInstance) inside the tree, parents before children, visible or not.
  // Like the lists the two walks above use, it is gathered again only after the tree has changed
  // (a node entered or left, or asked for or stopped its callbacks), not on every call.
  const std::vector<VisualInstance*>& drawables();

  // What drawing needs of the tree, kept like the lists above: every node the renderer acts on
  // (drawables, lights, world environments, render targets) and every ancestor of one, depth first,
  // parents before children. Each entry knows its nearest listed ancestor and where its subtree
  // ends, so a walk composes transforms from the parent's entry and skips a hidden node's subtree
  // in one step: nodes that hold nothing drawn below them (bodies, plain holders) are never visited.
  // `other` is a drawable of a kind the renderer has no way to draw (it still counts as one).
  enum class RenderKind : uint8_t { holder, mesh, batch, particles, label, other, light, environment, target };
  struct RenderEntry {
    Node* node = nullptr;
    int32_t parent = -1;  // entry index, -1 for the root
    uint32_t end = 0;     // one past the last entry of this node's subtree
    RenderKind kind = RenderKind::holder;
  };
  const std::vector<RenderEntry>& render_list();

  // The camera the renderer draws through (null: nothing is drawn in 3D).
  Camera* current_camera = nullptr;

  // The global shader parameters every program of this tree's drawing reads (the renderer takes
  // them from here each frame).
  ShaderGlobals shader_globals;

  // Frame counter the main loop advances after each drawn frame.
  uint64_t frames_drawn = 0;

 private:
  friend class Node;
  void register_group(Node* node, const std::string& group);
  void unregister_group(Node* node, const std::string& group);
  void queue_delete(Node* node);
  void forget(Node* node);  // a node leaving the tree: out of the deletion queue
  void walks_changed() { walks_dirty_ = true; }
  void gather_walks();
  template <class Call>
  void walk_list(const std::vector<Node*>& list, uint64_t Node::*mark, uint64_t pass, Call&& call);

  std::unique_ptr<Node> root_;
  Node* current_scene_ = nullptr;
  std::map<std::string, std::shared_ptr<void>> persistent_;
  std::map<std::string, std::vector<Node*>> groups_;
  std::vector<Node*> deletion_queue_;
  std::vector<std::function<void()>> after_frame_;
  bool walks_dirty_ = true;
  std::vector<Node*> processing_, stepping_;
  std::vector<VisualInstance*> drawables_;
  std::vector<RenderEntry> render_list_;
  uint64_t frame_walks_ = 0, step_walks_ = 0;
};

}  // namespace engine
