// The table of global shader parameters: values every shader program can read as uniforms of the
// same name. A parameter must be added (with its type, by its first value) before it is set.
#pragma once

#include "engine/scene/shader_material.h"

#include <map>
#include <string>

namespace engine {

class ShaderGlobals {
 public:
  // Registers a parameter with its initial value; false when the name exists already.
  bool add(const std::string& name, ShaderParam value);
  // Sets a registered parameter; false (unchanged) when unknown or of another type.
  bool set(const std::string& name, ShaderParam value);
  bool has(const std::string& name) const { return values_.count(name) != 0; }
  const ShaderParam* get(const std::string& name) const;
  void remove(const std::string& name) { values_.erase(name); }
  const std::map<std::string, ShaderParam>& values() const { return values_; }
  uint64_t version() const { return version_; }

 private:
  std::map<std::string, ShaderParam> values_;
  uint64_t version_ = 0;
};

}  // namespace engine
