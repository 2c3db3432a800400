/*
 * Keeps named shader parameters, each with its type fixed when it is added, and raises the version
 * on each accepted add or set.
 */
#include "engine/scene/shader_globals.h"

namespace engine {

bool ShaderGlobals::add(const std::string& name, ShaderParam value) {
  if (name.empty() || values_.count(name) != 0) return false;
  values_.emplace(name, std::move(value));
  ++version_;
  return true;
}

bool ShaderGlobals::set(const std::string& name, ShaderParam value) {
  auto it = values_.find(name);
  // The variant index stands for the type: a float parameter refuses an int, even 1 for 1.0.
  if (it == values_.end() || it->second.index() != value.index()) return false;
  it->second = std::move(value);
  ++version_;
  return true;
}

const ShaderParam* ShaderGlobals::get(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

}  // namespace engine
