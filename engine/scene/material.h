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

  // The draw order within a pass of the view: surfaces of a higher priority draw after those of a
  // lower one (a ground under streets and houses draws after them, so the pixels they cover are not
  // shaded twice); within one priority opaque surfaces draw front to back, transparent back to front.
  int render_priority = 0;

 protected:
  Material() = default;
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;
};

using MaterialRef = std::shared_ptr<Material>;

}  // namespace engine
