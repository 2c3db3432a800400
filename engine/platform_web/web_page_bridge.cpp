#include "engine/platform_web/web_page_bridge.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>

// The JS side. Every string crosses as (pointer, byte length) of UTF-8 and is decoded with
// TextDecoder (bad bytes become U+FFFD); every string coming back is encoded with TextEncoder (lone
// surrogates become U+FFFD), so both sides always hold well-formed text. The last value read or
// returned waits in Module.cityPageLast until the C++ side takes it. Page code may throw from a
// getter or a function: that is caught here and reads as missing / anything else, because an
// exception crossing into the wasm frame would end the main loop.

// Kinds as city_page_read answers them.
namespace {
enum : int { K_MISSING = 0, K_FALSE = 1, K_TRUE = 2, K_NUMBER = 3, K_TEXT = 4, K_OTHER = 5 };
enum : int { A_NONE = 0, A_FALSE = 1, A_TRUE = 2, A_NUMBER = 3, A_TEXT = 4 };
}  // namespace

EM_JS(int, city_page_has_window, (void), {
  return (typeof window !== "undefined" && typeof document !== "undefined") ? 1 : 0;
});

// Installs the step shared by read and call: classifies a value, keeps it for the take functions
// and answers its kind.
EM_JS(void, city_page_install, (void), {
  if (Module["cityPageKeep"]) return;
  Module["cityPageKeep"] = function(v, limit) {
    Module["cityPageLast"] = undefined;
    if (v === undefined || v === null) return 0;
    if (v === false) return 1;
    if (v === true) return 2;
    if (typeof v === "number") { Module["cityPageLast"] = v; return 3; }
    if (typeof v === "string") {
      var bytes = new TextEncoder().encode(v);
      if (bytes.length > limit) return 5;
      Module["cityPageLast"] = bytes;
      return 4;
    }
    return 5;
  };
});

EM_JS(int, city_page_read, (const char* name, int name_len, int limit), {
  var key = new TextDecoder().decode(HEAPU8.subarray(name, name + name_len));
  var v;
  try {
    v = (typeof window !== "undefined") ? window[key] : undefined;
  } catch (e) {
    v = undefined;
  }
  return Module["cityPageKeep"](v, limit);
});

EM_JS(double, city_page_take_number, (void), {
  var v = Module["cityPageLast"];
  Module["cityPageLast"] = undefined;
  return (typeof v === "number") ? v : 0;
});

// Copies the kept text into a malloc'ed buffer (NUL-terminated, the length written to *length).
EM_JS(char*, city_page_take_text, (int* length), {
  var bytes = Module["cityPageLast"];
  Module["cityPageLast"] = undefined;
  HEAP32[length >> 2] = 0;
  if (!(bytes instanceof Uint8Array)) return 0;
  var p = _malloc(bytes.length + 1);
  if (!p) return 0;
  HEAPU8.set(bytes, p);
  HEAPU8[p + bytes.length] = 0;
  HEAP32[length >> 2] = bytes.length;
  return p;
});

EM_JS(void, city_page_write, (const char* name, int name_len, int kind, const char* text, int text_len,
                              double number), {
  if (typeof window === "undefined") return;
  var key = new TextDecoder().decode(HEAPU8.subarray(name, name + name_len));
  var v;
  if (kind === 0) v = undefined;
  else if (kind === 1) v = false;
  else if (kind === 2) v = true;
  else if (kind === 3) v = number;
  else v = new TextDecoder().decode(HEAPU8.subarray(text, text + text_len));
  try {
    window[key] = v;
  } catch (e) {
  }
});

// Calls window[name] with the argument and keeps its result; answers 1 when that result is text.
EM_JS(int, city_page_call, (const char* name, int name_len, int kind, const char* text, int text_len,
                            double number, int limit), {
  Module["cityPageLast"] = undefined;
  if (typeof window === "undefined") return 0;
  var key = new TextDecoder().decode(HEAPU8.subarray(name, name + name_len));
  var f;
  try {
    f = window[key];
  } catch (e) {
    return 0;
  }
  if (typeof f !== "function") return 0;
  var r;
  try {
    if (kind === 0) r = f.call(window);
    else if (kind === 1) r = f.call(window, false);
    else if (kind === 2) r = f.call(window, true);
    else if (kind === 3) r = f.call(window, number);
    else r = f.call(window, new TextDecoder().decode(HEAPU8.subarray(text, text + text_len)));
  } catch (e) {
    return 0;
  }
  if (typeof r !== "string") return 0;
  return Module["cityPageKeep"](r, limit) === 4 ? 1 : 0;
});

EM_JS(void, city_page_set_attribute, (const char* name, int name_len, const char* value, int value_len), {
  if (typeof document === "undefined" || !document.body) return;
  var n = new TextDecoder().decode(HEAPU8.subarray(name, name + name_len));
  var v = new TextDecoder().decode(HEAPU8.subarray(value, value + value_len));
  try {
    document.body.setAttribute(n, v);
  } catch (e) {
  }
});

namespace engine {
namespace {

int len(std::string_view s) { return static_cast<int>(s.size()); }

std::string take_text() {
  int length = 0;
  char* p = city_page_take_text(&length);
  if (p == nullptr) return {};
  std::string out(p, static_cast<size_t>(length));
  std::free(p);
  return out;
}

// Names and texts longer than an int can say are not sent at all.
bool sendable(std::string_view s) { return s.size() <= WebPageBridge::MAX_TEXT_BYTES; }

std::optional<std::string> call_with(std::string_view function, int kind, std::string_view text, double number) {
  if (!sendable(function) || !sendable(text)) return std::nullopt;
  const int is_text = city_page_call(function.data(), len(function), kind, text.data(), len(text), number,
                                     static_cast<int>(WebPageBridge::MAX_TEXT_BYTES));
  if (is_text != 1) return std::nullopt;
  return take_text();
}

}  // namespace

WebPageBridge::WebPageBridge() { city_page_install(); }

bool WebPageBridge::has_page() const { return city_page_has_window() == 1; }

PageValue WebPageBridge::read(std::string_view member) {
  if (!sendable(member)) return {};
  switch (city_page_read(member.data(), len(member), static_cast<int>(MAX_TEXT_BYTES))) {
    case K_FALSE: return PageValue::of(false);
    case K_TRUE: return PageValue::of(true);
    case K_NUMBER: return PageValue::of(city_page_take_number());
    case K_TEXT: return PageValue::of(std::string_view(take_text()));
    case K_OTHER: return PageValue::anything_else();
    default: return {};
  }
}

void WebPageBridge::write(std::string_view member, const PageValue& value) {
  if (!sendable(member)) return;
  switch (value.kind) {
    case PageValue::Kind::missing: city_page_write(member.data(), len(member), A_NONE, nullptr, 0, 0.0); break;
    case PageValue::Kind::boolean:
      city_page_write(member.data(), len(member), value.flag ? A_TRUE : A_FALSE, nullptr, 0, 0.0);
      break;
    case PageValue::Kind::number:
      city_page_write(member.data(), len(member), A_NUMBER, nullptr, 0, value.number);
      break;
    case PageValue::Kind::text:
      if (!sendable(value.text)) return;
      city_page_write(member.data(), len(member), A_TEXT, value.text.data(), len(value.text), 0.0);
      break;
    case PageValue::Kind::other: break;
  }
}

std::optional<std::string> WebPageBridge::call(std::string_view function) {
  return call_with(function, A_NONE, {}, 0.0);
}

std::optional<std::string> WebPageBridge::call_text(std::string_view function, std::string_view argument) {
  return call_with(function, A_TEXT, argument, 0.0);
}

std::optional<std::string> WebPageBridge::call_flag(std::string_view function, bool argument) {
  return call_with(function, argument ? A_TRUE : A_FALSE, {}, 0.0);
}

std::optional<std::string> WebPageBridge::call_number(std::string_view function, double argument) {
  return call_with(function, A_NUMBER, {}, argument);
}

void WebPageBridge::set_body_attribute(std::string_view name, std::string_view value) {
  if (!sendable(name) || !sendable(value)) return;
  city_page_set_attribute(name.data(), len(name), value.data(), len(value));
}

}  // namespace engine
