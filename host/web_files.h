// What the host serves over HTTP besides the WebSocket: the web build's files from one folder,
// the game page with its per-page token, and the single-use tokens themselves.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace city_host {

// The file a request target names inside `dir`: only one plain name ("city.wasm"), no folders, no
// dot files, nothing outside the folder; nullopt for anything else.
std::optional<std::string> web_file(const std::string& dir, std::string_view target);
// The content type by the name's ending.
std::string_view content_type(std::string_view name);
// The game page with the token, the player's name (the one the token claims, under which the page
// keeps the account's secret) and the preferred rate in meta tags that `city_page.js` reads:
// `<meta name="city-host-token" content="...">`, `<meta name="city-host-player" content="...">`
// (HTML-escaped) and `<meta name="city-host-rate" content="30">`, right after the opening <head>;
// a page opened as the host's map tab also gets `<meta name="city-host-tab" content="1">`.
std::string page_with(std::string_view html, std::string_view token, std::string_view player, int rate,
                      bool map_tab = false);

// Tokens handed out with pages (and to bridged games): each opens one WebSocket, once, within
// LIFE_MS of being handed out. At most CAP wait at a time; the oldest goes first.
class token_book {
 public:
  static constexpr int64_t LIFE_MS = 10 * 60 * 1000;
  static constexpr size_t CAP = 1024;
  static constexpr size_t DIGITS = 32;

  // A fresh token for the player (for a map tab's page with `map_tab`); empty when no random
  // bytes could be had.
  std::string issue(const std::string& player, int64_t now_ms, bool map_tab = false);
  // The player of a token, which is used up; nullopt for an unknown, used or stale one.
  // `map_tab`, when given, says whether the token was handed out with a map tab's page.
  std::optional<std::string> take(std::string_view token, int64_t now_ms, bool* map_tab = nullptr);
  size_t waiting() const { return tokens_.size(); }

 private:
  struct Entry {
    std::string player;
    int64_t issued = 0;
    bool map_tab = false;
  };
  std::map<std::string, Entry, std::less<>> tokens_;
};

}  // namespace city_host
