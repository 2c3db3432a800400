/*
 * Copies the usable faces of a triangle shape and builds Bullet's search tree over them, once, for
 * sharing between bodies. The face list, the index list, the mesh view and the tree live together
 * in one PreparedMesh because the later ones point into the earlier ones.
 */
#include "engine/physics/collision_mesh.h"

#include "engine/physics/bullet_bridge.h"

namespace engine {

using namespace physics_detail;

// Bullet reads the kept corners straight out of the face list.
static_assert(sizeof(vec3) == 3 * sizeof(float), "corners must be three packed floats");

CollisionMesh::CollisionMesh() : prepared_(std::make_unique<PreparedMesh>()) {}
CollisionMesh::~CollisionMesh() = default;

const TriangleShape& CollisionMesh::triangles() const { return prepared_->kept; }

std::shared_ptr<const CollisionMesh> CollisionMesh::build(const TriangleShape& triangles) {
  std::shared_ptr<CollisionMesh> made(new CollisionMesh());
  PreparedMesh& p = *made->prepared_;
  p.kept.backface_collision = triangles.backface_collision;
  // Corners left over after the last whole triple are ignored.
  const size_t faces = triangles.faces.size() / 3;
  p.kept.faces.reserve(faces * 3);
  for (size_t f = 0; f < faces; ++f) {
    const vec3& a = triangles.faces[3 * f];
    const vec3& b = triangles.faces[3 * f + 1];
    const vec3& c = triangles.faces[3 * f + 2];
    if (!usable_face(a, b, c)) continue;
    p.kept.faces.insert(p.kept.faces.end(), {a, b, c});
  }
  if (p.kept.faces.empty()) return nullptr;
  p.indices.resize(p.kept.faces.size());
  // Faces share no corners, so corner i simply has index i.
  for (size_t i = 0; i < p.indices.size(); ++i) p.indices[i] = static_cast<int>(i);
  const int count = static_cast<int>(p.kept.faces.size());
  // Bullet keeps these pointers, so neither list may grow or move from here on.
  p.mesh = std::make_unique<btTriangleIndexVertexArray>(count / 3, p.indices.data(), 3 * static_cast<int>(sizeof(int)),
                                                        count, &p.kept.faces[0].x, static_cast<int>(sizeof(vec3)));
  p.shape = std::make_unique<btBvhTriangleMeshShape>(p.mesh.get(), true, true);
  return made;
}

}  // namespace engine
