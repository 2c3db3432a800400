// An off-screen picture drawn by the renderer with its own camera into `texture`: mirrors,
// the wardrobe view, the map cross-fade. With `own_world` it draws only its own subtree (a separate
// little world); otherwise it draws the main scene through its camera.
#pragma once

#include "engine/scene/environment.h"
#include "engine/scene/node.h"
#include "engine/scene/texture.h"

namespace engine {

class Camera;

class RenderTarget : public Node {
 public:
  enum class UpdateMode { disabled, once, always };
  static constexpr int MAX_SIZE = 4096;

  explicit RenderTarget(std::string name = {}) : Node(std::move(name)), texture_(std::make_shared<Texture>()) {}

  int width = 256, height = 256;  // clamped into 1..MAX_SIZE when drawn
  Camera* camera = nullptr;       // must stay alive while set (a child of this node is simplest)
  UpdateMode update_mode = UpdateMode::once;
  bool transparent_background = false;
  bool own_world = false;
  EnvironmentRef environment;     // null: the camera's or the world's

  // Asks for one more drawing (with UpdateMode::once it is drawn at the next frame, then not again).
  void request_update() { pending_ = true; }
  bool wants_draw() const { return update_mode == UpdateMode::always || (update_mode == UpdateMode::once && pending_); }
  void mark_drawn() { pending_ = false; }

  const TextureRef& texture() const { return texture_; }

 private:
  TextureRef texture_;
  bool pending_ = true;
};

}  // namespace engine
