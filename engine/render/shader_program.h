// One linked GLSL ES 3.00 program with its uniform locations cached by name. Attribute locations
// are fixed for every program (see ATTRIBUTE_NAMES), so any program draws any mesh or batch.
#pragma once

#include <GLES3/gl3.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

enum Attribute : GLuint {
  ATTR_POSITION = 0,
  ATTR_NORMAL = 1,
  ATTR_COLOR = 2,
  ATTR_UV = 3,
  ATTR_UV2 = 4,
  ATTR_INSTANCE_ROW0 = 5,  // the instance's 3x4 transform, row by row
  ATTR_INSTANCE_ROW1 = 6,
  ATTR_INSTANCE_ROW2 = 7,
  ATTR_INSTANCE_COLOR = 8,
  ATTR_INSTANCE_CUSTOM = 9,
  ATTR_COUNT = 10,
};

// Names a program's inputs must use to receive the attributes above.
inline constexpr const char* ATTRIBUTE_NAMES[ATTR_COUNT] = {
    "a_position", "a_normal", "a_color", "a_uv", "a_uv2",
    "a_instance_row0", "a_instance_row1", "a_instance_row2", "a_instance_color", "a_instance_custom"};

// Replaces every source line `#include <name>` with the built-in piece of that name
// (shaders::CHUNKS, e.g. <sun_shadow>) followed by a #line that restores the source's numbering.
// False with a message for an unknown name. Nothing else of the preprocessor is touched.
bool expand_includes(const std::string& source, std::string& out, std::string* error);

// A program's switches: the names of its own `uniform int NAME;` and `uniform bool NAME;`
// declarations, at the start of a line, in either source (a name starting with "u_" is one the
// renderer sets and is left out). Each name once, in the order first met, vertex source first.
std::vector<std::string> program_switches(const std::string& vertex_source, const std::string& fragment_source);

// `source` with each named int or bool uniform's declaration made a constant: `uniform int NAME;` becomes
// `const int NAME = V;` (a bool one `const bool NAME = true;` for V != 0), the rest of the line kept.
// The compiler then folds every branch on a switch and its uniform reads away, so a program is
// built once per set of values in use.
std::string fix_switches(const std::string& source, const std::vector<std::string>& names, const std::vector<int>& values);

class ShaderProgram {
 public:
  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Expands the sources' built-in includes, compiles and links; on failure `error` holds the driver's log and the program stays invalid.
  bool build(const std::string& vertex_source, const std::string& fragment_source, std::string* error);
  bool valid() const { return id_ != 0; }
  GLuint id() const { return id_; }
  // -1 when the program has no such active uniform (arrays answer for "name" and "name[0]").
  GLint uniform(const std::string& name);

 private:
  GLuint id_ = 0;
  std::unordered_map<std::string, GLint> locations_;
};

}  // namespace engine
