/*
 * Checks the host's text handling, mostly with tables of inputs and expected results: splitting a
 * game's pipe into events, cleaning names, reading queries, comparing secrets, and choosing and
 * filling web pages. The pipe reader and the token book keep state between calls, so their tests
 * depend on call order; the other functions are judged by their return value alone. Tokens take
 * the time as an argument, so their expiry is tested without waiting.
 */
#include "host/host_text.h"

#include <gtest/gtest.h>

#include "host/web_files.h"

namespace {

using city_host::pipe_reader;
using Kind = pipe_reader::Event::Kind;

// As long as the key that opens each pipe; one character fewer, as in the last case below, gives
// no event at all.
const std::string KEY(48, 'a');

// What a game's pipe carries, cut where the network may cut it.
TEST(PipeReader, SplitsKeyLinesAndToggles) {
  struct Case {
    const char* what;
    // Each chunk is one call of feed(), so the cuts between them are the points where the reader
    // has to remember unfinished input.
    std::vector<std::string> chunks;
    std::vector<std::pair<Kind, std::string>> events;
  };
  // After the key, a T at the start of a line is a toggle with no line feed of its own, so "TT{}"
  // is two toggles and then a line. A line of exactly LINE_CAP characters passes. One more gives
  // too_long even before a line feed arrives, and nothing after it is reported, so the "{}" that
  // follows is lost.
  const std::vector<Case> cases = {
      {"key then a line", {KEY + "{\"op\":\"move\"}\n"}, {{Kind::key, KEY}, {Kind::line, "{\"op\":\"move\"}"}}},
      {"key in pieces", {KEY.substr(0, 10), KEY.substr(10) + "T"}, {{Kind::key, KEY}, {Kind::toggle, ""}}},
      {"toggles between lines", {KEY + "TT{}\nT{}\n"},
       {{Kind::key, KEY}, {Kind::toggle, ""}, {Kind::toggle, ""}, {Kind::line, "{}"}, {Kind::toggle, ""}, {Kind::line, "{}"}}},
      {"a T inside a line is text", {KEY, "{\"T\":1}\n"}, {{Kind::key, KEY}, {Kind::line, "{\"T\":1}"}}},
      {"a line cut in two", {KEY + "{\"op\"", ":1}\n"}, {{Kind::key, KEY}, {Kind::line, "{\"op\":1}"}}},
      {"a line at the cap", {KEY + std::string(pipe_reader::LINE_CAP, 'x') + "\n"},
       {{Kind::key, KEY}, {Kind::line, std::string(pipe_reader::LINE_CAP, 'x')}}},
      {"a line over the cap", {KEY + std::string(pipe_reader::LINE_CAP + 1, 'x') + "\n{}\n"}, {{Kind::key, KEY}, {Kind::too_long, ""}}},
      {"no line feed for too long", {KEY, std::string(pipe_reader::LINE_CAP + 1, 'x'), "\n"}, {{Kind::key, KEY}, {Kind::too_long, ""}}},
      {"short of a key", {std::string(47, 'a')}, {}},
  };
  for (const Case& c : cases) {
    // A fresh reader for each case, since a half-read key or line would otherwise run on into the
    // next one.
    pipe_reader reader;
    std::vector<std::pair<Kind, std::string>> got;
    for (const std::string& chunk : c.chunks) {
      for (const pipe_reader::Event& e : reader.feed(chunk)) got.emplace_back(e.kind, e.text);
    }
    EXPECT_EQ(got, c.events) << c.what;
  }
}

TEST(HostText, CleansPlayerNames) {
  // The limit is 24 code points, not bytes: the long Cyrillic name has 25 and loses its last
  // letter, though it takes far more than 24 bytes. Names with nothing left after cleaning get the
  // default. The literals around "b" are split because a hexadecimal escape would otherwise take
  // in the b as another digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Вера", "Вера"},
      {"  Вера  ", "Вера"},
      {"Ве\nра\x01", "Вера"},
      {"", "Игрок"},
      {"\t \r", "Игрок"},
      {std::string(30, 'x'), std::string(24, 'x')},
      {"Александра Константиновна", "Александра Константиновн"},  // 24 code points
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},                           // invalid UTF-8 repaired
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(city_host::clean_name(raw), want) << raw;
}

TEST(HostText, ReadsQueryValues) {
  EXPECT_EQ(city_host::query_value("/?player=%D0%92%D0%B5%D1%80%D0%B0", "player"), "Вера");
  EXPECT_EQ(city_host::query_value("/?a=1&player=Lev+Tolstoy", "player"), "Lev Tolstoy");
  // A bad or cut-off escape makes the whole value absent, the same as a missing key, so callers
  // never get half-decoded text.
  EXPECT_EQ(city_host::query_value("/?player=%zz", "player"), std::nullopt);
  EXPECT_EQ(city_host::query_value("/?player=%4", "player"), std::nullopt);
  EXPECT_EQ(city_host::query_value("/", "player"), std::nullopt);
}

TEST(HostText, SecretsAreFreshAndComparedWhole) {
  const std::string a = city_host::random_hex(48), b = city_host::random_hex(48);
  EXPECT_EQ(a.size(), 48u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_TRUE(city_host::same_secret(a, a));
  EXPECT_FALSE(city_host::same_secret(a, b));
  // A prefix must not match, whichever side is the shorter; both orders are tried because a
  // comparison over the length of one argument would pass one of them.
  EXPECT_FALSE(city_host::same_secret(a, a.substr(0, 47)));
  EXPECT_FALSE(city_host::same_secret(a.substr(0, 47), a));
}

// Only plain names in the web build's folder are served.
TEST(WebFiles, ServesOnlyPlainNamesInTheFolder) {
  // The query is cut off before the name is judged. Percent escapes are refused as they stand and
  // not decoded, so an encoded "../" gets no further than a plain one.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/city.wasm", "web/city.wasm"},
      {"/city.js?v=2", "web/city.js"},
      {"/", std::nullopt},
      {"/../accounts.db", std::nullopt},
      {"/..", std::nullopt},
      {"/.hidden", std::nullopt},
      {"/a/b.js", std::nullopt},
      {"/%2e%2e%2faccounts.db", std::nullopt},
      {"/city\\..\\x", std::nullopt},
      {"relative.js", std::nullopt},
  };
  for (const auto& [target, want] : cases) EXPECT_EQ(city_host::web_file("web", target), want) << target;
  EXPECT_EQ(city_host::web_file("", "/city.js"), std::nullopt) << "no folder, no files";
}

TEST(WebFiles, PagesCarryTheirTokenPlayerAndRate) {
  // The tags go right after the opening head tag, ahead of what the page already has there. A rate
  // of 0 means none is set, and its tag is left out, as the next call shows.
  const std::string page = city_host::page_with("<html><head><title>Город</title></head></html>", "abc", "Вера", 30);
  EXPECT_EQ(page,
            "<html><head>\n<meta name=\"city-host-token\" content=\"abc\">\n"
            "<meta name=\"city-host-player\" content=\"Вера\">\n"
            "<meta name=\"city-host-rate\" content=\"30\"><title>Город</title></head></html>");
  // A name is the player's own text: it stays inside its attribute.
  EXPECT_EQ(city_host::page_with("<head>", "t", "\"><script>&'", 0),
            "<head>\n<meta name=\"city-host-token\" content=\"t\">\n"
            "<meta name=\"city-host-player\" content=\"&quot;&gt;&lt;script&gt;&amp;&#39;\">");
}

// A map tab's page says so, and its token says so to the WebSocket it opens; no other token does.
TEST(WebFiles, AMapTabsPageAndTokenCarryTheTab) {
  EXPECT_EQ(city_host::page_with("<head>", "t", "Вера", 0, true),
            "<head>\n<meta name=\"city-host-token\" content=\"t\">\n"
            "<meta name=\"city-host-player\" content=\"Вера\">\n<meta name=\"city-host-tab\" content=\"1\">");
  city_host::token_book book;
  const std::string tab = book.issue("Вера", 0, true), page = book.issue("Вера", 0);
  bool map_tab = false;
  // The map tab's token is taken first on purpose: the flag is then true, so the second take has
  // to set it back to false and cannot pass by leaving it alone.
  EXPECT_EQ(book.take(tab, 10, &map_tab), "Вера");
  EXPECT_TRUE(map_tab);
  EXPECT_EQ(book.take(page, 10, &map_tab), "Вера");
  EXPECT_FALSE(map_tab);
}

// A token opens one WebSocket, once, and only while it is fresh; their number is bounded.
TEST(WebFiles, TokensAreSingleUseAndBounded) {
  city_host::token_book book;
  const std::string t = book.issue("Вера", 0);
  ASSERT_EQ(t.size(), city_host::token_book::DIGITS);
  // Failed tries with an empty or shortened token use nothing up: the full token is still accepted
  // afterwards, and after that one success it is gone.
  EXPECT_EQ(book.take("", 0), std::nullopt);
  EXPECT_EQ(book.take(t.substr(0, 31), 0), std::nullopt);
  EXPECT_EQ(book.take(t, 1000), "Вера");
  EXPECT_EQ(book.take(t, 1000), std::nullopt) << "used up";
  const std::string stale = book.issue("Вера", 0);
  // Issued at 0 and taken 1 ms past its lifetime, so a token nobody has used is refused for its
  // age alone.
  EXPECT_EQ(book.take(stale, city_host::token_book::LIFE_MS + 1), std::nullopt);
  // Issues 50 more than fit, without taking any; the number waiting must stop at CAP, so pages
  // that never open their WebSocket cannot make the book grow without end.
  for (size_t i = 0; i < city_host::token_book::CAP + 50; ++i) book.issue("x", static_cast<int64_t>(i));
  EXPECT_EQ(book.waiting(), city_host::token_book::CAP);
}

}  // namespace
