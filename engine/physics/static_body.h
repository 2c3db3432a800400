// A static collision body: a scene node whose shapes take part in the world's queries at the node's
// global placement. The body leaves the world when the node is freed (or the world goes first).
//
// Placement is read when shapes are added, when the node enters a tree and when update_transform() is
// called; a body whose node (or an ancestor) is moved later must call update_transform(). Scale in the
// placement stretches the shapes (boxes per axis, round shapes by the larger horizontal factor).
#pragma once

#include "engine/physics/collision_mesh.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/mesh.h"
#include "engine/scene/node.h"

namespace engine {

class StaticBody : public Node {
 public:
  explicit StaticBody(PhysicsWorld& world, std::string name = {}, uint32_t layer = 1, uint32_t mask = 0);
  ~StaticBody() override;

  // Each returns the new shape's index, or -1 when the shape is unusable (non-finite, empty).
  int add_shape(const CollisionShape& shape, const Transform3D& local = {}, Variant meta = {});
  int add_box(const vec3& size, const Transform3D& local = {}, Variant meta = {}) {
    return add_shape(CollisionShape::box(size), local, std::move(meta));
  }
  // Upright along the local y axis.
  int add_cylinder(float radius, float height, const Transform3D& local = {}, Variant meta = {}) {
    return add_shape(CollisionShape::cylinder(radius, height), local, std::move(meta));
  }
  // A concave triangle shape; degenerate and non-finite faces are dropped.
  int add_triangles(const TriangleShape& triangles, const Transform3D& local = {}, Variant meta = {});
  // A triangle shape made ready beforehand: its search tree is shared, not rebuilt, so adding it
  // costs a broadphase entry (unless the body is scaled, when it builds a stretched copy).
  int add_mesh(CollisionMeshRef mesh, const Transform3D& local = {}, Variant meta = {});
  void clear_shapes();
  size_t shape_count() const;

  void set_shape_meta(int shape, Variant meta);
  const Variant* shape_meta(int shape) const;

  uint32_t collision_layer() const;
  void set_collision_layer(uint32_t layer);
  // Kept for completeness: static bodies never query, so their mask is not used by the world.
  uint32_t collision_mask() const;
  void set_collision_mask(uint32_t mask);

  // Re-reads the node's global placement before the next query.
  void update_transform();

  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  std::unique_ptr<physics_detail::BodyCore> core_;
};

}  // namespace engine
