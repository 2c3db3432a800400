// The collision world: static bodies, the kinematic character bodies and the queries the game asks of
// them (rays, shape overlaps, shape casts). There is no simulation: nothing moves unless game code moves
// it, and every query answers at once against the current placement of every body.
//
// Collision layers are bit masks. A query or a moving body with mask M sees a shape exactly when its
// body's layer has a bit in common with M; a body on layer 0 is seen by nothing.
//
// Triangle faces: the front of a face (a, b, c) is the side its normal (b - a) x (c - a) points to, i.e.
// the side from which the corners run counter-clockwise. Rays see back faces only when the ray asks
// for them or the shape collides on both faces; overlaps, casts and moving bodies always collide with
// both faces of a triangle (a swept solid has no sensible "inside" of an open surface).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/variant.h"

namespace engine {

class Node;

namespace physics_detail {
struct WorldState;
struct BodyCore;
}  // namespace physics_detail

// A convex collision shape as plain data, centred on its own origin, upright along local y.
struct CollisionShape {
  enum class Kind : uint8_t { box, sphere, capsule, cylinder };
  Kind kind = Kind::box;
  vec3 size{1.0f};      // box: full edge lengths
  float radius = 0.5f;  // sphere, capsule, cylinder
  float height = 1.0f;  // capsule: total height, caps included; cylinder: total height

  static CollisionShape box(const vec3& size) { return {Kind::box, size, 0.0f, 0.0f}; }
  static CollisionShape sphere(float radius) { return {Kind::sphere, vec3(0.0f), radius, 0.0f}; }
  static CollisionShape capsule(float radius, float height) {
    return {Kind::capsule, vec3(0.0f), radius, height};
  }
  static CollisionShape cylinder(float radius, float height) {
    return {Kind::cylinder, vec3(0.0f), radius, height};
  }
  bool operator==(const CollisionShape&) const = default;
};

inline constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;

// ---- rays ----
struct RayQuery {
  vec3 from{0.0f};
  vec3 to{0.0f};
  uint32_t mask = ALL_LAYERS;
  bool hit_back_faces = false;
  std::vector<const Node*> exclude;  // bodies (static or character) to ignore
};

struct RayHit {
  bool hit = false;
  vec3 point{0.0f};
  vec3 normal{0.0f};         // unit, facing the ray's origin
  float fraction = 1.0f;     // along from -> to
  Node* collider = nullptr;  // the body node that was hit
  int shape = -1;            // index of the shape within its body
  bool triangles = false;    // that shape is a triangle shape (boxes and round shapes are not)
  Variant meta;              // that shape's metadata
  // Whether the body hit belongs to a group (body groups are the node's groups).
  bool in_group(const std::string& group) const;
  explicit operator bool() const { return hit; }
};

// ---- shape overlap and shape cast ----
struct ShapeQuery {
  CollisionShape shape;
  Transform3D transform;  // placement of the shape's centre (its scale is ignored)
  uint32_t mask = ALL_LAYERS;
  float margin = 0.0f;  // grows the shape on every side
  int max_results = 32;
  std::vector<const Node*> exclude;
};

struct ShapeHit {
  Node* collider = nullptr;
  int shape = -1;
  Variant meta;
};

// How far a shape can travel along a motion: `safe` is the largest fraction free of collision,
// `unsafe` the smallest fraction in collision (both 1 when the whole motion is clear, both 0 when the
// shape starts in collision). A zero motion counts as clear.
struct CastResult {
  float safe = 1.0f;
  float unsafe = 1.0f;
  bool hit() const { return unsafe < 1.0f; }
};

// One collision of a moving body.
struct Collision {
  vec3 point{0.0f};   // on the collider's surface
  vec3 normal{0.0f};  // unit, from the collider toward the moving body
  Node* collider = nullptr;
  int shape = -1;
  Variant meta;
  vec3 travel{0.0f};     // how far the body got before this collision
  vec3 remainder{0.0f};  // the part of that motion that was blocked or slid
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The closest shape crossed by the segment from -> to. Rays that start inside a solid shape ignore it.
  RayHit intersect_ray(const RayQuery& query);
  // The shapes the query shape overlaps (touching is not overlapping), at most max_results of them.
  std::vector<ShapeHit> intersect_shape(const ShapeQuery& query);
  // Sweeps the query shape by `motion` from its transform.
  CastResult cast_motion(const ShapeQuery& query, const vec3& motion);

  // Bodies and shapes currently taking part in queries (for diagnostics and tests).
  size_t body_count() const;
  size_t shape_count() const;

 private:
  friend class StaticBody;
  friend class CharacterBody;
  std::unique_ptr<physics_detail::WorldState> state_;
};

}  // namespace engine
