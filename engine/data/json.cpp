#include "engine/data/json.h"

#include "engine/data/number_text.h"
#include "engine/data/utf8.h"

#include <cmath>

namespace engine {

namespace {

// Deepest nesting of arrays and objects, scanned before parsing so that hostile text never builds.
int nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

// Integers up to 2^53 either way are exact as doubles; larger ones keep their integer type, so
// that they survive a round trip and an unsigned one never reads back through the signed path.
constexpr uint64_t EXACT_DOUBLE = uint64_t(1) << 53;

void numbers_to_doubles(Json& v) {
  // nlohmann counts an unsigned number as an integer too: ask for it first.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u <= EXACT_DOUBLE) v = static_cast<double>(u);
  } else if (v.is_number_integer()) {
    const auto i = v.get<int64_t>();
    if (i >= -static_cast<int64_t>(EXACT_DOUBLE) && i <= static_cast<int64_t>(EXACT_DOUBLE))
      v = static_cast<double>(i);
  } else if (v.is_structured()) {
    for (auto& e : v) numbers_to_doubles(e);
  }
}

void hex4(std::string& out, unsigned v) {
  static const char HEX[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(v >> shift) & 0xF];
}

void write_string(std::string& out, const std::string& s) {
  out += '"';
  for (size_t pos = 0; pos < s.size();) {
    const char32_t cp = utf8_next(s, pos);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp < 0x10000)) {
          hex4(out, static_cast<unsigned>(cp));
        } else if (cp >= 0x10000) {
          const auto v = static_cast<unsigned>(cp - 0x10000);
          hex4(out, 0xD800 + (v >> 10));
          hex4(out, 0xDC00 + (v & 0x3FF));
        } else {
          out += static_cast<char>(cp);
        }
    }
  }
  out += '"';
}

void write_value(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += format_int(v.get<int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); break;
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      out += std::isfinite(d) ? format_shortest(d) : "null";
      break;
    }
    case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        write_value(out, e);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      // nlohmann's object is a std::map: its order is the byte order of the keys.
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        write_string(out, it.key());
        out += ':';
        write_value(out, it.value());
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

std::optional<Json> json_parse(std::string_view text, int max_depth) {
  // The parser takes a NUL byte for the end of the input; JSON text never holds one (inside a
  // string it is written \u0000), so a text with one is not consumed whole and is refused.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (nesting_depth(text) > max_depth) return std::nullopt;
  Json v = Json::parse(text.begin(), text.end(), nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  numbers_to_doubles(v);
  return v;
}

std::string json_write(const Json& value) {
  std::string out;
  write_value(out, value);
  return out;
}

std::optional<double> json_number(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<int64_t> json_int(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    return u > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  const std::optional<double> d = json_number(value);
  if (!d) return std::nullopt;
  const double t = std::trunc(*d);
  if (t >= 9223372036854775807.0) return INT64_MAX;
  if (t <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(t);
}

std::optional<double> json_number_at(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? std::nullopt : json_number(*it);
}

std::optional<int64_t> json_int_at(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? std::nullopt : json_int(*it);
}

std::optional<bool> json_flag_at(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace engine
