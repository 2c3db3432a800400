// A triangle collision shape made ready ahead of its use. Making one copies the faces, drops the
// unusable ones (non-finite or degenerate, as StaticBody::add_triangles does) and builds the
// search tree that queries walk, which is the costly part of taking a large triangle shape into
// the world. A static body given it later (StaticBody::add_mesh) only enters it in the broadphase,
// so the tree can be built in small pieces of time-sliced work and the body added at once.
//
// Immutable once made and shared by every body that holds it; it needs no collision world. A body
// placed with a scale other than 1 builds its own stretched copy instead.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/scene/mesh.h"

namespace engine {

namespace physics_detail {
struct PreparedMesh;
}

class CollisionMesh {
 public:
  // Null when no usable face is left.
  static std::shared_ptr<const CollisionMesh> build(const TriangleShape& triangles);
  ~CollisionMesh();
  CollisionMesh(const CollisionMesh&) = delete;
  CollisionMesh& operator=(const CollisionMesh&) = delete;

  // The faces it was made of, unusable ones left out, and whether rays see their back faces.
  const TriangleShape& triangles() const;
  size_t face_count() const { return triangles().faces.size() / 3; }

 private:
  friend struct physics_detail::PreparedMesh;
  CollisionMesh();
  std::unique_ptr<physics_detail::PreparedMesh> prepared_;
};

using CollisionMeshRef = std::shared_ptr<const CollisionMesh>;

}  // namespace engine
