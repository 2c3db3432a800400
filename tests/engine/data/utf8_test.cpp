/*
 * Checks that UTF-8 text is measured, cut, validated and repaired by code point and not by byte.
 * The table ties the functions together: each input has its repaired form and its length.
 */
#include "engine/data/utf8.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Utf8, CutsRussianTextByCodePoint) {
  const std::string name = "Маргарита";  // 9 letters, 18 bytes
  EXPECT_EQ(utf8_length(name), 9u);
  // Four letters here are eight bytes; a cut at four bytes would give just "Ма".
  EXPECT_EQ(utf8_cut(name, 4), "Марг");
  EXPECT_EQ(utf8_cut(name, 100), name);
  EXPECT_EQ(utf8_cut(name, 0), "");
  EXPECT_TRUE(utf8_valid(name));
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string in;
    std::string repaired;
    size_t length;
  };
  // Each invalid byte is replaced on its own: the surrogate ED A0 80 gives three replacement
  // characters and a length of 3. After a broken lead byte, the z is kept.
  const Case cases[] = {
      {"stray continuation", "Ма\x80ша", "Ма\uFFFDша", 5},
      {"cut in the middle of a letter", std::string("Маш\xD0"), "Маш\uFFFD", 4},
      {"lead byte followed by ASCII", "\xD0z", "\uFFFDz", 2},
      {"overlong slash", "\xC0\xAF", "\uFFFD\uFFFD", 2},
      {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", 3},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", 4},
      {"invalid lead", "a\xFF", "a\uFFFD", 2},
      {"four-byte emoji is fine", "🐈", "🐈", 1},
      {"a literal U+FFFD is fine", "\uFFFD", "\uFFFD", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_repair(c.in), c.repaired) << c.name;
    EXPECT_EQ(utf8_length(c.in), c.length) << c.name;
    // Text is valid exactly when repairing it changes nothing.
    EXPECT_EQ(utf8_valid(c.in), c.in == c.repaired) << c.name;
    EXPECT_TRUE(utf8_valid(utf8_repair(c.in))) << c.name;
  }
  // Cutting a text with an invalid byte counts that byte as one character.
  EXPECT_EQ(utf8_cut("Ма\x80ша", 3), "Ма\uFFFD");
}

}  // namespace
}  // namespace engine
