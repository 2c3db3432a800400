// Internal to engine/physics: the Bullet side of the collision world. Only the .cpp files of this folder
// include it, so no Bullet type reaches a header that game code sees.
#pragma once

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/physics/collision_mesh.h"
#include "engine/physics/physics_world.h"

namespace engine::physics_detail {

inline btVector3 to_bt(const vec3& v) {
  return {v.x, v.y, v.z};
}
inline vec3 to_vec3(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}

// A rigid placement (rotation and translation) and the per-axis scale split off a general transform.
struct Placement {
  btTransform rigid;
  vec3 scale{1.0f};
  bool valid = false;
};
Placement split_transform(const Transform3D& t);
btTransform rigid_of(const Transform3D& t);

// A convex Bullet shape for `shape`, stretched by `scale` and grown by `margin`; null when unusable.
std::unique_ptr<btConvexShape> make_convex(const CollisionShape& shape, const vec3& scale, float margin);

// Whether a face can be hit at all: finite corners and a non-zero area.
bool usable_face(const vec3& a, const vec3& b, const vec3& c);

// What a CollisionMesh holds: its kept faces, which Bullet reads in place (three floats a corner,
// one index a corner), and the search tree built over them.
struct PreparedMesh {
  TriangleShape kept;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;

  static const PreparedMesh& of(const CollisionMesh& m) { return *m.prepared_; }
};

// One collision shape of a body: one Bullet collision object.
struct ShapeRecord {
  BT_DECLARE_ALIGNED_ALLOCATOR();
  BodyCore* body = nullptr;
  int index = 0;
  Variant meta;
  Transform3D local;
  bool is_mesh = false;
  bool two_sided = true;  // rays see its back faces
  CollisionShape convex;  // when !is_mesh
  // Triangle meshes keep their corners, stretched by baked_scale, as Bullet reads them in place;
  // a prepared mesh lends its own tree instead while the body is placed at scale 1.
  vec3 baked_scale{1.0f};
  std::vector<float> vertices;
  std::vector<int> indices;
  CollisionMeshRef prepared;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::shared_ptr<btCollisionShape> shape;
  btCollisionObject object;
  vec3 shape_scale{1.0f};  // scale the current Bullet shape was made for
  bool in_world = false;
};

// What a static or character body shares: its node, layer, shapes and standing in the world.
struct BodyCore {
  WorldState* world = nullptr;  // null once the world is gone
  Node* owner = nullptr;
  uint32_t layer = 0;
  uint32_t mask = 0;
  bool active = true;   // false while its node is out of a tree it had entered
  bool dirty = false;   // placement to be re-read before the next query
  bool moving = false;  // character bodies: placement checked before every query
  Transform3D placed;   // the global transform the shapes were placed with
  std::vector<std::unique_ptr<ShapeRecord>> shapes;

  void mark_dirty();
  void add_record(std::unique_ptr<ShapeRecord> record);
  void clear();
  void set_active(bool on);
  // Places every shape at the owner's current global transform.
  void place();
  void place_one(ShapeRecord& record);  // at `placed`
  void detach();                        // leaves the world for good
};

// Which shapes a query sees.
struct Filter {
  uint32_t mask = ALL_LAYERS;
  const std::vector<const Node*>* exclude = nullptr;
  const BodyCore* self = nullptr;
  bool accepts(const btCollisionObject* object) const;
};

struct Contact {
  const ShapeRecord* record = nullptr;
  vec3 point{0.0f};   // on the other shape
  vec3 normal{0.0f};  // from the other shape toward the query shape
  float distance = 0.0f;
};

struct CastOutcome {
  float safe = 1.0f;
  float unsafe = 1.0f;
  bool hit = false;
};

struct WorldState {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::unordered_set<BodyCore*> bodies;
  std::vector<BodyCore*> dirty;
  std::vector<BodyCore*> movers;
  size_t live_shapes = 0;

  ~WorldState();
  // Brings every pending body, and every moved one on a layer of `mask`, up to date; called at the
  // start of each query with the query's mask.
  void refresh(uint32_t mask = ALL_LAYERS);
  void forget(BodyCore* body);

  // Calls visit for each contact of `shape` at `at` closer than `threshold`; visit returns false to stop.
  void contacts(const btConvexShape& shape, const btTransform& at, const Filter& filter, float threshold,
                const std::function<bool(const Contact&)>& visit);
  bool overlaps(const btConvexShape& shape, const btTransform& at, const Filter& filter);
  // The deepest contact closer than `threshold`, if any.
  bool deepest(const btConvexShape& shape, const btTransform& at, const Filter& filter, float threshold,
               Contact& out);
  // Sweeps with the safe and unsafe fractions refined by overlap tests.
  CastOutcome cast(const btConvexShape& shape, const btTransform& from, const vec3& motion,
                   const Filter& filter);
};

// The collision report for a moving body whose sweep stopped at `unsafe`.
Collision describe(const Contact& contact, const vec3& travel, const vec3& remainder);

}  // namespace engine::physics_detail
