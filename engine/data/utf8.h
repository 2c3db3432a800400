// UTF-8 by code point. Invalid input (stray continuation bytes, overlong forms, surrogates, values
// past U+10FFFF, truncated sequences) is repaired one byte at a time to U+FFFD, so every function
// here agrees on where the code points are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the code point at `pos` and moves `pos` past it (one byte for an invalid one, which
// reads as U+FFFD). `pos` must be below text.size().
char32_t utf8_next(std::string_view text, size_t& pos);
void utf8_append(std::string& out, char32_t cp);
bool utf8_valid(std::string_view text);
// Code points, an invalid byte counting as one.
size_t utf8_length(std::string_view text);
// The text with invalid bytes replaced by U+FFFD.
std::string utf8_repair(std::string_view text);
// The first `count` code points, repaired.
std::string utf8_cut(std::string_view text, size_t count);

}  // namespace engine
