// The one place in the engine that compiles stb_truetype's implementation.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "engine/render/font.h"

#include "engine/data/file.h"
#include "engine/data/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

uint32_t next_code_point(std::string_view s, size_t& i) {
  // The text's own decoder, so the font and the rest of the engine split text into the same code
  // points; reading past the end gives 0 rather than touching a byte that is not there.
  if (i >= s.size()) return 0;
  return static_cast<uint32_t>(utf8_next(s, i));
}

std::vector<uint32_t> code_points(std::string_view s) {
  std::vector<uint32_t> out;
  // Each code point uses at least one byte, so the byte count is an upper bound and the loop never
  // reallocates.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) out.push_back(next_code_point(s, i));
  return out;
}

// Parsed font data plus a cache of glyph lookups. Vertical metrics are kept in unscaled font units
// and multiplied by scale() on use.
struct Font::Impl {
  // stbtt_fontinfo points into this buffer instead of copying it, so the bytes must stay unchanged
  // and alive as long as info is used.
  std::vector<uint8_t> bytes;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, line_gap = 0;
  std::map<uint32_t, int> glyph_index;  // code point -> font glyph index, cached

  // Pixels per font unit. With ascent 1900 and descent -500, h is 2400, so 24 px gives 0.01: 19 px
  // above the baseline and 5 below.
  float scale(float pixel_size) const {
    const int h = ascent - descent;
    return h > 0 ? pixel_size / static_cast<float>(h) : 0.0f;
  }
  // Caches misses as well, since stb_truetype returns index 0 for a code point the font lacks. The
  // const metric methods also come through here, so measuring text fills the cache.
  int index(uint32_t cp) {
    auto it = glyph_index.find(cp);
    if (it != glyph_index.end()) return it->second;
    const int g = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
    glyph_index.emplace(cp, g);
    return g;
  }
};

Font::Font() { reset_atlas(); }
// Defaulted here rather than in the header because unique_ptr needs the complete Impl to destroy
// it.
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

// The old font, its glyphs and its atlas go first, so any failure below leaves the object unloaded
// rather than half replaced. impl_ is set only after every check has passed.
bool Font::load(std::vector<uint8_t> ttf_bytes) {
  impl_.reset();
  glyphs_.clear();
  reset_atlas();
  if (ttf_bytes.size() < 12) return false;
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(ttf_bytes);
  const int offset = stbtt_GetFontOffsetForIndex(impl->bytes.data(), 0);
  if (offset < 0 || static_cast<size_t>(offset) >= impl->bytes.size()) return false;
  if (stbtt_InitFont(&impl->info, impl->bytes.data(), offset) == 0) return false;
  stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->line_gap);
  // Guarantees a positive height, so scale() has a usable divisor for any loaded font.
  if (impl->ascent - impl->descent <= 0) return false;
  impl_ = std::move(impl);
  return true;
}

bool Font::load_file(const std::string& path) {
  auto bytes = read_whole_file(path, uint64_t(64) << 20);
  if (!bytes) {
    // An empty buffer fails the size check after the clearing, which unloads the previous font.
    load({});
    return false;
  }
  return load(std::move(*bytes));
}

bool Font::loaded() const { return impl_ != nullptr; }

static float clamp_size(float pixel_size) {
  // Infinity also lands on the minimum size, not the maximum, and NaN never reaches the rounding
  // in glyph().
  if (!std::isfinite(pixel_size)) return static_cast<float>(Font::MIN_PIXEL_SIZE);
  return std::clamp(pixel_size, static_cast<float>(Font::MIN_PIXEL_SIZE), static_cast<float>(Font::MAX_PIXEL_SIZE));
}

float Font::ascent(float pixel_size) const {
  return impl_ ? static_cast<float>(impl_->ascent) * impl_->scale(clamp_size(pixel_size)) : 0.0f;
}
float Font::descent(float pixel_size) const {
  return impl_ ? static_cast<float>(impl_->descent) * impl_->scale(clamp_size(pixel_size)) : 0.0f;
}
float Font::line_height(float pixel_size) const {
  if (!impl_) return 0.0f;
  const float s = impl_->scale(clamp_size(pixel_size));
  return static_cast<float>(impl_->ascent - impl_->descent + impl_->line_gap) * s;
}

// Uses the clamped but unrounded size, whereas a baked Glyph carries the advance of its whole
// pixel size. At 18.4 px the two therefore differ slightly.
float Font::advance(uint32_t code_point, float pixel_size) const {
  if (!impl_) return 0.0f;
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, impl_->index(code_point), &adv, &lsb);
  return static_cast<float>(adv) * impl_->scale(clamp_size(pixel_size));
}

float Font::kerning(uint32_t a, uint32_t b, float pixel_size) const {
  if (!impl_) return 0.0f;
  const int k = stbtt_GetGlyphKernAdvance(&impl_->info, impl_->index(a), impl_->index(b));
  return static_cast<float>(k) * impl_->scale(clamp_size(pixel_size));
}

float Font::measure(std::string_view text, float pixel_size) const {
  if (!impl_) return 0.0f;
  float w = 0.0f;
  uint32_t prev = 0;
  size_t i = 0;
  while (i < text.size()) {
    const uint32_t cp = next_code_point(text, i);
    // Zero marks the start of the text, so the first code point gets no kerning; one following a
    // U+0000 gets none either.
    if (prev != 0) w += kerning(prev, cp, pixel_size);
    w += advance(cp, pixel_size);
    prev = cp;
  }
  return w;
}

void Font::reset_atlas() {
  atlas_.width = ATLAS_WIDTH;
  atlas_.height = 256;
  atlas_.format = ImageFormat::l8;
  atlas_.pixels.assign(static_cast<size_t>(atlas_.width) * static_cast<size_t>(atlas_.height), 0);
  atlas_.mipmaps.clear();
  shelf_x_ = shelf_y_ = shelf_h_ = 0;
  // The version counts on through resets instead of restarting, so a user comparing versions
  // notices that the pixels were wiped.
  ++atlas_version_;
}

// Packs glyphs left to right on shelves as tall as their tallest cell. Returns false only when the
// atlas cannot grow further; a blank glyph succeeds with zero size and its advance, taking no room
// and leaving the version alone.
bool Font::bake(uint32_t code_point, int size, Glyph& out) {
  constexpr int PAD = 2;  // blank border so outline passes and filtering never bleed in a neighbour
  const int g = impl_->index(code_point);
  const float scale = impl_->scale(static_cast<float>(size));
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, g, &adv, &lsb);
  out = Glyph{};
  out.advance = static_cast<float>(adv) * scale;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&impl_->info, g, scale, scale, &x0, &y0, &x1, &y1);
  const int w = std::max(0, x1 - x0), h = std::max(0, y1 - y0);
  if (w == 0 || h == 0 || stbtt_IsGlyphEmpty(&impl_->info, g)) return true;
  if (w + 2 * PAD > ATLAS_WIDTH || h + 2 * PAD > MAX_ATLAS_HEIGHT) return true;  // cannot happen at <= 256 px
  // A 20x30 glyph needs a 24x34 cell; with shelf_x_ at 1010 it would end at 1034, past 1024, so a
  // new shelf opens below the current one.
  if (shelf_x_ + w + 2 * PAD > ATLAS_WIDTH) {
    shelf_y_ += shelf_h_;
    shelf_x_ = 0;
    shelf_h_ = 0;
  }
  while (shelf_y_ + h + 2 * PAD > atlas_.height) {
    if (atlas_.height >= MAX_ATLAS_HEIGHT) return false;
    atlas_.height *= 2;
    // The width is fixed, so growing only appends blank rows and the positions of baked glyphs
    // stay right.
    atlas_.pixels.resize(static_cast<size_t>(atlas_.width) * static_cast<size_t>(atlas_.height), 0);
  }
  const int ax = shelf_x_ + PAD, ay = shelf_y_ + PAD;
  uint8_t* dst = atlas_.pixels.data() + static_cast<size_t>(ay) * static_cast<size_t>(atlas_.width) +
                 static_cast<size_t>(ax);
  stbtt_MakeGlyphBitmap(&impl_->info, dst, w, h, atlas_.width, scale, scale, g);
  shelf_x_ += w + 2 * PAD;
  shelf_h_ = std::max(shelf_h_, h + 2 * PAD);
  out.x = ax;
  out.y = ay;
  out.width = w;
  out.height = h;
  out.offset_x = static_cast<float>(x0);
  out.offset_y = static_cast<float>(y0);
  ++atlas_version_;
  return true;
}

const Glyph* Font::glyph(uint32_t code_point, float pixel_size) {
  if (!impl_) return nullptr;
  const int size = static_cast<int>(std::lround(clamp_size(pixel_size)));
  // Sizes 17.6 and 18.4 both round to 18 and share one entry; the size sits in the upper 32 bits,
  // clear of the code point.
  const uint64_t key = (static_cast<uint64_t>(size) << 32) | code_point;
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return &it->second;
  Glyph g;
  if (!bake(code_point, size, g)) {
    // Full: start over; the caller's earlier glyphs of this frame are rebaked as they are asked for.
    glyphs_.clear();
    // Must go with clearing glyphs_: entries left behind would point at wiped pixels that new
    // glyphs then overwrite.
    reset_atlas();
    if (!bake(code_point, size, g)) return nullptr;
  }
  // Map nodes do not move on insertion, so it is clearing the cache that invalidates this pointer,
  // not adding further glyphs.
  return &glyphs_.emplace(key, g).first->second;
}

Font* Font::shared_default() {
  static Font font;
  static bool tried = false;
  if (!tried) {
    // Set before loading, so a missing file is tried once and not on every call.
    tried = true;
    font.load_file(DEFAULT_PATH);
  }
  return font.loaded() ? &font : nullptr;
}

}  // namespace engine
