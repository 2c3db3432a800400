/*
 * Draws a canvas mesh with OpenGL ES 3.0 in one pass over its batches, choosing a program, a
 * texture and a scissor box for each before its indexed draw. Both draw() overloads tessellate
 * their commands into one reused mesh and end in draw_mesh(), which creates the GL objects through
 * init() on first use. The tessellator runs before the atlas goes up, so one upload carries the
 * glyphs of the whole frame. GL names, the image cache and the table of named programs live in
 * Impl and are shared by these methods. A batch whose texture resolves to 0 is skipped, while one
 * whose program is unavailable falls back to the main program.
 */
#include "engine/render/canvas_renderer.h"

#include "engine/data/file.h"
#include "engine/render/font.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>

namespace engine {

namespace {

// Pixels become clip coordinates here, with y negated because canvas y runs down and GL's runs up.
// On an 800x600 screen, (400, 150) gives (0, -0.5) and is placed at (0, 0.5), in the upper half.
// Named programs are linked with this same vertex stage, so they receive the same v_uv and
// v_color.
const char* const VERTEX_SOURCE = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  vec2 ndc = a_position / u_screen * 2.0 - 1.0;
  gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
)";

// Mode 0: texture times colour (the white texture for plain shapes); mode 1: the font atlas, whose
// red channel is coverage and whose coordinates come in texels.
const char* const FRAGMENT_SOURCE = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
uniform int u_mode;
out vec4 frag_color;
void main() {
  if (u_mode == 1) {
    float coverage = texture(u_texture, v_uv / vec2(textureSize(u_texture, 0))).r;
    frag_color = vec4(v_color.rgb, v_color.a * coverage);
  } else {
    frag_color = texture(u_texture, v_uv) * v_color;
  }
}
)";

// Returns 0 on failure, after deleting the shader and putting the driver's log into `error`. On
// success the caller owns the shader. A log longer than 1023 characters is cut to fit the buffer.
GLuint compile(GLenum type, const char* source, std::string& error) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("canvas shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Returns 0 on failure with `error` filled by whichever stage failed, and leaves no GL object
// behind on any path. On success the caller owns the program.
GLuint link(const char* vs_source, const char* fs_source, std::string& error) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vs_source, error);
  if (!vs) return 0;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fs_source, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // GL only marks an attached shader for deletion, so the linked program keeps working and both
  // shaders go away with it.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {0};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("canvas program: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// WebGL has no texture swizzles, so every image goes up as RGBA8 (grey spreads to r, g, b).
std::vector<uint8_t> to_rgba(const Image& img) {
  const size_t n = static_cast<size_t>(img.width) * static_cast<size_t>(img.height);
  const int bpp = bytes_per_pixel(img.format);
  // Starting from 255 leaves alpha opaque for the formats that carry none: an l8 pixel of 128
  // becomes (128, 128, 128, 255).
  std::vector<uint8_t> out(n * 4, 255);
  // Pixel data shorter than the size and format call for is not read at all; the result is then a
  // fully white image of the right size.
  if (img.pixels.size() < n * static_cast<size_t>(bpp)) return out;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = img.pixels.data() + i * static_cast<size_t>(bpp);
    uint8_t* d = out.data() + i * 4;
    switch (img.format) {
      case ImageFormat::l8: d[0] = d[1] = d[2] = s[0]; break;
      case ImageFormat::rg8: d[0] = d[1] = d[2] = s[0], d[3] = s[1]; break;  // grey and alpha
      case ImageFormat::rgb8: d[0] = s[0], d[1] = s[1], d[2] = s[2]; break;
      case ImageFormat::rgba8: d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = s[3]; break;
    }
  }
  return out;
}

// Acts on the texture bound to the active unit, so bind first. The filter has to be one without
// mipmaps, as the textures here only get level 0 and would otherwise be incomplete.
void set_sampling(GLint filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

struct CanvasRenderer::Impl {
  // A linked program with the uniform locations draw_mesh() needs. A location stays -1 when the
  // program does not use that uniform, and draw_mesh() tests for this before setting it.
  struct Program {
    GLuint id = 0;
    GLint screen = -1, texture = -1, mode = -1;
    struct Uniform {
      std::string name;
      GLint location = -1;
      GLenum type = 0;
      GLint unit = 0;  // samplers: the texture unit it reads
    };
    std::vector<Uniform> samplers;  // every 2D sampler but u_texture, on units 1, 2, ...
    std::vector<Uniform> values;    // every float, vec2 and vec4 uniform
  };
  // The weak owner lets the cache notice that an image has died without keeping it alive.
  struct ImageTexture {
    std::weak_ptr<const void> owner;
    GLuint id = 0;
    uint64_t version = 0;
  };

  bool ready = false;
  // Set when the main program fails to link; init() then returns false at once instead of
  // compiling again on every draw.
  bool failed = false;
  std::string error;
  Program main;
  std::map<std::string, Program> shaders;
  std::string shader_root;
  // A name in here is not read from disk again, so an absent file does not cost a read and a
  // message each frame. add_shader() can still supply it, because `shaders` is searched first.
  std::set<std::string> missing;  // programs that could not be read or linked
  GLuint vao = 0, vbo = 0, ibo = 0;
  // Allocated sizes of the two buffers, not the bytes in use; they grow and never shrink until
  // shutdown().
  size_t vbo_bytes = 0, ibo_bytes = 0;
  GLuint white = 0;
  GLuint atlas = 0;
  uint64_t atlas_version = 0;
  int atlas_height = 0;
  std::map<const void*, ImageTexture> images;  // keyed by the Image or the scene Texture
  std::function<unsigned(const TextureRef&)> resolver;
  Font* font = nullptr;
  // Tells a font deliberately set to null, which turns text off, from no choice made yet, which
  // brings in the shared default.
  bool font_set = false;
  CanvasTessellator tessellator;
  CanvasMesh mesh;
  int draw_calls = 0;
  size_t triangles = 0;

  static Program make_program(GLuint id) {
    Program p;
    p.id = id;
    p.screen = glGetUniformLocation(id, "u_screen");
    p.texture = glGetUniformLocation(id, "u_texture");
    p.mode = glGetUniformLocation(id, "u_mode");
    // The program's own inputs, found by name once: the named inputs of a shader rect bind to these.
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    GLint max_units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &max_units);
    for (GLint i = 0; i < count; ++i) {
      char name[128];
      GLsizei length = 0;
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(id, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
      // Uniform arrays of more than one element are passed over, since the named inputs carry
      // single values.
      if (length <= 0 || size != 1) continue;
      Program::Uniform u{std::string(name, static_cast<size_t>(length)), glGetUniformLocation(id, name), type, 0};
      // Members of uniform blocks are listed as active but have no location, so they cannot be set
      // one by one.
      if (u.location < 0) continue;
      if (type == GL_SAMPLER_2D && u.name != "u_texture") {
        // Unit 0 belongs to u_texture, so the first named sampler gets unit 1, the second unit 2.
        // With 16 units available, units 1 to 15 can be given out and further samplers are left
        // out.
        u.unit = static_cast<GLint>(p.samplers.size()) + 1;
        if (u.unit < max_units) p.samplers.push_back(std::move(u));
      } else if (type == GL_FLOAT || type == GL_FLOAT_VEC2 || type == GL_FLOAT_VEC4) {
        p.values.push_back(std::move(u));
      }
    }
    return p;
  }

  Font* current_font() {
    if (!font_set) {
      font = Font::shared_default();
      font_set = true;
    }
    return font;
  }

  // The cached GL copy of an image, uploaded again when `version` moves on.
  GLuint cached(const std::shared_ptr<const void>& owner, const Image& img, uint64_t version, bool linear) {
    // The address alone does not identify an image: once the owner has expired, a new object may
    // sit at the same address. A hit therefore needs a living owner as well as an equal version.
    auto it = images.find(owner.get());
    if (it != images.end() && !it->second.owner.expired() && it->second.version == version) return it->second.id;
    GLuint id = 0;
    if (it != images.end() && !it->second.owner.expired()) {
      // Same living owner with a new version: the GL name is kept and only its contents are
      // replaced below.
      id = it->second.id;
    } else {
      if (it != images.end()) glDeleteTextures(1, &it->second.id);
      glGenTextures(1, &id);
    }
    // This changes the binding of whichever unit is active, so callers must bind their own texture
    // after resolving, not before.
    glBindTexture(GL_TEXTURE_2D, id);
    set_sampling(linear ? GL_LINEAR : GL_NEAREST);
    const std::vector<uint8_t> rgba = to_rgba(img);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    images[owner.get()] = {owner, id, version};
    return id;
  }

  // Tries the plain image first, then the scene texture, then a raw GL name. A result of 0 means
  // there is nothing to draw. Plain images are cached with the constant version 0, so a change to
  // their pixels is noticed only after forget_image(). With a resolver set, its answer is final
  // and the image is not uploaded here.
  GLuint texture_of(const CanvasTexture& t) {
    if (t.image && !t.image->empty()) return cached(t.image, *t.image, 0, true);
    if (t.texture) {
      if (resolver) return resolver(t.texture);
      if (!t.texture->image.empty()) return cached(t.texture, t.texture->image, t.texture->version, t.texture->filter);
      return 0;
    }
    return t.gl_texture;
  }

  // Runs at the start of each draw that gets past the early return, as deleting textures needs the
  // current context, which an image's destructor cannot count on.
  void drop_expired_images() {
    for (auto it = images.begin(); it != images.end();) {
      if (it->second.owner.expired()) {
        glDeleteTextures(1, &it->second.id);
        it = images.erase(it);
      } else {
        ++it;
      }
    }
  }

  void upload_atlas() {
    Font* f = current_font();
    if (!f) return;
    // The atlas is sent whole, so it goes up only when the font's version has moved or no texture
    // exists yet.
    if (atlas && f->atlas_version() == atlas_version) return;
    const Image& a = f->atlas();
    if (a.empty()) return;
    if (!atlas) {
      glGenTextures(1, &atlas);
      glBindTexture(GL_TEXTURE_2D, atlas);
      set_sampling(GL_LINEAR);
    }
    glBindTexture(GL_TEXTURE_2D, atlas);
    // The size is given afresh on each upload, which lets the atlas grow under the same GL name.
    // The shader divides texel coordinates by the current texture size, so they need no change
    // when that happens.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a.width, a.height, 0, GL_RED, GL_UNSIGNED_BYTE, a.pixels.data());
    atlas_version = f->atlas_version();
    atlas_height = a.height;
  }
};

CanvasRenderer::CanvasRenderer() : impl_(std::make_unique<Impl>()) {}
CanvasRenderer::~CanvasRenderer() = default;

bool CanvasRenderer::ready() const { return impl_->ready; }
int CanvasRenderer::last_draw_calls() const { return impl_->draw_calls; }
size_t CanvasRenderer::last_triangles() const { return impl_->triangles; }
const std::string& CanvasRenderer::last_error() const { return impl_->error; }

void CanvasRenderer::set_font(Font* font) {
  impl_->font = font;
  impl_->font_set = true;
  impl_->atlas_version = 0;  // another font's atlas: upload it again
}

// Can be called again at no cost: success and failure are both remembered. After shutdown() it
// builds everything anew.
bool CanvasRenderer::init() {
  Impl& m = *impl_;
  if (m.ready) return true;
  if (m.failed) return false;
  const GLuint id = link(VERTEX_SOURCE, FRAGMENT_SOURCE, m.error);
  if (!id) {
    m.failed = true;
    std::fprintf(stderr, "%s\n", m.error.c_str());
    return false;
  }
  m.main = Impl::make_program(id);
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ibo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  // The index buffer binding is part of the vertex array's state, so it has to be made while the
  // vertex array is bound. Each attribute pointer likewise remembers the vertex buffer bound when
  // it is set.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  const auto stride = static_cast<GLsizei>(sizeof(CanvasVertex));
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(CanvasVertex, position)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(CanvasVertex, uv)));
  // Normalized, so the four bytes reach the shader as 0..1. On a little-endian machine the lowest
  // byte of the packed colour comes first and becomes r.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        reinterpret_cast<const void*>(offsetof(CanvasVertex, color)));
  glBindVertexArray(0);

  // Plain shapes sample this single white pixel, so texture times colour leaves just the colour
  // and they need no shader of their own.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &m.white);
  glBindTexture(GL_TEXTURE_2D, m.white);
  set_sampling(GL_NEAREST);
  // Rows of the one-byte atlas are packed without padding. GL's default alignment of 4 would
  // misread widths that are not multiples of four, such as 10, where it expects 12 bytes a row.
  // upload_atlas() relies on this setting.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  m.ready = true;
  return true;
}

// Does nothing before a successful init() or on a second call. Programs given through add_shader()
// are dropped too and must be added again; the shader root, resolver and font stay set.
void CanvasRenderer::shutdown() {
  Impl& m = *impl_;
  if (!m.ready) return;
  glDeleteProgram(m.main.id);
  for (auto& [name, p] : m.shaders) glDeleteProgram(p.id);
  m.shaders.clear();
  glDeleteBuffers(1, &m.vbo);
  glDeleteBuffers(1, &m.ibo);
  glDeleteVertexArrays(1, &m.vao);
  glDeleteTextures(1, &m.white);
  if (m.atlas) glDeleteTextures(1, &m.atlas);
  for (auto& [img, t] : m.images) glDeleteTextures(1, &t.id);
  m.images.clear();
  m.atlas = m.vao = m.vbo = m.ibo = m.white = 0;
  m.vbo_bytes = m.ibo_bytes = 0;
  m.atlas_version = 0;
  m.ready = false;
}

// The new program is linked before an older one of the same name is deleted, so a source that
// fails to compile leaves the old program in use.
bool CanvasRenderer::add_shader(const std::string& name, const std::string& fragment_source) {
  if (!init()) return false;
  std::string error;
  const GLuint id = link(VERTEX_SOURCE, fragment_source.c_str(), error);
  if (!id) {
    impl_->error = error;
    std::fprintf(stderr, "%s (%s)\n", error.c_str(), name.c_str());
    return false;
  }
  auto it = impl_->shaders.find(name);
  if (it != impl_->shaders.end()) glDeleteProgram(it->second.id);
  impl_->shaders[name] = Impl::make_program(id);
  return true;
}

void CanvasRenderer::set_shader_root(const std::string& root) { impl_->shader_root = root; }

void CanvasRenderer::set_texture_resolver(std::function<unsigned(const TextureRef&)> resolver) {
  impl_->resolver = std::move(resolver);
}

// Finds only images cached under their own address. A scene texture is cached under the Texture's
// address, so passing the address of the image inside it matches nothing.
void CanvasRenderer::forget_image(const Image* image) {
  auto it = impl_->images.find(image);
  if (it == impl_->images.end()) return;
  if (impl_->ready) glDeleteTextures(1, &it->second.id);
  impl_->images.erase(it);
}

void CanvasRenderer::draw(CanvasLayers& layers, int width, int height) {
  layers.update();
  Impl& m = *impl_;
  m.mesh.clear();
  // The font is handed over before tessellation, since text is skipped without one and its glyphs
  // must be in the atlas by the time draw_mesh() uploads it.
  m.tessellator.set_font(m.current_font());
  for (const CanvasLayer* l : layers.layers)
    for (const auto* list : l->command_lists()) m.tessellator.add(*list, m.mesh);
  draw_mesh(m.mesh, width, height);
}

void CanvasRenderer::draw(const std::vector<CanvasCommand>& commands, int width, int height) {
  Impl& m = *impl_;
  m.mesh.clear();
  m.tessellator.set_font(m.current_font());
  m.tessellator.add(commands, m.mesh);
  draw_mesh(m.mesh, width, height);
}

void CanvasRenderer::draw_mesh(const CanvasMesh& mesh, int width, int height) {
  Impl& m = *impl_;
  m.draw_calls = 0;
  m.triangles = 0;
  // init() stands last in the test, so an empty mesh or a zero-sized screen creates no GL objects.
  // The counters are already zeroed and report nothing drawn.
  if (width <= 0 || height <= 0 || mesh.indices.empty() || !init()) return;
  m.drop_expired_images();
  m.upload_atlas();

  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE),
                  blend = glIsEnabled(GL_BLEND), scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha uses factor ONE for the source so that an opaque target stays opaque: alpha 0.5 over 1.0
  // gives 0.5 + 1.0 * 0.5 = 1.0, where SRC_ALPHA would give 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glViewport(0, 0, width, height);

  glBindVertexArray(m.vao);
  // The vertex array does not record the current GL_ARRAY_BUFFER binding, so the buffer must be
  // bound again for the uploads below.
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  // One buffer for the whole canvas, refilled each frame (orphaned when it must grow).
  const size_t vbytes = mesh.vertices.size() * sizeof(CanvasVertex);
  const size_t ibytes = mesh.indices.size() * sizeof(uint32_t);
  if (vbytes > m.vbo_bytes) {
    // Half as much again is reserved, so a slowly growing canvas does not reallocate every frame:
    // 1000 bytes reserve 1500, and a later 1400 fits. The buffer keeps its name, so the attribute
    // pointers made in init() stay valid.
    m.vbo_bytes = vbytes * 3 / 2;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vbo_bytes), nullptr, GL_STREAM_DRAW);
  }
  if (ibytes > m.ibo_bytes) {
    m.ibo_bytes = ibytes * 3 / 2;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.ibo_bytes), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), mesh.vertices.data());
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), mesh.indices.data());
  glActiveTexture(GL_TEXTURE0);

  GLuint bound_program = 0;
  // The program of that name, read from the shader root on first use; null when it is missing or
  // does not link (said once).
  const auto named = [this, &m, &bound_program](const std::string& name) -> const Impl::Program* {
    auto it = m.shaders.find(name);
    if (it == m.shaders.end() && !m.shader_root.empty() && !m.missing.count(name)) {
      const auto source = read_whole_file(m.shader_root + "/" + name + ".frag", uint64_t(1) << 20);
      if (!source || !add_shader(name, std::string(source->begin(), source->end()))) {
        m.missing.insert(name);
        std::fprintf(stderr, "canvas: shader program '%s' unavailable, drawing it plain\n", name.c_str());
      }
      it = m.shaders.find(name);
      bound_program = 0;  // the program in use may have been replaced
    }
    // The pointer stays valid while more programs are added, because std::map does not move its
    // elements.
    return it != m.shaders.end() ? &it->second : nullptr;
  };
  for (const CanvasBatch& b : mesh.batches) {
    if (b.index_count == 0) continue;
    // These defaults draw a plain shape. A shader batch whose program is unavailable keeps them
    // and comes out as a rectangle in its vertex colours.
    const Impl::Program* prog = &m.main;
    int mode = 0;
    GLuint tex = m.white;
    switch (b.kind) {
      case CanvasBatchKind::plain: break;
      case CanvasBatchKind::texture:
        tex = m.texture_of(b.texture);
        if (tex == 0) continue;  // e.g. a render target not drawn yet
        break;
      case CanvasBatchKind::font:
        if (!m.atlas) continue;
        tex = m.atlas;
        mode = 1;
        break;
      case CanvasBatchKind::shader: {
        if (const Impl::Program* own = named(b.shader)) prog = own;
        // A shader rect may carry a texture for its program to read.
        if (b.texture.valid()) {
          tex = m.texture_of(b.texture);
          if (tex == 0) continue;
        }
        break;
      }
    }
    // An item's own program draws its plain shapes, pictures and text.
    if (b.kind != CanvasBatchKind::shader && !b.program.empty()) {
      if (const Impl::Program* own = named(b.program)) prog = own;
    }
    if (b.clipped) {
      // Clip rectangles are in pixels from the top; GL counts rows from the bottom.
      const float x0 = std::floor(b.clip.position.x), y0 = std::floor(b.clip.position.y);
      const float x1 = std::ceil(b.clip.end().x), y1 = std::ceil(b.clip.end().y);
      // Written as negated comparisons so that a NaN edge also skips the batch, before any cast to
      // an integer.
      if (!(x1 > x0) || !(y1 > y0)) continue;
      const auto clampi = [](float v, int hi) { return static_cast<GLint>(std::clamp(v, 0.0f, static_cast<float>(hi))); };
      const GLint sx = clampi(x0, width), sx1 = clampi(x1, width);
      // Top and bottom swap places in the flip. With height 600 and a clip from y 10.5 to 50.2,
      // rounding outward gives 10 and 51, so sy is 549 and sy1 is 590: a box 41 rows high.
      const GLint sy = clampi(static_cast<float>(height) - y1, height), sy1 = clampi(static_cast<float>(height) - y0, height);
      // A clip wholly off screen collapses to nothing once clamped, so its batch is dropped.
      if (sx1 <= sx || sy1 <= sy) continue;
      glEnable(GL_SCISSOR_TEST);
      glScissor(sx, sy, sx1 - sx, sy1 - sy);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // Uniforms belong to the program, so the screen size and sampler units need setting only on a
    // change of program. `bound_program` starts at 0 in every call, so a new screen size reaches
    // each program used.
    if (prog->id != bound_program) {
      glUseProgram(prog->id);
      bound_program = prog->id;
      if (prog->screen >= 0) glUniform2f(prog->screen, static_cast<float>(width), static_cast<float>(height));
      if (prog->texture >= 0) glUniform1i(prog->texture, 0);
      for (const Impl::Program::Uniform& u : prog->samplers) glUniform1i(u.location, u.unit);
    }
    if (b.kind == CanvasBatchKind::shader) {
      // Its named inputs: every sampler of the program reads its texture, or white without one.
      // The textures are resolved first, as an upload binds on the active unit.
      GLuint ids[32] = {};
      const size_t n = std::min(prog->samplers.size(), std::size(ids));
      for (size_t i = 0; i < n; ++i) {
        const CanvasTexture* given = b.inputs.find_texture(prog->samplers[i].name);
        ids[i] = given ? m.texture_of(*given) : 0;
      }
      for (size_t i = 0; i < n; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(prog->samplers[i].unit));
        glBindTexture(GL_TEXTURE_2D, ids[i] != 0 ? ids[i] : m.white);
      }
      if (n > 0) glActiveTexture(GL_TEXTURE0);
      // A parameter is set only if its component count matches the uniform's type; a vec2 given
      // for a float is ignored.
      for (const Impl::Program::Uniform& u : prog->values) {
        const ShaderInputs::Param* p = b.inputs.find(u.name);
        if (p == nullptr) continue;
        if (u.type == GL_FLOAT && p->size == 1) glUniform1f(u.location, p->value.x);
        else if (u.type == GL_FLOAT_VEC2 && p->size == 2) glUniform2f(u.location, p->value.x, p->value.y);
        else if (u.type == GL_FLOAT_VEC4 && p->size == 4) glUniform4fv(u.location, 1, &p->value.x);
      }
    }
    if (prog->mode >= 0) glUniform1i(prog->mode, mode);
    // Bound only now, because resolving the batch's textures may have uploaded an image and left
    // that one on unit 0.
    glBindTexture(GL_TEXTURE_2D, tex);
    // With an index buffer bound, the last argument is a byte offset: first index 6 means byte 24.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.index_count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(b.first_index) * sizeof(uint32_t)));
    ++m.draw_calls;
    m.triangles += b.index_count / 3;
  }
  glBindVertexArray(0);
  glUseProgram(0);
  glDepthMask(GL_TRUE);
  // Blending was switched on above, so it only ever needs switching off. Scissoring is set both
  // ways because the last batch may have left it either on or off.
  if (depth) glEnable(GL_DEPTH_TEST);
  if (cull) glEnable(GL_CULL_FACE);
  if (!blend) glDisable(GL_BLEND);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
}

}  // namespace engine
