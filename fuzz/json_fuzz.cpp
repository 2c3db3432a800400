// JSON text and the host's lines as the link reads them: the parser refuses or gives a value whose
// compact text parses back to the same text; routing, start descriptions and `--feed=` options read
// any line without a memory error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/city_feed.h"
#include "engine/data/json.h"
#include "engine/data/utf8.h"

namespace {

void walk(const engine::Json& v, int depth) {
  if (depth > engine::JSON_MAX_DEPTH + 1) __builtin_trap();  // deeper than the parser allows
  (void)engine::json_number(v);
  (void)engine::json_int(v);
  if (v.is_structured()) {
    for (const engine::Json& e : v) walk(e, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto parsed = engine::json_parse(text)) {
    walk(*parsed, 0);
    const std::string once = engine::json_write(*parsed);
    // The writer's text is pure ASCII and reads back to itself.
    for (char c : once) {
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) __builtin_trap();
    }
    const auto back = engine::json_parse(once);
    if (!back || engine::json_write(*back) != once) __builtin_trap();
    for (bool map_tab : {false, true}) (void)city::city_feed::read_entry(*parsed, map_tab, 5);
  }
  const std::string line = engine::utf8_repair(text);
  if (!engine::utf8_valid(line)) __builtin_trap();
  (void)city::city_feed::route_of(line);
  (void)city::city_feed::read_option(std::string("--feed=") + line);
  (void)city::city_feed::read_option(line);
  return 0;
}
