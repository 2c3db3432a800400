/*
 * Filters the program name and looks up parameters by name.
 */
#include "engine/scene/shader_material.h"

namespace engine {

void ShaderMaterial::set_program(const std::string& name) {
  program_.clear();
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    // Dropped characters leave no gap: "../a-b" becomes "ab", and a name without valid characters
    // becomes empty.
    if (ok) program_.push_back(c);
  }
}

const ShaderParam* ShaderMaterial::param(const std::string& name) const {
  auto it = params_.find(name);
  return it == params_.end() ? nullptr : &it->second;
}

}  // namespace engine
