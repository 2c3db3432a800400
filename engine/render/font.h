// A TrueType font rasterised on demand into one greyscale atlas, shared by the 3D labels and the
// 2D canvas. Plain CPU work: the atlas is an engine::Image (L8) that the drawing code uploads when
// atlas_version() changes. Glyphs are keyed by code point and whole pixel size.
#pragma once

#include "engine/data/image.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Decodes the code point at s[i] and moves i past it. Malformed or truncated sequences,
// overlong forms and surrogates give U+FFFD and advance by one byte, so a loop always ends.
uint32_t next_code_point(std::string_view s, size_t& i);
std::vector<uint32_t> code_points(std::string_view s);

// Where one baked glyph sits in the atlas and how it is placed relative to the pen.
struct Glyph {
  int x = 0, y = 0;          // top-left of the bitmap in the atlas, pixels
  int width = 0, height = 0; // bitmap size (0 for blanks such as the space)
  float offset_x = 0.0f;     // from the pen to the bitmap's left edge
  float offset_y = 0.0f;     // from the baseline to the bitmap's top edge (negative = above, y down)
  float advance = 0.0f;      // pen advance, pixels
};

class Font {
 public:
  static constexpr const char* DEFAULT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr int ATLAS_WIDTH = 1024;
  static constexpr int MAX_ATLAS_HEIGHT = 2048;
  static constexpr int MIN_PIXEL_SIZE = 1;
  static constexpr int MAX_PIXEL_SIZE = 256;

  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;

  // Takes the bytes of a TTF file; false (and unloaded) when they are not a usable font.
  bool load(std::vector<uint8_t> ttf_bytes);
  bool load_file(const std::string& path);
  bool loaded() const;

  // Vertical metrics at a pixel size (the font's em scaled so ascent - descent = size).
  float ascent(float pixel_size) const;
  float descent(float pixel_size) const;  // negative: below the baseline
  float line_height(float pixel_size) const;
  // Width of one line of text in pixels, with kerning; newlines are not special.
  float measure(std::string_view text, float pixel_size) const;
  float advance(uint32_t code_point, float pixel_size) const;
  float kerning(uint32_t a, uint32_t b, float pixel_size) const;

  // The glyph at a (rounded and clamped) pixel size, baked into the atlas on first use. Code points
  // the font lacks give its missing-glyph box. Null when no font is loaded. When the atlas is full
  // it is cleared and rebaked from scratch: a pointer stays valid only until the next glyph() call.
  const Glyph* glyph(uint32_t code_point, float pixel_size);

  // L8 image, ATLAS_WIDTH wide; its height grows in powers of two up to MAX_ATLAS_HEIGHT.
  const Image& atlas() const { return atlas_; }
  // Changes whenever atlas pixels change (new glyphs, growth, a reset).
  uint64_t atlas_version() const { return atlas_version_; }
  size_t glyph_count() const { return glyphs_.size(); }

  // The shared default font (DejaVu Sans), loaded on first use; null when the file is missing.
  static Font* shared_default();

 private:
  struct Impl;
  bool bake(uint32_t code_point, int size, Glyph& out);
  void reset_atlas();

  std::unique_ptr<Impl> impl_;
  Image atlas_;
  uint64_t atlas_version_ = 0;
  std::map<uint64_t, Glyph> glyphs_;  // (size << 32) | code point
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
};

}  // namespace engine
