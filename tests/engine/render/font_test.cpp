#include "engine/render/font.h"

#include <gtest/gtest.h>

#include "tests/support/must_run.h"

namespace engine {
namespace {

TEST(Font, DecodesUtf8AndReplacesMalformedBytes) {
  EXPECT_EQ(code_points("Aж€😀"), (std::vector<uint32_t>{'A', 0x436, 0x20AC, 0x1F600}));
  // Truncated, stray continuation, overlong and surrogate forms each give one U+FFFD per bad byte.
  EXPECT_EQ(code_points("\xD0"), (std::vector<uint32_t>{0xFFFD}));
  EXPECT_EQ(code_points("\x80" "a"), (std::vector<uint32_t>{0xFFFD, 'a'}));
  EXPECT_EQ(code_points("\xC0\xAF"), (std::vector<uint32_t>{0xFFFD, 0xFFFD}));
  EXPECT_EQ(code_points("\xED\xA0\x80").front(), 0xFFFDu);
}

TEST(Font, BakesCyrillicGlyphsAndMeasures) {
  Font font;
  if (!font.load_file(Font::DEFAULT_PATH)) CITY_SKIP_MISSING("DejaVu Sans missing");
  const float w = font.measure("Привет", 32.0f);
  EXPECT_GT(w, 60.0f);
  EXPECT_LT(w, 160.0f);
  EXPECT_NEAR(font.measure("ab", 32.0f), font.advance('a', 32) + font.advance('b', 32) + font.kerning('a', 'b', 32), 1e-3f);
  const uint64_t v = font.atlas_version();
  const Glyph* g = font.glyph(0x416, 32.0f);  // Ж
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->width, 10);
  EXPECT_LT(g->offset_y, 0.0f) << "drawn above the baseline";
  EXPECT_NE(font.atlas_version(), v);
  // The bitmap landed in the atlas.
  int ink = 0;
  for (int y = g->y; y < g->y + g->height; ++y) {
    for (int x = g->x; x < g->x + g->width; ++x) ink += font.atlas().pixels[static_cast<size_t>(y) * Font::ATLAS_WIDTH + x] > 128;
  }
  EXPECT_GT(ink, 20);
  // Asking again does not bake again; a space has an advance and no bitmap.
  const uint64_t v2 = font.atlas_version();
  font.glyph(0x416, 32.2f);
  EXPECT_EQ(font.atlas_version(), v2);
  EXPECT_EQ(font.glyph(' ', 32.0f)->width, 0);
  EXPECT_GT(font.glyph(' ', 32.0f)->advance, 5.0f);
  // Many sizes fill the atlas; it grows, then starts over, and keeps answering.
  for (int size = 100; size <= 256; size += 2) {
    for (uint32_t cp = 0x410; cp < 0x430; ++cp) ASSERT_NE(font.glyph(cp, static_cast<float>(size)), nullptr);
  }
  EXPECT_LE(font.atlas().height, Font::MAX_ATLAS_HEIGHT);
}

TEST(Font, RejectsBytesThatAreNotAFont) {
  Font font;
  EXPECT_FALSE(font.load(std::vector<uint8_t>(64, 0xAB)));
  EXPECT_FALSE(font.load({}));
  EXPECT_FALSE(font.loaded());
  EXPECT_EQ(font.glyph('a', 12), nullptr);
  EXPECT_EQ(font.measure("abc", 12), 0.0f);
  EXPECT_FALSE(font.load_file("/nonexistent/font.ttf"));
}

}  // namespace
}  // namespace engine
