#include "engine/core/headless_backend.h"

#include "engine/scene/camera.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/visual_instance.h"

namespace engine {

void HeadlessBackend::poll_events(std::vector<InputEvent>& out) {
  ++polls_;
  for (const InputEvent& e : pending_) {
    if (e.type == EventType::key && !e.echo) set_key_held(e.key, e.pressed);
    if (e.type == EventType::resize && e.width > 0 && e.height > 0) set_viewport_size(e.width, e.height);
    if (e.type == EventType::focus_lost) held_.clear();  // no release arrives for keys held then
    out.push_back(e);
  }
  pending_.clear();
}

namespace {

// Counts the visible drawables under `node` that the camera's cull mask lets through. Hidden
// nodes hide their subtree, as they do on screen.
void count_drawables(const Node* node, uint32_t mask, int& total, std::array<int, 20>& layers) {
  if (node == nullptr || !node->visible) return;
  if (const auto* v = dynamic_cast<const VisualInstance*>(node)) {
    if ((v->layers & mask) != 0 && v->cast_shadow != ShadowCasting::shadows_only) {
      ++total;
      for (size_t bit = 0; bit < layers.size(); ++bit) {
        if ((v->layers & mask & (1u << bit)) != 0) ++layers[bit];
      }
    }
  }
  for (const auto& child : node->children()) count_drawables(child.get(), mask, total, layers);
}

}  // namespace

void HeadlessBackend::draw(SceneTree& tree) {
  ++frames_drawn_;
  last_tree_ = &tree;
  objects_drawn_ = 0;
  layer_draws_.fill(0);
  if (tree.current_camera == nullptr) return;
  count_drawables(tree.root(), tree.current_camera->cull_mask, objects_drawn_, layer_draws_);
}

void HeadlessBackend::set_key_held(Key key, bool held) {
  if (key == Key::unknown) return;
  if (held) {
    held_.insert(key);
  } else {
    held_.erase(key);
  }
}

void HeadlessBackend::set_viewport_size(int width, int height) {
  width_ = width < 1 ? 1 : width;
  height_ = height < 1 ? 1 : height;
}

}  // namespace engine
