/*
 * Moves a scene node's convex shape through the collision world by sweeping it. Both move methods
 * take the same path: prepare() brings the world up to date and gathers a Mover, push_out() lifts
 * the shape out of overlaps, and sweep() advances it to the next obstacle. The result is then
 * written to the node and the core is placed at once, so that later queries find the body where it
 * stopped. The core is registered with the world by raw pointer, and the world may go first, in
 * which case core_->world is null.
 */
#include "engine/physics/character_body.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_bridge.h"

namespace engine {

using namespace physics_detail;

namespace {

// Lifting out of one surface can push into another, so the deepest overlap is looked up afresh
// each pass, and the count bounds the work in a tight gap.
constexpr int RECOVERY_PASSES = 4;
// How far from the stopped sweep to look for the surface that stopped it (m).
constexpr float CONTACT_REACH = 0.01f;

// Removes the part of v that points into a surface with normal n.
vec3 slide(const vec3& v, const vec3& n) {
  const float d = glm::dot(v, n);
  // Needs n of unit length. With v = (1, -2, 0) and n = (0, 1, 0), d is -2 and the result is (1,
  // 0, 0); a v that already leaves the surface comes back unchanged.
  return d < 0.0f ? v - n * d : v;
}

}  // namespace

CharacterBody::CharacterBody(PhysicsWorld& world, std::string name, uint32_t layer, uint32_t mask)
    : Node(std::move(name)), core_(std::make_unique<BodyCore>()), mask_(mask) {
  core_->world = world.state_.get();
  core_->owner = this;
  core_->layer = layer;
  core_->moving = true;
  core_->world->bodies.insert(core_.get());
  // Being listed as a mover lets refresh() notice that the node was moved by other means than the
  // move methods.
  core_->world->movers.push_back(core_.get());
  rebuild_shape();
}

CharacterBody::~CharacterBody() {
  if (core_->world != nullptr) {
    // The collision objects must leave the Bullet world while their records still exist; forget()
    // then drops the world's raw pointers to the core.
    core_->clear();
    core_->world->forget(core_.get());
  }
}

void CharacterBody::set_box(const vec3& size, const vec3& centre) {
  // Non-finite input keeps the previous shape.
  if (!finite(size) || !finite(centre)) return;
  shape_ = CollisionShape::box(glm::abs(size));
  centre_ = centre;
  rebuild_shape();
}

void CharacterBody::set_capsule(float radius, float height, const vec3& centre) {
  if (!finite(radius) || !finite(height) || !finite(centre)) return;
  shape_ = CollisionShape::capsule(std::fabs(radius), std::fabs(height));
  centre_ = centre;
  rebuild_shape();
}

void CharacterBody::rebuild_shape() {
  if (core_->world == nullptr) return;
  // Clearing first keeps exactly one record, which is why prepare() may look at shapes[0] alone.
  core_->clear();
  auto r = std::make_unique<ShapeRecord>();
  r->convex = shape_;
  r->local = Transform3D::translated(centre_);
  core_->add_record(std::move(r));
}

uint32_t CharacterBody::collision_layer() const {
  return core_->layer;
}
void CharacterBody::set_collision_layer(uint32_t layer) {
  // Nothing has to be placed again: filters read the layer at query time.
  core_->layer = layer;
}

void CharacterBody::on_enter_tree() {
  core_->set_active(true);
}
void CharacterBody::on_exit_tree() {
  core_->set_active(false);
}

namespace {

// What one move needs: the sweep shape, where it sits for a given node origin, and what it sees.
struct Mover {
  WorldState* world = nullptr;
  const btConvexShape* shape = nullptr;
  Transform3D global;
  Transform3D local;
  Filter filter;

  // Replaces just the origin, so the shape's offset still turns and scales with the node's basis.
  btTransform at(const vec3& origin) const {
    Transform3D g = global;
    g.origin = origin;
    return rigid_of(g * local);
  }
};

bool prepare(BodyCore& core, Node& node, uint32_t mask, const std::vector<const Node*>& exclude, Mover& m) {
  if (core.world == nullptr || core.shapes.empty() || !core.shapes[0]->shape) return false;
  core.world->refresh(mask);
  m.world = core.world;
  // Read after refresh(), which may place this very body and swap in a shape of another scale. The
  // cast holds because rebuild_shape() makes convex records.
  m.shape = static_cast<const btConvexShape*>(core.shapes[0]->shape.get());
  m.global = node.global_transform();
  if (!finite(m.global.origin)) return false;
  m.local = core.shapes[0]->local;
  m.filter = Filter{mask, &exclude, &core};
  return true;
}

void push_out(const Mover& m, vec3& position) {
  // Penetrations come from bodies placed onto us or from moves of others; lift out along the deepest.
  for (int pass = 0; pass < RECOVERY_PASSES; ++pass) {
    Contact c;
    if (!m.world->deepest(*m.shape, m.at(position), m.filter, 0.0f, c)) break;
    const float len = glm::length(c.normal);
    if (!(len > 0.0f)) break;
    // The distance is negative in an overlap: at -0.02 the body moves 0.02 + 0.001 = 0.021 along
    // the normal.
    position += c.normal / len * (-c.distance + CharacterBody::SAFE_MARGIN);
  }
}

// Sweeps from `position` by `motion`; on a hit moves to the safe point and describes the contact.
bool sweep(const Mover& m, vec3& position, const vec3& motion, Collision& out) {
  const float length = glm::length(motion);
  const CastOutcome o = m.world->cast(*m.shape, m.at(position), motion, m.filter);
  if (!o.hit) {
    position += motion;
    return false;
  }
  // For a 2 m motion with a safe fraction of 0.5 this keeps 1 - 0.001 = 0.999 m. The clamp stops
  // the margin from moving the body backwards.
  const float kept = std::max(0.0f, o.safe * length - CharacterBody::SAFE_MARGIN);
  const vec3 travel = length > 0.0f ? motion * (kept / length) : vec3(0.0f);
  // The contact is looked up at the first overlapping position, not the safe one, so that the
  // blocking surface is within reach.
  const vec3 blocked_at = position + motion * o.unsafe;
  Contact c;
  if (!m.world->deepest(*m.shape, m.at(blocked_at), m.filter, CONTACT_REACH, c)) {
    c.point = blocked_at;
    // With no contact found, a normal straight against the motion makes slide() cancel the rest of
    // it.
    c.normal = length > 0.0f ? -motion / length : vec3(0.0f);
  }
  position += travel;
  out = describe(c, travel, motion - travel);
  return true;
}

}  // namespace

bool CharacterBody::move_and_slide(double dt) {
  collisions_.clear();
  if (!finite(velocity)) velocity = vec3(0.0f);
  Mover m;
  // Written as !(dt > 0.0) so that NaN is refused too. The collision list is already empty by
  // then.
  if (!(dt > 0.0) || !std::isfinite(dt) || !prepare(*core_, *this, mask_, exclude, m)) return false;

  vec3 position = m.global.origin;
  push_out(m, position);
  vec3 motion = velocity * static_cast<float>(dt);
  // Distance and velocity are projected side by side, so the velocity handed back needs no
  // division by dt.
  vec3 v = velocity;
  std::vector<vec3> normals;
  for (int i = 0; i < MAX_SLIDES && glm::length(motion) > 1e-6f; ++i) {
    Collision c;
    if (!sweep(m, position, motion, c)) break;
    const vec3 n = c.normal;
    collisions_.push_back(c);
    motion = slide(c.remainder, n);
    v = slide(v, n);
    // Two surfaces that face each other make a crease: keep only the motion along it.
    for (const vec3& prev : normals) {
      if (glm::dot(motion, prev) >= -1e-6f && glm::dot(v, prev) >= -1e-6f) continue;
      const vec3 crease = glm::cross(prev, n);
      const float len = glm::length(crease);
      // Nearly parallel normals span no line to follow, so the motion ends here.
      if (len < 1e-4f) {
        motion = vec3(0.0f);
        v = slide(v, prev);
        continue;
      }
      const vec3 d = crease / len;
      // With a crease along z, a motion of (0.2, -0.1, 3) becomes (0, 0, 3).
      motion = d * glm::dot(motion, d);
      if (glm::dot(v, prev) < 0.0f) v = d * glm::dot(v, d);
    }
    normals.push_back(n);
  }

  Transform3D g = m.global;
  g.origin = position;
  set_global_transform(g);
  // place() reads the node's transform, so it has to follow set_global_transform().
  core_->place();
  velocity = v;
  return !collisions_.empty();
}

bool CharacterBody::move_and_collide(const vec3& motion, Collision* collision) {
  Mover m;
  if (!finite(motion) || !prepare(*core_, *this, mask_, exclude, m)) return false;
  vec3 position = m.global.origin;
  push_out(m, position);
  Collision c;
  // A motion too short to sweep still gets the push out of overlaps, and the node is still
  // written, but no hit is reported.
  const bool hit = glm::length(motion) > 1e-6f && sweep(m, position, motion, c);
  Transform3D g = m.global;
  g.origin = position;
  set_global_transform(g);
  core_->place();
  if (hit && collision != nullptr) *collision = c;
  return hit;
}

}  // namespace engine
