// Small pieces of text the host makes or checks: secrets, player names, the game pipe's framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace city_host {

// `digits` hexadecimal digits from the system's random source; empty when it cannot be read.
std::string random_hex(size_t digits);
// Equal texts, compared in time that does not depend on where they differ.
bool same_secret(std::string_view a, std::string_view b);
// Overwrites a secret before its memory is given back.
void scrub(std::string& secret);

// A player's display name: valid UTF-8, no control characters, no spaces at either end, at most
// NAME_LETTERS code points; DEFAULT_NAME when nothing is left.
inline constexpr size_t NAME_LETTERS = 24;
inline constexpr std::string_view DEFAULT_NAME = "Игрок";
std::string clean_name(std::string_view raw);

// Percent-decoding of one query value ("+" is a space); nullopt for a broken escape.
std::optional<std::string> url_decode(std::string_view text);
// The value of `key` in a URL's query ("a=1&b=2"), decoded; nullopt when absent or broken.
std::optional<std::string> query_value(std::string_view target, std::string_view key);

// The byte stream a game sends on its pipe: its 48-digit key first, then lines ended by a line
// feed and single "T" bytes (the music toggle) between them. A line longer than LINE_CAP bytes is
// an error; nothing after an error is read.
class pipe_reader {
 public:
  static constexpr size_t KEY_BYTES = 48;
  static constexpr size_t LINE_CAP = 32768;
  static constexpr char TOGGLE = 'T';

  struct Event {
    enum class Kind { key, line, toggle, too_long };
    Kind kind;
    std::string text;  // key: the key; line: the line without its line feed
  };
  // Adds received bytes; the events they complete, in order.
  std::vector<Event> feed(std::string_view bytes);
  bool failed() const { return failed_; }
  ~pipe_reader() { scrub(pending_); }

 private:
  bool keyed_ = false;
  bool failed_ = false;
  std::string pending_;
};

}  // namespace city_host
