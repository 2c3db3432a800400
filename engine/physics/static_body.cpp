/*
 * Turns a scene node into a collision body whose shapes the world's queries can find. Its state
 * sits in a BodyCore that the constructor puts into the world's body set and the destructor takes
 * out again. The add methods check their input, fill a ShapeRecord and hand it to the core, so a
 * refused shape leaves the body unchanged. Entering the tree activates the core and marks its
 * placement dirty; leaving it only deactivates the core.
 */
#include "engine/physics/static_body.h"

#include "engine/physics/bullet_bridge.h"

namespace engine {

using namespace physics_detail;

StaticBody::StaticBody(PhysicsWorld& world, std::string name, uint32_t layer, uint32_t mask)
    : Node(std::move(name)), core_(std::make_unique<BodyCore>()) {
  core_->world = world.state_.get();
  core_->owner = this;
  core_->layer = layer;
  core_->mask = mask;
  core_->world->bodies.insert(core_.get());
}

StaticBody::~StaticBody() {
  // The world pointer is null when the world was destroyed first; there is then nothing to leave.
  if (core_->world != nullptr) {
    core_->clear();
    core_->world->forget(core_.get());
  }
}

int StaticBody::add_shape(const CollisionShape& shape, const Transform3D& local, Variant meta) {
  if (core_->world == nullptr || !split_transform(local).valid) return -1;
  // A trial build at unit scale and zero margin, its result thrown away: dimensions that make no
  // convex are refused before a record exists.
  if (!make_convex(shape, vec3(1.0f), 0.0f)) return -1;
  auto r = std::make_unique<ShapeRecord>();
  r->convex = shape;
  r->local = local;
  r->meta = std::move(meta);
  r->two_sided = true;
  const int index = static_cast<int>(core_->shapes.size());
  core_->add_record(std::move(r));
  return index;
}

int StaticBody::add_triangles(const TriangleShape& triangles, const Transform3D& local, Variant meta) {
  if (core_->world == nullptr || !split_transform(local).valid) return -1;
  auto r = std::make_unique<ShapeRecord>();
  r->is_mesh = true;
  r->two_sided = triangles.backface_collision;
  r->local = local;
  r->meta = std::move(meta);
  // Integer division drops a trailing partial face: 7 corners give 2 faces and the last corner is
  // ignored.
  const size_t faces = triangles.faces.size() / 3;
  r->vertices.reserve(faces * 9);
  r->indices.reserve(faces * 3);
  for (size_t f = 0; f < faces; ++f) {
    const vec3& a = triangles.faces[3 * f];
    const vec3& b = triangles.faces[3 * f + 1];
    const vec3& c = triangles.faces[3 * f + 2];
    if (!usable_face(a, b, c)) continue;
    for (const vec3* v : {&a, &b, &c}) {
      // Corners are not shared between faces. With one face stored, vertices holds 9 floats, so
      // the next corner gets index 9 / 3 = 3.
      r->indices.push_back(static_cast<int>(r->vertices.size() / 3));
      r->vertices.push_back(v->x);
      r->vertices.push_back(v->y);
      r->vertices.push_back(v->z);
    }
  }
  if (r->indices.empty()) return -1;
  const int index = static_cast<int>(core_->shapes.size());
  core_->add_record(std::move(r));
  return index;
}

int StaticBody::add_mesh(CollisionMeshRef mesh, const Transform3D& local, Variant meta) {
  if (core_->world == nullptr || !mesh || !split_transform(local).valid) return -1;
  auto r = std::make_unique<ShapeRecord>();
  r->is_mesh = true;
  // Read through the reference before it is moved into the record below. A prepared mesh leaves
  // the record's own vertices and indices empty.
  r->two_sided = mesh->triangles().backface_collision;
  r->local = local;
  r->meta = std::move(meta);
  r->prepared = std::move(mesh);
  const int index = static_cast<int>(core_->shapes.size());
  core_->add_record(std::move(r));
  return index;
}

void StaticBody::clear_shapes() {
  core_->clear();
}

size_t StaticBody::shape_count() const {
  return core_->shapes.size();
}

void StaticBody::set_shape_meta(int shape, Variant meta) {
  if (shape < 0 || static_cast<size_t>(shape) >= core_->shapes.size()) return;
  core_->shapes[static_cast<size_t>(shape)]->meta = std::move(meta);
}

const Variant* StaticBody::shape_meta(int shape) const {
  if (shape < 0 || static_cast<size_t>(shape) >= core_->shapes.size()) return nullptr;
  return &core_->shapes[static_cast<size_t>(shape)]->meta;
}

uint32_t StaticBody::collision_layer() const {
  return core_->layer;
}
void StaticBody::set_collision_layer(uint32_t layer) {
  core_->layer = layer;
}
uint32_t StaticBody::collision_mask() const {
  return core_->mask;
}
void StaticBody::set_collision_mask(uint32_t mask) {
  core_->mask = mask;
}

void StaticBody::update_transform() {
  core_->mark_dirty();
}

void StaticBody::on_enter_tree() {
  core_->set_active(true);
  core_->mark_dirty();
}

void StaticBody::on_exit_tree() {
  core_->set_active(false);
}

}  // namespace engine
