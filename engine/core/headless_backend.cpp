#include "engine/core/headless_backend.h"

#include "engine/scene/camera.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/visual_instance.h"

#include <bit>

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

void HeadlessBackend::draw(SceneTree& tree) {
  ++frames_drawn_;
  last_tree_ = &tree;
  objects_drawn_ = 0;
  layer_draws_.fill(0);
  if (tree.current_camera == nullptr) return;
  // The visible drawables that the camera's cull mask lets through; hidden nodes hide their
  // subtree, as they do on screen. The tree's render list gives both in one pass: a hidden entry
  // skips to the end of its subtree.
  const uint32_t mask = tree.current_camera->cull_mask;
  const std::vector<SceneTree::RenderEntry>& list = tree.render_list();
  // The nodes lie apart in memory: each is asked for a few entries before it is read.
  constexpr size_t AHEAD = 8;
  for (size_t i = 0; i < list.size();) {
    if (i + AHEAD < list.size()) __builtin_prefetch(list[i + AHEAD].node);
    const SceneTree::RenderEntry& e = list[i];
    if (!e.node->visible) {
      i = e.end;
      continue;
    }
    ++i;
    if (e.kind == SceneTree::RenderKind::holder || e.kind >= SceneTree::RenderKind::light) continue;
    const auto* v = static_cast<const VisualInstance*>(e.node);
    const uint32_t seen = v->layers & mask;
    if (seen == 0 || v->cast_shadow == ShadowCasting::shadows_only) continue;
    ++objects_drawn_;
    for (uint32_t bits = seen & ((1u << layer_draws_.size()) - 1); bits != 0; bits &= bits - 1) {
      ++layer_draws_[static_cast<size_t>(std::countr_zero(bits))];
    }
  }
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
