// A floating kinematic body: a scene node with one box or capsule that game code moves by sweeps.
// No gravity, no floor snapping, no floor or wall distinction: a move slides along whatever it meets
// and reports each collision. The node's own placement is the body's; the shape sits at `centre` in
// the node's frame and turns with the node's yaw (its basis), so the car's box turns with the car.
//
// The body stands on its own collision layer (0 = on none, so no query sees it) and moves against the
// shapes on its mask. It never collides with itself.
#pragma once

#include "engine/physics/physics_world.h"
#include "engine/scene/node.h"

namespace engine {

class CharacterBody : public Node {
 public:
  static constexpr float SAFE_MARGIN = 0.001f;  // gap kept to surfaces after a move (m)
  static constexpr int MAX_SLIDES = 4;          // sweeps per move_and_slide

  explicit CharacterBody(PhysicsWorld& world, std::string name = {}, uint32_t layer = 0, uint32_t mask = 1);
  ~CharacterBody() override;

  // Full edge lengths; centre in the node's frame.
  void set_box(const vec3& size, const vec3& centre = vec3(0.0f));
  // Total height, caps included, upright.
  void set_capsule(float radius, float height, const vec3& centre = vec3(0.0f));
  const CollisionShape& shape() const { return shape_; }
  const vec3& shape_centre() const { return centre_; }

  uint32_t collision_layer() const;
  void set_collision_layer(uint32_t layer);
  uint32_t collision_mask() const { return mask_; }
  void set_collision_mask(uint32_t mask) { mask_ = mask; }
  // Bodies this one passes through (besides itself).
  std::vector<const Node*> exclude;

  // Moves by velocity * dt, sliding along collisions (up to MAX_SLIDES sweeps). Afterwards `velocity`
  // has lost the parts that pointed into the surfaces met, and slide_collisions() lists them in order.
  // Returns whether anything was hit.
  bool move_and_slide(double dt);
  const std::vector<Collision>& slide_collisions() const { return collisions_; }
  vec3 velocity{0.0f};

  // Moves by `motion` until the first collision; answers whether it hit (and the collision, if asked).
  bool move_and_collide(const vec3& motion, Collision* collision = nullptr);

  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void rebuild_shape();

  std::unique_ptr<physics_detail::BodyCore> core_;
  CollisionShape shape_ = CollisionShape::capsule(0.31f, 1.86f);
  vec3 centre_{0.0f};
  uint32_t mask_ = 1;
  std::vector<Collision> collisions_;
};

}  // namespace engine
