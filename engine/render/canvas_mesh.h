// Turns recorded canvas commands into screen-space triangles, batched by texture, clip and shader.
// CPU only, so tests can count what a command becomes; the GL canvas renderer uploads the result.
#pragma once

#include "engine/render/canvas.h"

#include <cstdint>
#include <vector>

namespace engine {

class Font;

struct CanvasVertex {
  vec2 position{0.0f};  // screen pixels, y down
  vec2 uv{0.0f};        // 0..1, except font batches: atlas texels (the atlas may grow mid-frame)
  uint32_t color = 0xffffffffu;  // RGBA8, r in the lowest byte
};

enum class CanvasBatchKind : uint8_t { plain, texture, font, shader };

struct CanvasBatch {
  CanvasBatchKind kind = CanvasBatchKind::plain;
  CanvasTexture texture;  // kind texture; kind shader: the texture its program reads, if any
  std::string shader;     // kind shader
  ShaderInputs inputs;    // kind shader: its program's named textures and parameters
  std::string program;    // the other kinds: the drawing item's own program, empty for the canvas's
  bool clipped = false;
  Rect2 clip;
  uint32_t first_index = 0;
  uint32_t index_count = 0;
};

struct CanvasMesh {
  std::vector<CanvasVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<CanvasBatch> batches;
  void clear();
  size_t triangle_count() const { return indices.size() / 3; }
};

uint32_t pack_color(const Color& c);

class CanvasTessellator {
 public:
  // Text needs a font to bake glyphs into; without one text is skipped.
  explicit CanvasTessellator(Font* font = nullptr) : font_(font) {}
  void set_font(Font* font) { font_ = font; }
  void add(const CanvasCommand& command, CanvasMesh& out);
  void add(const std::vector<CanvasCommand>& commands, CanvasMesh& out);

 private:
  void begin(CanvasMesh& out, const CanvasCommand& c, CanvasBatchKind kind);
  uint32_t vertex(vec2 p, vec2 uv, uint32_t color);
  void tri(uint32_t a, uint32_t b, uint32_t c);
  void stroke(const std::vector<vec2>& pts, bool closed, float width, uint32_t color, bool aa);
  void fill(const std::vector<vec2>& outline, uint32_t color, bool aa, bool convex);
  // A soft edge: from each outline point (its colour) outward by `width` pixels to transparent.
  void fringe(const std::vector<vec2>& outline, const std::vector<uint32_t>& colors, float width);
  void add_box(const CanvasCommand& c);
  void add_text(const CanvasCommand& c);
  void add_quad(const vec2 corners[4], const vec2 uvs[4], uint32_t color);

  Font* font_ = nullptr;
  CanvasMesh* mesh_ = nullptr;
};

}  // namespace engine
