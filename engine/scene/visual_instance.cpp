/*
 * Applies group-wide properties by key, ignoring values of the wrong type or out of range and
 * passing unknown keys to Node.
 */
#include "engine/scene/visual_instance.h"

namespace engine {

void VisualInstance::set_property(const std::string& key, const Variant& value) {
  if (key == "layers") {
    // Only the low 32 bits are kept, so -1 turns on every layer.
    if (const int64_t* i = std::get_if<int64_t>(&value)) layers = static_cast<uint32_t>(*i);
  } else if (key == "cast_shadow") {
    if (const int64_t* i = std::get_if<int64_t>(&value)) {
      if (*i >= 0 && *i <= 2) cast_shadow = static_cast<ShadowCasting>(*i);
    }
  } else if (key == "extra_cull_margin") {
    if (const double* d = std::get_if<double>(&value)) {
      if (finite(*d) && *d >= 0.0) extra_cull_margin = static_cast<float>(*d);
    }
  } else {
    Node::set_property(key, value);
  }
}

}  // namespace engine
