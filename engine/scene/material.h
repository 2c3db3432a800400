// Materials: the standard material (plain parameters) and shader materials (a program name plus
// typed named parameters). Both are plain data that game code builds and reads without a GPU.
#pragma once

#include <memory>

namespace engine {

class Material {
 public:
  enum class Kind { standard, shader };
  virtual ~Material() = default;
  virtual Kind kind() const = 0;
  // An independent copy (parameters copied, textures shared).
  virtual std::shared_ptr<Material> duplicate() const = 0;

  int render_priority = 0;  // among transparent draws: higher draws later

 protected:
  Material() = default;
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;
};

using MaterialRef = std::shared_ptr<Material>;

}  // namespace engine
