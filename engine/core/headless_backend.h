// The backend without window, GPU or audio device: tests and display-less runs. It counts the
// frames it would draw and present, and lets a test inject events and held keys.
#pragma once

#include "engine/core/backend.h"

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace engine {

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(int width = 1280, int height = 720) { set_viewport_size(width, height); }

  std::string name() const override { return "headless"; }
  bool is_headless() const override { return true; }
  void poll_events(std::vector<InputEvent>& out) override;
  bool is_key_held(Key key) const override { return held_.count(key) != 0; }
  int viewport_width() const override { return width_; }
  int viewport_height() const override { return height_; }
  void draw(SceneTree& tree) override;
  void present() override { ++frames_presented_; }

  // Queued for the next poll. A key event also updates the held keys (an echo changes nothing),
  // a resize event with a positive size changes the viewport as the event is polled.
  void inject_event(const InputEvent& event) { pending_.push_back(event); }
  void set_key_held(Key key, bool held);
  // Sizes below 1 pixel become 1, so a viewport never divides by zero.
  void set_viewport_size(int width, int height);

  uint64_t frames_drawn() const { return frames_drawn_; }
  uint64_t frames_presented() const { return frames_presented_; }
  uint64_t polls() const { return polls_; }
  const SceneTree* last_drawn_tree() const { return last_tree_; }
  // What the last frame would have drawn through the current camera: visible drawable nodes
  // (meshes, batches, particles, labels) whose render layers the camera sees, in total and per
  // render layer bit (0..19); tests read these in place of pixels.
  int objects_drawn() const { return objects_drawn_; }
  int layer_draws(int bit) const { return bit >= 0 && bit < 20 ? layer_draws_[static_cast<size_t>(bit)] : 0; }

 private:
  std::vector<InputEvent> pending_;
  std::set<Key> held_;
  int width_ = 1;
  int height_ = 1;
  uint64_t frames_drawn_ = 0;
  uint64_t frames_presented_ = 0;
  uint64_t polls_ = 0;
  const SceneTree* last_tree_ = nullptr;
  int objects_drawn_ = 0;
  std::array<int, 20> layer_draws_{};
};

}  // namespace engine
