/*
 * Reads typed values out of a node's metadata and turns whatever is absent, of another type or out
 * of range into a plain default, so callers need no checks beyond a null lamp material.
 */
#include "vehicles/actor_keys.h"

#include <cmath>
#include <memory>

namespace city {

namespace {

// The stored type must match exactly: an integer under "road_speed" is not converted and reads as
// 0.
template <class T>
const T* value(const engine::Node& node, const char* key) {
  const engine::Variant* v = node.get_meta(key);
  return v != nullptr ? std::get_if<T>(v) : nullptr;
}

}  // namespace

int actor_keys::service(const engine::Node& actor) {
  const int64_t* v = value<int64_t>(actor, SERVICE);
  return v != nullptr && *v >= 0 && *v <= 4 ? static_cast<int>(*v) : 0;
}

bool actor_keys::flag(const engine::Node& node, const char* key) {
  const bool* v = value<bool>(node, key);
  return v != nullptr && *v;
}

int actor_keys::shell(const engine::Node& actor) {
  const int64_t* v = value<int64_t>(actor, SHELL);
  return v != nullptr && *v >= 0 && *v <= 5 ? static_cast<int>(*v) : 0;
}

float actor_keys::road_speed(const engine::Node& actor) {
  const double* v = value<double>(actor, ROAD_SPEED);
  return v != nullptr && std::isfinite(*v) ? static_cast<float>(*v) : 0.0f;
}

// The kind is tested first because the static_cast checks nothing. The result is borrowed from the
// shared pointer in the metadata.
engine::StandardMaterial* actor_keys::brake_lights(const engine::Node& actor) {
  const auto* v = value<std::shared_ptr<engine::Material>>(actor, BRAKE_LIGHTS);
  if (v == nullptr || !*v || (*v)->kind() != engine::Material::Kind::standard) return nullptr;
  return static_cast<engine::StandardMaterial*>(v->get());
}

std::vector<engine::Node*> actor_keys::nodes(const engine::Node& actor, const char* key) {
  const auto* v = value<std::vector<engine::Node*>>(actor, key);
  return v != nullptr ? *v : std::vector<engine::Node*>{};
}

}  // namespace city
