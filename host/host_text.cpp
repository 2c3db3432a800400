/*
 * Makes random hexadecimal secrets, compares and wipes them, tidies player names, decodes URL
 * queries and cuts a byte stream into events. The free functions keep no state and report failure
 * in their result, such as an empty string or nullopt. Only pipe_reader remembers anything between
 * calls: feed appends to pending_, takes out the finished pieces and leaves the unfinished end for
 * the next call, so bytes must be fed in the order they arrived.
 */
#include "host/host_text.h"

#include <sys/random.h>

#include <cerrno>

#include "engine/data/utf8.h"

namespace city_host {

std::string random_hex(size_t digits) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string bytes((digits + 1) / 2, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `got` until the buffer is full.
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  std::string out;
  out.reserve(digits);
  for (size_t i = 0; out.size() < digits; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out.push_back(HEX[b >> 4]);
    // An odd count uses only the high half of the last byte: 3 digits take 2 bytes.
    if (out.size() < digits) out.push_back(HEX[b & 15]);
  }
  scrub(bytes);
  return out;
}

bool same_secret(std::string_view a, std::string_view b) {
  // The length has its own bit because missing bytes of `b` count as 0 below; without it "ab" plus
  // a zero byte would equal "ab".
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(i < b.size() ? b[i] : 0);
  }
  return diff == 0;
}

void scrub(std::string& secret) {
  // Writing through a volatile pointer keeps the compiler from removing the writes as dead stores.
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

std::string clean_name(std::string_view raw) {
  std::string kept;
  size_t pos = 0;
  while (pos < raw.size()) {
    const char32_t cp = engine::utf8_next(raw, pos);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) continue;
    engine::utf8_append(kept, cp);
  }
  const size_t first = kept.find_first_not_of(' ');
  if (first == std::string::npos) return std::string(DEFAULT_NAME);
  kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
  // Leading spaces are gone before the cut, so they use up none of the letters; the cut can end
  // right after an inner space, hence the second trim.
  std::string cut = engine::utf8_cut(kept, NAME_LETTERS);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut;
}

std::optional<std::string> url_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      int v = 0;
      // "%41" gives 4, then 4 * 16 + 1 = 65, the letter A; "%4" at the end of the text is refused.
      for (size_t k = 1; k <= 2; ++k) {
        if (i + k >= text.size()) return std::nullopt;
        const char h = text[i + k];
        v <<= 4;
        if (h >= '0' && h <= '9') {
          v |= h - '0';
        } else if (h >= 'a' && h <= 'f') {
          v |= h - 'a' + 10;
        } else if (h >= 'A' && h <= 'F') {
          v |= h - 'A' + 10;
        } else {
          return std::nullopt;
        }
      }
      out.push_back(static_cast<char>(v));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> query_value(std::string_view target, std::string_view key) {
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const size_t eq = pair.find('=');
    // The first pair with the key decides, even if its value is broken; a key without "=" gives an
    // empty string, not nullopt. The key itself is compared undecoded.
    if (pair.substr(0, eq) == key) return eq == std::string_view::npos ? std::string() : url_decode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::vector<pipe_reader::Event> pipe_reader::feed(std::string_view bytes) {
  std::vector<Event> out;
  if (failed_) return out;
  pending_.append(bytes);
  size_t at = 0;
  if (!keyed_) {
    if (pending_.size() < KEY_BYTES) return out;
    keyed_ = true;
    out.push_back({Event::Kind::key, pending_.substr(0, KEY_BYTES)});
    at = KEY_BYTES;
  }
  for (;;) {
    // Toggles stand between lines, never inside one.
    while (at < pending_.size() && pending_[at] == TOGGLE) {
      out.push_back({Event::Kind::toggle, {}});
      ++at;
    }
    const size_t lf = pending_.find('\n', at);
    if (lf == std::string::npos) break;
    // A line of exactly LINE_CAP bytes still passes. Events found before the long line are
    // returned along with too_long.
    if (lf - at > LINE_CAP) {
      failed_ = true;
      out.push_back({Event::Kind::too_long, {}});
      scrub(pending_);
      return out;
    }
    out.push_back({Event::Kind::line, pending_.substr(at, lf - at)});
    at = lf + 1;
  }
  // Keep only the part no event has taken; the key's bytes are overwritten on their way out.
  std::string rest = pending_.substr(at);
  scrub(pending_);
  pending_ = std::move(rest);
  // An unfinished line is refused as soon as it exceeds the cap, so a sender that never ends its
  // line cannot grow the buffer without limit.
  if (pending_.size() > LINE_CAP) {
    failed_ = true;
    out.push_back({Event::Kind::too_long, {}});
    scrub(pending_);
  }
  return out;
}

}  // namespace city_host
