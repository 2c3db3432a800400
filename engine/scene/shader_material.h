// A material running a named shader program (shaders/<name>.vert and .frag) with typed named
// parameters that reach the program as uniforms of the same name.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/material.h"
#include "engine/scene/texture.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// A colour parameter: sRGB RGBA, distinct from a plain vec4 so the program knows the type.
struct ShaderColor {
  vec4 rgba{1.0f};
  bool operator==(const ShaderColor&) const = default;
};

using ShaderParam = std::variant<std::monostate, bool, int, glm::ivec2, float, vec2, vec3, vec4, ShaderColor, TextureRef,
                                 TextureArrayRef, std::vector<vec3>, std::vector<vec4>>;

class ShaderMaterial : public Material {
 public:
  ShaderMaterial() = default;
  explicit ShaderMaterial(const std::string& program) { set_program(program); }
  Kind kind() const override { return Kind::shader; }
  std::shared_ptr<Material> duplicate() const override { return std::make_shared<ShaderMaterial>(*this); }

  // The base name of the program; only letters, digits and '_' are kept (no path tricks).
  const std::string& program() const { return program_; }
  void set_program(const std::string& name);

  void set_param(const std::string& name, ShaderParam value) { params_[name] = std::move(value); }
  const ShaderParam* param(const std::string& name) const;
  template <class T>
  const T* param_as(const std::string& name) const {
    const ShaderParam* p = param(name);
    return p ? std::get_if<T>(p) : nullptr;
  }
  void clear_param(const std::string& name) { params_.erase(name); }
  const std::map<std::string, ShaderParam>& params() const { return params_; }

  // Fixed-function state the program cannot express.
  bool double_sided = false;
  bool transparent = false;
  bool depth_write = true;

 private:
  std::string program_;
  std::map<std::string, ShaderParam> params_;
};

using ShaderMaterialRef = std::shared_ptr<ShaderMaterial>;

}  // namespace engine
