// JSON on nlohmann-json, without exceptions. Parsed numbers are doubles (the host, the page and the
// friends room send JavaScript numbers); one compact writer with sorted keys makes texts that are
// stable to compare and pure ASCII.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

using Json = nlohmann::json;

// Routed lines and host frames nest a few levels; anything deeper is hostile.
inline constexpr int JSON_MAX_DEPTH = 32;

// nullopt for malformed text (including invalid UTF-8 in strings, trailing text, a NUL byte, nesting
// deeper than `max_depth` arrays or objects). Every number comes back as a double, except integers
// beyond 2^53 either way, which stay integers (signed, or unsigned above INT64_MAX) so that they
// keep their value.
std::optional<Json> json_parse(std::string_view text, int max_depth = JSON_MAX_DEPTH);

// Compact, keys sorted by their bytes; integral numbers without a fraction ("speed":0), others in
// shortest round-trip form; non-finite numbers as null; every code point above U+007F as \uXXXX
// (surrogate pairs above U+FFFF), invalid UTF-8 as \uFFFD.
std::string json_write(const Json& value);

// A finite number, or nullopt (not a number, NaN or infinite).
std::optional<double> json_number(const Json& value);
// A finite number truncated toward zero and saturated into int64, or nullopt.
std::optional<int64_t> json_int(const Json& value);

// A member of an object read as the two above read a value, or as a boolean: nullopt when it is
// missing or of another type (a value that is no object has no members). The readers of lines from
// a peer use these for every field they check.
std::optional<double> json_number_at(const Json& object, std::string_view key);
std::optional<int64_t> json_int_at(const Json& object, std::string_view key);
std::optional<bool> json_flag_at(const Json& object, std::string_view key);

}  // namespace engine
