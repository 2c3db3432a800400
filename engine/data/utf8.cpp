/*
 * Decodes, encodes, checks, counts and cuts UTF-8, with each walk over a text going through the
 * same decoder. The decoder moves at least one byte per call, so the loops end on any input.
 * Repairing and cutting pass its results to the encoder, which makes their output well formed.
 */
#include "engine/data/utf8.h"

namespace engine {

char32_t utf8_next(std::string_view text, size_t& pos) {
  const auto b0 = static_cast<uint8_t>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  // The smallest value that needs this length; anything lower is an overlong form. C0 80 decodes
  // to 0, below 0x80, and is refused.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return REPLACEMENT_CHARACTER;
  }
  // E2 82 at the end of the text needs 2 more bytes after the lead, and 2 >= 2 marks it as
  // truncated.
  if (static_cast<size_t>(extra) >= text.size() - pos) {  // truncated at the end
    ++pos;
    return REPLACEMENT_CHARACTER;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<uint8_t>(text[pos + static_cast<size_t>(i)]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return REPLACEMENT_CHARACTER;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return REPLACEMENT_CHARACTER;
  }
  pos += static_cast<size_t>(extra) + 1;
  return cp;
}

void utf8_append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT_CHARACTER;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool utf8_valid(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = pos;
    if (utf8_next(text, pos) == REPLACEMENT_CHARACTER) {
      // A literal U+FFFD is valid; a repaired byte advances by exactly one.
      if (pos - at != 3) return false;
    }
  }
  return true;
}

size_t utf8_length(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) utf8_next(text, pos);
  return n;
}

// Each code point takes at least one byte, so the byte count is a limit the cut cannot reach too
// early.
std::string utf8_repair(std::string_view text) { return utf8_cut(text, text.size()); }

std::string utf8_cut(std::string_view text, size_t count) {
  std::string out;
  // Only a first estimate: a replaced byte grows to three.
  out.reserve(text.size());
  for (size_t pos = 0, n = 0; pos < text.size() && n < count; ++n) utf8_append(out, utf8_next(text, pos));
  return out;
}

}  // namespace engine
