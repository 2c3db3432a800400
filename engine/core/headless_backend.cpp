#include "engine/core/headless_backend.h"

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
