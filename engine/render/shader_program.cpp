/*
 * Turns GLSL source text into a linked GL program and remembers where its uniforms are. build
 * expands the include lines, compiles both stages, links them and takes ownership of the result
 * only when all of that worked. Apart from this, program_switches lists the switch uniforms of a
 * source pair, and fix_switches rewrites them as constants; both rely on parse_switch, so they
 * agree on what a switch is. The rewriting works on text and so has to happen before build. The GL
 * calls need a current context.
 */
#include "engine/render/shader_program.h"

#include "engine/render/renderer_shaders.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace engine {

namespace {
// The compiler's or linker's message for a shader or program object.
template <class GetParameter, class GetLog>
std::string info_log(GLuint object, GetParameter get_parameter, GetLog get_log) {
  GLint len = 0;
  get_parameter(object, GL_INFO_LOG_LENGTH, &len);
  // GL counts the terminating null in the length and reports 0 when there is no log, so at least
  // one zeroed byte is kept for the string to end on.
  std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1), '\0');
  get_log(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
  return log.data();
}

GLuint compile(GLenum type, const std::string& source, std::string* error) {
  GLuint s = glCreateShader(type);
  if (s == 0) {
    if (error) *error = "glCreateShader failed";
    return 0;
  }
  const char* src = source.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") +
                        info_log(s, glGetShaderiv, glGetShaderInfoLog);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// A declaration `uniform [precision] int|bool NAME;` at the start of `line`: its name, and where its
// text ends (after the semicolon); an empty name for any other line.
struct SwitchLine {
  // A view into the parsed line, valid only as long as the source text behind it.
  std::string_view name;
  bool is_bool = false;
  size_t end = 0;
};
SwitchLine parse_switch(std::string_view line) {
  size_t at = 0;
  const auto skip_space = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  const auto word = [&]() -> std::string_view {
    skip_space();
    const size_t from = at;
    while (at < line.size() && is_name_char(line[at])) ++at;
    return line.substr(from, at - from);
  };
  SwitchLine out;
  if (word() != "uniform") return out;
  std::string_view type = word();
  if (type == "lowp" || type == "mediump" || type == "highp") type = word();
  if (type != "int" && type != "bool") return out;
  const std::string_view name = word();
  skip_space();
  // Requiring the semicolon right after the name rules out arrays, lists of names and
  // initialisers, which a single constant could not replace.
  if (name.empty() || at >= line.size() || line[at] != ';') return out;
  out.name = name;
  out.is_bool = type == "bool";
  out.end = at + 1;
  return out;
}

// Calls `f(line)` for each line of `source`.
template <class F>
void each_line(const std::string& source, F&& f) {
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    // The flag tells whether a newline followed, so a last line without one can be rebuilt
    // exactly.
    f(std::string_view(source.data() + start, end - start), end < source.size());
    start = end + 1;
  }
}
}  // namespace

std::vector<std::string> program_switches(const std::string& vertex_source, const std::string& fragment_source) {
  std::vector<std::string> names;
  for (const std::string* source : {&vertex_source, &fragment_source}) {
    each_line(*source, [&](std::string_view line, bool) {
      const SwitchLine s = parse_switch(line);
      // Names starting with u_ stay ordinary uniforms, set at run time. A switch declared in both
      // stages is listed once, so one value serves both.
      if (s.name.empty() || s.name.substr(0, 2) == "u_") return;
      if (std::find(names.begin(), names.end(), s.name) == names.end()) names.emplace_back(s.name);
    });
  }
  return names;
}

std::string fix_switches(const std::string& source, const std::vector<std::string>& names, const std::vector<int>& values) {
  std::string out;
  out.reserve(source.size() + 64);
  each_line(source, [&](std::string_view line, bool newline) {
    const SwitchLine s = parse_switch(line);
    const auto it = s.name.empty() ? names.end() : std::find(names.begin(), names.end(), s.name);
    const size_t i = static_cast<size_t>(it - names.begin());
    // Names and values pair up by index; a name without a value keeps its uniform declaration.
    if (it == names.end() || i >= values.size()) {
      out.append(line);
    } else {
      // For example, `uniform int QUALITY;` with the value 2 becomes `const int QUALITY = 2;`, and
      // the rest of the line stays, so line numbers do not move.
      out += s.is_bool ? "const bool " : "const int ";
      out.append(s.name);
      out += " = ";
      out += s.is_bool ? (values[i] != 0 ? "true" : "false") : std::to_string(values[i]);
      out += ';';
      out.append(line.substr(s.end));
    }
    if (newline) out += '\n';
  });
  return out;
}

bool expand_includes(const std::string& source, std::string& out, std::string* error) {
  out.clear();
  out.reserve(source.size());
  size_t line_start = 0;
  int line_number = 1;
  bool expanded = false;
  while (line_start < source.size()) {
    size_t line_end = source.find('\n', line_start);
    if (line_end == std::string::npos) line_end = source.size();
    const std::string_view line(source.data() + line_start, line_end - line_start);
    constexpr std::string_view DIRECTIVE = "#include <";
    if (line.substr(0, DIRECTIVE.size()) == DIRECTIVE && line.size() > DIRECTIVE.size() && line.back() == '>') {
      const std::string_view name = line.substr(DIRECTIVE.size(), line.size() - DIRECTIVE.size() - 1);
      const char* text = nullptr;
      for (const shaders::ShaderChunk& c : shaders::CHUNKS) {
        if (name == c.name) text = c.text;
      }
      if (text == nullptr) {
        if (error) *error = "line " + std::to_string(line_number) + ": no built-in piece <" + std::string(name) + ">";
        return false;
      }
      out += text;
      if (out.back() != '\n') out += '\n';
      // Keep the compiler's line numbers those of the source as written.
      out += "#line " + std::to_string(line_number + 1) + "\n";
      expanded = true;
    } else {
      out.append(line);
      out += '\n';
    }
    line_start = line_end + 1;
    ++line_number;
  }
  // Without an include the source is handed back untouched, without the newline the loop adds to
  // an unfinished last line.
  if (!expanded) out = source;
  return true;
}

ShaderProgram::~ShaderProgram() {
  if (id_ != 0) glDeleteProgram(id_);
}

bool ShaderProgram::build(const std::string& vertex_source, const std::string& fragment_source, std::string* error) {
  // The old program goes first, so after a failed build id_ is 0 and no stale program can be used.
  if (id_ != 0) glDeleteProgram(id_);
  id_ = 0;
  // Locations belong to one linked program and mean nothing in the next.
  locations_.clear();
  std::string vertex, fragment;
  if (!expand_includes(vertex_source, vertex, error) || !expand_includes(fragment_source, fragment, error)) return false;
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  if (vs == 0) return false;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  if (fs == 0) {
    glDeleteShader(vs);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  // Bindings take effect only at link time, so they must come before it. Fixed slots let one
  // vertex layout serve every program built here.
  for (GLuint i = 0; i < ATTR_COUNT; ++i) glBindAttribLocation(p, i, ATTRIBUTE_NAMES[i]);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion here; GL frees them along with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (ok == 0) {
    if (error) *error = "link: " + info_log(p, glGetProgramiv, glGetProgramInfoLog);
    glDeleteProgram(p);
    return false;
  }
  id_ = p;
  return true;
}

GLint ShaderProgram::uniform(const std::string& name) {
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  GLint loc = id_ != 0 ? glGetUniformLocation(id_, name.c_str()) : -1;
  // Some drivers know an array only by its first element, so `u_dir_color` is tried again as
  // `u_dir_color[0]`.
  if (loc < 0 && id_ != 0) loc = glGetUniformLocation(id_, (name + "[0]").c_str());
  // A miss is stored as -1 too, sparing repeated lookups; GL ignores uniform calls to location -1.
  locations_.emplace(name, loc);
  return loc;
}

}  // namespace engine
