/*
 * Turns request targets into paths, adds the meta tags to a page and keeps the map of waiting
 * tokens. No file is opened here: a path is only built as text, and the caller supplies the page's
 * bytes. A token lives from issue, which first makes room for it, to take, which removes it
 * whatever its age.
 */
#include "host/web_files.h"

#include <algorithm>
#include <array>
#include <utility>

#include "host/host_text.h"

namespace city_host {

std::optional<std::string> web_file(const std::string& dir, std::string_view target) {
  const size_t query = target.find_first_of("?#");
  std::string_view path = target.substr(0, query);
  if (path.size() < 2 || path[0] != '/' || dir.empty()) return std::nullopt;
  path.remove_prefix(1);
  if (path.size() > 128 || path[0] == '.') return std::nullopt;
  // A slash or percent sign fails here, so no folder part or encoded character gets through:
  // /city.wasm?v=2 gives city.wasm inside dir, while /a/b.js gives nullopt.
  for (const char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (!plain) return std::nullopt;
  }
  return dir + "/" + std::string(path);
}

std::string_view content_type(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> TYPES{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".css", "text/css; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [ending, type] : TYPES) {
    // Endings compare by exact case, so a name ending in .PNG falls through to the default.
    if (name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending) return type;
  }
  return "application/octet-stream";
}

namespace {

// Text for an attribute value in double quotes.
std::string attribute_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string page_with(std::string_view html, std::string_view token, std::string_view player, int rate,
                      bool map_tab) {
  std::string meta = "\n<meta name=\"city-host-token\" content=\"" + std::string(token) + "\">";
  meta += "\n<meta name=\"city-host-player\" content=\"" + attribute_text(player) + "\">";
  if (rate == 20 || rate == 30 || rate == 60) {
    meta += "\n<meta name=\"city-host-rate\" content=\"" + std::to_string(rate) + "\">";
  }
  if (map_tab) meta += "\n<meta name=\"city-host-tab\" content=\"1\">";
  std::string out(html);
  const size_t head = out.find("<head>");
  // The 6 skips the opening tag itself; a page without that exact text gets the meta tags at its
  // very start.
  out.insert(head == std::string::npos ? 0 : head + 6, meta);
  return out;
}

std::string token_book::issue(const std::string& player, int64_t now_ms, bool map_tab) {
  for (auto it = tokens_.begin(); it != tokens_.end();) {
    it = now_ms - it->second.issued > LIFE_MS ? tokens_.erase(it) : std::next(it);
  }
  // Makes room for one more, so the map holds at most CAP entries after the insertion below. Each
  // pass scans for the smallest issue time, since the map is ordered by token text.
  while (tokens_.size() >= CAP) {
    const auto oldest = std::min_element(tokens_.begin(), tokens_.end(), [](const auto& a, const auto& b) {
      return a.second.issued < b.second.issued;
    });
    tokens_.erase(oldest);
  }
  std::string token = random_hex(DIGITS);
  if (token.empty()) return token;
  tokens_[token] = Entry{player, now_ms, map_tab};
  return token;
}

std::optional<std::string> token_book::take(std::string_view token, int64_t now_ms, bool* map_tab) {
  const auto it = tokens_.find(token);
  if (it == tokens_.end() || token.size() != DIGITS) return std::nullopt;
  Entry entry = std::move(it->second);
  // Removed before the age check, so a stale token is used up as well. One exactly 600000 ms old
  // still passes.
  tokens_.erase(it);
  if (now_ms - entry.issued > LIFE_MS) return std::nullopt;
  if (map_tab != nullptr) *map_tab = entry.map_tab;
  return entry.player;
}

}  // namespace city_host
