/*
 * Keeps scene bodies mirrored as Bullet collision objects and answers ray, overlap and sweep
 * queries against them. A BodyCore owns shape records and is placed lazily: changes mark it dirty,
 * and WorldState::refresh() places the pending bodies and the moved ones that the query's mask can
 * see. Hence the public queries refresh before they touch the Bullet world. A Filter then picks
 * candidates by layer, mask and exclusions. Overlap and deepest-contact tests both run through
 * contacts(), and cast() combines Bullet's sweep with repeated overlap tests.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_bridge.h"
#include "engine/scene/node.h"

namespace engine {
namespace physics_detail {

bool usable_face(const vec3& a, const vec3& b, const vec3& c) {
  if (!finite(a) || !finite(b) || !finite(c)) return false;
  const vec3 n = glm::cross(b - a, c - a);
  // The cross product is twice the area, squared here. A right triangle with 1 mm legs gives 1e-12
  // and is kept; one with 0.1 mm legs gives 1e-16 and is dropped.
  return glm::dot(n, n) > 1e-14f;  // degenerate: no face to hit
}

namespace {

// A sweep that meets a surface at less than this (cosine between motion and normal) only grazes it:
// sliding flush along a wall must not count as running into it.
constexpr float GRAZING = 1e-3f;
// Casts refine their fractions down to this distance along the motion (m).
constexpr float CAST_PRECISION = 1e-4f;
// Half-width of the window around Bullet's time of impact that the refinement starts from (m).
constexpr float CAST_WINDOW = 0.005f;

bool finite_transform(const Transform3D& t) {
  return finite(t.origin) && finite(t.basis[0]) && finite(t.basis[1]) && finite(t.basis[2]);
}

// Depends on the user pointer set in add_record(). A temporary probe object has none and yields
// null.
ShapeRecord* record_of(const btCollisionObject* object) {
  return object == nullptr ? nullptr : static_cast<ShapeRecord*>(object->getUserPointer());
}

// Bullet's convex tests round a box's edges by its margin; a thin one keeps corners true to size.
constexpr float BOX_MARGIN = 0.005f;

void set_margin_within(btConvexInternalShape& shape, float smallest_half) {
  // Bullet keeps box and cylinder margins inside the given extents; a thin plate needs a thinner one.
  shape.setMargin(std::min(BOX_MARGIN, std::max(1e-4f, 0.25f * smallest_half)));
}

}  // namespace

// Splits a transform into the rotation and origin Bullet can hold and a scale that has to be baked
// into the shape. Non-finite input, a vanishing axis or parallel first two axes leave through the
// early returns, before valid is set.
Placement split_transform(const Transform3D& t) {
  Placement p;
  if (!finite_transform(t)) return p;
  const vec3 c0 = t.basis[0], c1 = t.basis[1], c2 = t.basis[2];
  const float sx = glm::length(c0), sy = glm::length(c1), sz = glm::length(c2);
  if (!(sx > 1e-6f && sy > 1e-6f && sz > 1e-6f)) return p;
  // Gram-Schmidt: the rotation closest to the basis' own axes (shear is dropped).
  const vec3 x = c0 / sx;
  vec3 y = c1 - x * glm::dot(x, c1);
  const float ly = glm::length(y);
  if (!(ly > 1e-6f)) return p;
  y /= ly;
  const vec3 z = glm::cross(x, y);
  // A rotation cannot mirror, so a left-handed basis shows up as a negative z scale: axes (1,0,0),
  // (0,1,0), (0,0,-2) give a scale of (1, 1, -2).
  p.scale = vec3(sx, sy, glm::dot(z, c2) < 0.0f ? -sz : sz);
  // btMatrix3x3 takes its values row by row, so the three axes end up as columns.
  p.rigid.setBasis(btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z));
  p.rigid.setOrigin(to_bt(t.origin));
  p.valid = true;
  return p;
}

// Unlike split_transform() this has an answer for a broken basis: no rotation, at the given origin
// if that is finite.
btTransform rigid_of(const Transform3D& t) {
  Placement p = split_transform(t);
  if (p.valid) return p.rigid;
  btTransform identity;
  identity.setIdentity();
  if (finite(t.origin)) identity.setOrigin(to_bt(t.origin));
  return identity;
}

std::unique_ptr<btConvexShape> make_convex(const CollisionShape& shape, const vec3& scale, float margin) {
  // The sign of a mirrored scale can go, because these shapes look the same mirrored.
  const vec3 s = glm::abs(scale);
  if (!finite(s) || !finite(margin) || !finite(shape.size) || !finite(shape.radius) ||
      !finite(shape.height)) {
    return nullptr;
  }
  margin = std::max(0.0f, margin);
  // Round shapes cannot become elliptical, so the larger horizontal factor wins: a scale of (2, 1,
  // 3) triples the radius.
  const float radial = std::max(s.x, s.z);
  const float radius = std::fabs(shape.radius) * radial;
  constexpr float smallest = 1e-4f;
  switch (shape.kind) {
    case CollisionShape::Kind::box: {
      // Bullet wants half extents. An edge of 2 at scale 1.5 with margin 0.1 gives 1.5 + 0.1 =
      // 1.6.
      const vec3 half = glm::max(glm::abs(shape.size) * s * 0.5f + margin, vec3(smallest));
      auto box = std::make_unique<btBoxShape>(to_bt(half));
      set_margin_within(*box, std::min(half.x, std::min(half.y, half.z)));
      return box;
    }
    case CollisionShape::Kind::sphere: {
      const float r = std::fabs(shape.radius) * std::max(radial, s.y) + margin;
      return std::make_unique<btSphereShape>(std::max(r, smallest));
    }
    case CollisionShape::Kind::capsule: {
      // Bullet's capsule height is the distance between the cap centres: a total of 1.86 with
      // radius 0.31 leaves 1.24. A height below the diameter collapses to a sphere. The margin
      // goes into the radius alone, which lengthens the ends as well.
      const float straight = std::max(0.0f, std::fabs(shape.height) * s.y - 2.0f * radius);
      return std::make_unique<btCapsuleShape>(std::max(radius + margin, smallest), straight);
    }
    case CollisionShape::Kind::cylinder: {
      const vec3 half(std::max(radius + margin, smallest),
                      std::max(std::fabs(shape.height) * s.y * 0.5f + margin, smallest),
                      std::max(radius + margin, smallest));
      auto cylinder = std::make_unique<btCylinderShape>(to_bt(half));
      set_margin_within(*cylinder, std::min(half.x, half.y));
      return cylinder;
    }
  }
  return nullptr;
}

// ---- bodies ----

void BodyCore::mark_dirty() {
  // The flag keeps a body from being listed twice.
  if (world == nullptr || dirty) return;
  dirty = true;
  world->dirty.push_back(this);
}

void BodyCore::add_record(std::unique_ptr<ShapeRecord> record) {
  record->body = this;
  record->index = static_cast<int>(shapes.size());
  // The record lives on the heap behind its unique_ptr, so this raw pointer stays good when the
  // shapes vector grows.
  record->object.setUserPointer(record.get());
  record->object.setCollisionFlags(record->object.getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
  shapes.push_back(std::move(record));
  if (world == nullptr || owner == nullptr) return;
  // A body that is already placed only places its new shape; a pending one waits for its refresh.
  if (shapes.size() == 1 || !(owner->global_transform() == placed)) {
    place();
  } else {
    place_one(*shapes.back());
  }
}

// Removes the objects from the Bullet world before the records holding them are destroyed, since
// the world refers to them by address. The in_world test keeps live_shapes in step.
void BodyCore::clear() {
  for (auto& r : shapes) {
    if (r->in_world && world != nullptr) {
      world->world.removeCollisionObject(&r->object);
      --world->live_shapes;
    }
    r->in_world = false;
  }
  shapes.clear();
}

// Leaving takes effect at once, while entering waits for the next refresh(). The records keep
// their built shapes meanwhile, so coming back at the same scale builds nothing.
void BodyCore::set_active(bool on) {
  if (active == on) return;
  active = on;
  if (on) {
    mark_dirty();
  } else {
    for (auto& r : shapes) {
      if (r->in_world && world != nullptr) {
        world->world.removeCollisionObject(&r->object);
        --world->live_shapes;
      }
      r->in_world = false;
    }
  }
}

namespace {

bool rebuild_mesh(ShapeRecord& r, const vec3& scale) {
  // Re-stretch the baked corners for the new scale and build a fresh tree over them.
  const vec3 factor = scale / r.baked_scale;
  for (size_t i = 0; i + 2 < r.vertices.size(); i += 3) {
    r.vertices[i] *= factor.x;
    r.vertices[i + 1] *= factor.y;
    r.vertices[i + 2] *= factor.z;
  }
  r.baked_scale = scale;
  // The shape points at the mesh, so it is released first.
  r.shape.reset();
  r.mesh.reset();
  const int triangles = static_cast<int>(r.indices.size() / 3);
  if (triangles == 0) return false;
  r.mesh = std::make_unique<btTriangleIndexVertexArray>(
      triangles, r.indices.data(), 3 * static_cast<int>(sizeof(int)), static_cast<int>(r.vertices.size() / 3),
      r.vertices.data(), 3 * static_cast<int>(sizeof(float)));
  r.shape = std::make_unique<btBvhTriangleMeshShape>(r.mesh.get(), true, true);
  return true;
}

// The tolerance is relative to b, so a scale of 2 may differ by 2e-5. Without it, rounding in a
// rotated basis would rebuild shapes and trees for a body that merely turned.
bool same_scale(const vec3& a, const vec3& b) {
  const vec3 d = glm::abs(a - b);
  return d.x <= 1e-5f * std::fabs(b.x) && d.y <= 1e-5f * std::fabs(b.y) && d.z <= 1e-5f * std::fabs(b.z);
}

bool take_prepared(ShapeRecord& r, const vec3& scale) {
  if (same_scale(scale, vec3(1.0f))) {
    // The prepared tree as it is; the record keeps the mesh that owns it alive.
    r.mesh.reset();
    // This shared_ptr points at the prepared shape but counts references on the CollisionMesh, so
    // releasing it does not delete the shape by itself.
    r.shape = std::shared_ptr<btCollisionShape>(r.prepared, PreparedMesh::of(*r.prepared).shape.get());
    return true;
  }
  // Stretched: a copy of the corners of its own, built like any other triangle shape.
  if (r.vertices.empty()) {
    const TriangleShape& kept = r.prepared->triangles();
    r.vertices.reserve(kept.faces.size() * 3);
    r.indices.reserve(kept.faces.size());
    for (const vec3& v : kept.faces) {
      r.indices.push_back(static_cast<int>(r.vertices.size() / 3));
      r.vertices.insert(r.vertices.end(), {v.x, v.y, v.z});
    }
    r.baked_scale = vec3(1.0f);
  }
  return rebuild_mesh(r, scale);
}

}  // namespace

void BodyCore::place() {
  if (world == nullptr || owner == nullptr) return;
  // refresh() compares against this copy to tell whether a moving body's node has moved since.
  placed = owner->global_transform();
  for (auto& r : shapes) place_one(*r);
}

void BodyCore::place_one(ShapeRecord& r) {
  auto take_out = [this](ShapeRecord& s) {
    if (!s.in_world) return;
    world->world.removeCollisionObject(&s.object);
    --world->live_shapes;
    s.in_world = false;
  };
  const Placement p = split_transform(placed * r.local);
  bool usable = p.valid;
  // Just a missing shape or a changed scale costs a rebuild; plain moves and turns go on to the
  // cheap update below.
  if (usable && (!r.shape || !same_scale(p.scale, r.shape_scale))) {
    // A new shape invalidates the broadphase entry: take the object out first.
    take_out(r);
    if (r.is_mesh) {
      usable = r.prepared ? take_prepared(r, p.scale) : rebuild_mesh(r, p.scale);
    } else {
      r.shape = make_convex(r.convex, p.scale, 0.0f);
      usable = r.shape != nullptr;
    }
    r.shape_scale = p.scale;
    // The shape the object pointed at may have been freed just above, so it is repointed before
    // anything can use it.
    r.object.setCollisionShape(r.shape.get());
  }
  // An inactive body gets its shape built all the same and merely stays out of the broadphase.
  if (!usable || !active || !r.shape) {
    take_out(r);
    return;
  }
  r.object.setWorldTransform(p.rigid);
  if (r.in_world) {
    world->world.updateSingleAabb(&r.object);
  } else {
    // Filter group 1, mask 0: the broadphase never pairs bodies (nothing is simulated); queries
    // do their own filtering by layer.
    world->world.addCollisionObject(&r.object, 1, 0);
    r.in_world = true;
    ++world->live_shapes;
  }
}

void BodyCore::detach() {
  // clear() needs the world pointer to take the objects out, so it is nulled afterwards.
  clear();
  world = nullptr;
}

bool Filter::accepts(const btCollisionObject* object) const {
  const ShapeRecord* r = record_of(object);
  if (r == nullptr || !r->in_world || r->body == nullptr) return false;
  const BodyCore* b = r->body;
  // One shared bit is enough: layer 4 against mask 6 passes, while layer 0 passes no mask.
  if (b == self || (b->layer & mask) == 0) return false;
  if (exclude != nullptr) {
    for (const Node* n : *exclude) {
      // Excluded nodes are compared by address and not read.
      if (n == b->owner) return false;
    }
  }
  return true;
}

// ---- world ----

WorldState::~WorldState() {
  // Bodies may outlive the world: cut them loose so their destructors find nothing to remove.
  for (BodyCore* b : bodies) b->detach();
  bodies.clear();
}

// Must run before the core is freed, because these three containers hold raw pointers to it. The
// flags spare the list scans for bodies that are not in them.
void WorldState::forget(BodyCore* body) {
  bodies.erase(body);
  if (body->dirty) dirty.erase(std::remove(dirty.begin(), dirty.end(), body), dirty.end());
  if (body->moving) movers.erase(std::remove(movers.begin(), movers.end(), body), movers.end());
}

void WorldState::refresh(uint32_t mask) {
  if (!dirty.empty()) {
    std::vector<BodyCore*> pending;
    // The list is swapped out and each flag cleared before place(), so a body marked during the
    // loop would join a fresh list and not disturb this walk.
    pending.swap(dirty);
    for (BodyCore* b : pending) {
      b->dirty = false;
      b->place();
    }
  }
  // A moving body the query cannot see may stay where it was placed last; the first query that can
  // see it places it anew.
  for (BodyCore* b : movers) {
    if ((b->layer & mask) == 0) continue;
    if (b->owner != nullptr && b->active && !(b->owner->global_transform() == b->placed)) b->place();
  }
}

namespace {

struct ContactCollector : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* query;
  const Filter& filter;
  float threshold;
  const std::function<bool(const Contact&)>& visit;
  bool done = false;

  ContactCollector(const btCollisionObject* q, const Filter& f, float t,
                   const std::function<bool(const Contact&)>& v)
      : query(q), filter(f), threshold(t), visit(v) {
    // Bullet gets a non-negative reach; the exact limit is applied to each point in
    // addSingleResult().
    m_closestDistanceThreshold = std::max(0.0f, t);
  }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // Once the visitor has had enough, the remaining objects are turned away before the costly
    // shape test.
    return !done && filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    if (done) return 0;
    const float d = cp.getDistance();
    // With a threshold of 0 a mere touch at distance 0 does not count, just real penetration. The
    // negated form drops NaN as well.
    if (!(d < threshold)) return 0;
    Contact c;
    c.distance = d;
    // Bullet may pass the pair in either order. Its normal points from B towards A, so it is
    // flipped when the probe is B; the reported normal thus points towards the probe, and the
    // point lies on the other body.
    if (a->getCollisionObject() == query) {
      c.record = record_of(b->getCollisionObject());
      c.point = to_vec3(cp.getPositionWorldOnB());
      c.normal = to_vec3(cp.m_normalWorldOnB);
    } else {
      c.record = record_of(a->getCollisionObject());
      c.point = to_vec3(cp.getPositionWorldOnA());
      c.normal = -to_vec3(cp.m_normalWorldOnB);
    }
    if (c.record == nullptr || !finite(c.normal)) return 0;
    if (!visit(c)) done = true;
    return 0;
  }
};

struct SweepCollector : btCollisionWorld::ClosestConvexResultCallback {
  const Filter& filter;
  btVector3 direction;
  const ShapeRecord* record = nullptr;

  SweepCollector(const btVector3& from, const btVector3& to, const Filter& f)
      : ClosestConvexResultCallback(from, to), filter(f), direction((to - from).normalized()) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normal_in_world) override {
    btVector3 n = normal_in_world
                      ? result.m_hitNormalLocal
                      : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
    // A surface met edge-on or turning away is not in the way.
    if (n.length2() > 1e-12f && n.normalized().dot(direction) > -GRAZING) return m_closestHitFraction;
    if (result.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    record = record_of(result.m_hitCollisionObject);
    return ClosestConvexResultCallback::addSingleResult(result, normal_in_world);
  }
};

btTransform moved(const btTransform& from, const vec3& motion, float fraction) {
  btTransform t = from;
  t.setOrigin(from.getOrigin() + to_bt(motion * fraction));
  return t;
}

}  // namespace

// The probe is a temporary object that does not join the world. Bullet's setter takes a non-const
// shape, hence the cast. The collector holds references to the filter and the visitor, so it must
// not outlive this call. A visitor returning false ends the search.
void WorldState::contacts(const btConvexShape& shape, const btTransform& at, const Filter& filter,
                          float threshold, const std::function<bool(const Contact&)>& visit) {
  btCollisionObject probe;
  probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
  probe.setWorldTransform(at);
  ContactCollector collector(&probe, filter, threshold, visit);
  world.contactTest(&probe, collector);
}

bool WorldState::overlaps(const btConvexShape& shape, const btTransform& at, const Filter& filter) {
  bool any = false;
  contacts(shape, at, filter, 0.0f, [&any](const Contact&) {
    any = true;
    // One contact settles the question, so the search stops there.
    return false;
  });
  return any;
}

bool WorldState::deepest(const btConvexShape& shape, const btTransform& at, const Filter& filter,
                         float threshold, Contact& out) {
  bool any = false;
  contacts(shape, at, filter, threshold, [&](const Contact& c) {
    // The smallest distance wins: the deepest overlap if there is one, otherwise the nearest
    // surface within the threshold. Without a contact, out is left as it was.
    if (!any || c.distance < out.distance) out = c;
    any = true;
    return true;
  });
  return any;
}

// Finds two close fractions of the motion: one where the shape is still clear and one where it
// overlaps. Bullet's sweep suggests where to look and overlap tests narrow it down. A shape that
// overlaps at the start reports 0 for both.
CastOutcome WorldState::cast(const btConvexShape& shape, const btTransform& from, const vec3& motion,
                             const Filter& filter) {
  CastOutcome out;
  const float length = finite(motion) ? glm::length(motion) : 0.0f;
  if (!(length > 1e-6f)) return out;  // nothing to sweep: clear
  if (overlaps(shape, from, filter)) return {0.0f, 0.0f, true};

  // Bullet answers the closest time of impact only approximately; the overlap tests below pin it down.
  const float window = std::min(1.0f, CAST_WINDOW / length);
  float base = 0.0f;  // the motion before `base` is known clear
  for (int attempt = 0; attempt < 3; ++attempt) {
    const btTransform start = moved(from, motion, base);
    const btTransform end = moved(from, motion, 1.0f);
    SweepCollector sweep(start.getOrigin(), end.getOrigin(), filter);
    world.convexSweepTest(&shape, start, end, sweep, 0.0f);
    if (!sweep.hasHit()) return out;
    // The sweep covers just the part after base, so its fraction is mapped back: base 0.4 and a
    // fraction of 0.5 give 0.7.
    const float t = base + (1.0f - base) * sweep.m_closestHitFraction;
    float lo = std::max(base, t - window);
    float hi = std::min(1.0f, t + window);
    if (!overlaps(shape, moved(from, motion, hi), filter)) {
      // A touch that never became an overlap: the shape may still run into something further on.
      if (hi >= 1.0f) return out;
      if (!overlaps(shape, moved(from, motion, 1.0f), filter)) {
        // Both hi and the end are clear, so the next sweep starts beyond this touch.
        base = hi;
        continue;
      }
      // The end overlaps although hi is clear, so the entry lies between them.
      lo = hi;
      hi = 1.0f;
    } else if (lo > base && overlaps(shape, moved(from, motion, lo), filter)) {
      // The shape was already inside at the window's near edge, so the search reaches back to the
      // last position taken as clear.
      lo = base;
    }
    // Each step halves the bracket, with lo on the clear side and hi on the overlapping one. A
    // full window on a 2 m motion spans 0.01 m and takes 7 halvings to get below 1e-4 m. The step
    // limit bounds very long motions.
    for (int i = 0; i < 32 && (hi - lo) * length > CAST_PRECISION; ++i) {
      const float mid = 0.5f * (lo + hi);
      if (overlaps(shape, moved(from, motion, mid), filter)) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    return {lo, hi, true};
  }
  // Reached after three sweeps that each found a touch but no overlap behind it at the end of the
  // motion.
  return out;
}

Collision describe(const Contact& contact, const vec3& travel, const vec3& remainder) {
  Collision c;
  c.point = contact.point;
  const float n = glm::length(contact.normal);
  c.normal = n > 0.0f ? contact.normal / n : vec3(0.0f);
  // A contact without a record still yields a point and a normal, but names no collider.
  if (contact.record != nullptr && contact.record->body != nullptr) {
    c.collider = contact.record->body->owner;
    c.shape = contact.record->index;
    c.meta = contact.record->meta;
  }
  c.travel = travel;
  c.remainder = remainder;
  return c;
}

}  // namespace physics_detail

using namespace physics_detail;

bool RayHit::in_group(const std::string& group) const {
  return collider != nullptr && collider->is_in_group(group);
}

PhysicsWorld::PhysicsWorld() : state_(std::make_unique<WorldState>()) {}
PhysicsWorld::~PhysicsWorld() = default;

// Counts bodies with at least one shape in the broadphase. Nothing is refreshed here, so a body
// still waiting for its first placement is not included.
size_t PhysicsWorld::body_count() const {
  size_t n = 0;
  for (const BodyCore* b : state_->bodies) {
    for (const auto& r : b->shapes) {
      if (r->in_world) {
        ++n;
        // One placed shape is enough; going on would count the body once per shape.
        break;
      }
    }
  }
  return n;
}

size_t PhysicsWorld::shape_count() const {
  return state_->live_shapes;
}

namespace {

struct RayCollector : btCollisionWorld::ClosestRayResultCallback {
  const Filter& filter;
  bool back_faces;
  const ShapeRecord* record = nullptr;

  RayCollector(const btVector3& from, const btVector3& to, const Filter& f, bool b)
      : ClosestRayResultCallback(from, to), filter(f), back_faces(b) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!filter.accepts(object)) return false;
    // Bullet reads the face filter from the callback just before it tests this object.
    const ShapeRecord* r = record_of(object);
    // The flags belong to the callback, not the object, so they are set anew for each accepted
    // object. Bullet declares this method const, hence the cast. The record cannot be null here
    // because accepts() has turned such objects away.
    const_cast<RayCollector*>(this)->m_flags =
        (back_faces || r->two_sided) ? 0u
                                     : static_cast<unsigned>(btTriangleRaycastCallback::kF_FilterBackfaces);
    return true;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normal_in_world) override {
    const ShapeRecord* r = record_of(result.m_collisionObject);
    // A ray that starts inside a solid does not see that solid.
    if (r != nullptr && !r->is_mesh && result.m_hitFraction <= 0.0f) return m_closestHitFraction;
    if (result.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    record = r;
    return ClosestRayResultCallback::addSingleResult(result, normal_in_world);
  }
};

}  // namespace

RayHit PhysicsWorld::intersect_ray(const RayQuery& query) {
  RayHit hit;
  // Non-finite or practically zero-length rays count as a miss.
  if (!finite(query.from) || !finite(query.to) || glm::length(query.to - query.from) <= 1e-7f) return hit;
  state_->refresh(query.mask);
  Filter filter{query.mask, &query.exclude, nullptr};
  const btVector3 from = to_bt(query.from), to = to_bt(query.to);
  RayCollector collector(from, to, filter, query.hit_back_faces);
  state_->world.rayTest(from, to, collector);
  if (!collector.hasHit() || collector.record == nullptr) return hit;
  hit.hit = true;
  // A fraction of the way from the start to the end: 0.25 on a 10 m ray means 2.5 m.
  hit.fraction = collector.m_closestHitFraction;
  hit.point = to_vec3(collector.m_hitPointWorld);
  vec3 n = to_vec3(collector.m_hitNormalWorld);
  const float len = glm::length(n);
  hit.normal = len > 0.0f ? n / len : vec3(0.0f);
  hit.collider = collector.record->body->owner;
  hit.shape = collector.record->index;
  hit.triangles = collector.record->is_mesh;
  hit.meta = collector.record->meta;
  return hit;
}

std::vector<ShapeHit> PhysicsWorld::intersect_shape(const ShapeQuery& query) {
  std::vector<ShapeHit> hits;
  if (query.max_results <= 0) return hits;
  auto shape = make_convex(query.shape, vec3(1.0f), query.margin);
  const Placement at = split_transform(query.transform);
  // Just the rigid part of the transform is used below, so a scale in it does not resize the query
  // shape.
  if (!shape || !at.valid) return hits;
  state_->refresh(query.mask);
  Filter filter{query.mask, &query.exclude, nullptr};
  std::vector<const ShapeRecord*> seen;
  state_->contacts(*shape, at.rigid, filter, 0.0f, [&](const Contact& c) {
    // A shape can touch at several points, which arrive as separate contacts. Repeats are skipped
    // without using up a result.
    if (std::find(seen.begin(), seen.end(), c.record) != seen.end()) return true;
    seen.push_back(c.record);
    hits.push_back({c.record->body->owner, c.record->index, c.record->meta});
    // With max_results of 2, the second distinct shape returns false and ends the search.
    return static_cast<int>(hits.size()) < query.max_results;
  });
  return hits;
}

CastResult PhysicsWorld::cast_motion(const ShapeQuery& query, const vec3& motion) {
  auto shape = make_convex(query.shape, vec3(1.0f), query.margin);
  const Placement at = split_transform(query.transform);
  if (!shape || !at.valid || !finite(motion)) return {};
  state_->refresh(query.mask);
  Filter filter{query.mask, &query.exclude, nullptr};
  const CastOutcome o = state_->cast(*shape, at.rigid, motion, filter);
  // Scaling the motion by the safe fraction gives the last clear position: 0.25 of a 4 m motion is
  // 1 m.
  return {o.safe, o.unsafe};
}

}  // namespace engine
