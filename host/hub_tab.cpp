// The host's side of a map tab: a page opened as the host's map (its start description the span
// form) runs the host's tab script, and tells the host its view, its pin taps and whether its
// close-up waits for the street picture.
//
// The script is the host's own list: each request goes to the page as the routed line
// {"op":"tab","request":[kind, revision, data]}, and the page answers the game's polls with them
// in order. "wait MS" holds the rest for MS milliseconds, "view" until the tab reports its view
// (the game reports only changed views, so a request that moves nothing would hold it for good).
//
// What a tab sends back is checked before the host keeps or logs it:
//   {"op":"tabView","view":[revision, x, z, span, choice, orbit]}  choice [] or [x, z, place]
//   {"op":"tabPin","tap":[revision, [index, ...]]}                 at most 512 indices
//   {"op":"tabStreet","waiting":true|false}
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/data/number_text.h"
#include "host/hub.h"

namespace city_host {

namespace {

using engine::Json;

constexpr double REACH = 1e7;       // metres a reported number may name
constexpr size_t MOST_PINS = 512;   // the game takes no longer pin list
constexpr int64_t LONGEST_WAIT = 600000;

bool finite_within(const Json& v, double reach) {
  const std::optional<double> n = engine::json_number(v);
  return n && std::fabs(*n) <= reach;
}

bool whole_number(const Json& v) {
  const std::optional<double> n = engine::json_number(v);
  return n && std::floor(*n) == *n && std::fabs(*n) <= 2147483647.0;
}

// [revision, x, z, span, choice, orbit] with whole revision, finite numbers and a choice of []
// or [x, z, place].
bool sound_view(const Json& value) {
  if (!value.is_array()) return false;
  const Json::array_t& view = value.get_ref<const Json::array_t&>();
  if (view.size() != 6 || !whole_number(view[0])) return false;
  for (const size_t i : {1, 2, 3}) {
    if (!finite_within(view[i], REACH)) return false;
  }
  if (!view[4].is_array()) return false;
  const Json::array_t& choice = view[4].get_ref<const Json::array_t&>();
  if (choice.size() != 0 && choice.size() != 3) return false;
  if (choice.size() == 3 && (!finite_within(choice[0], REACH) || !finite_within(choice[1], REACH) ||
                             !whole_number(choice[2]))) {
    return false;
  }
  return finite_within(view[5], 4.0);
}

void tab_view(hub& h, Client& sender, const Json& line) {
  const auto it = line.find("view");
  if (it == line.end() || !sound_view(*it)) return;
  sender.tab_view = *it;
  if (sender.tab_wait_view) {
    sender.tab_wait_view = false;
    h.run_tab(sender, h.now_ms());
  }
}

void tab_pin(hub& h, Client& sender, const Json& line) {
  const auto it = line.find("tap");
  if (it == line.end() || !it->is_array()) return;
  const Json::array_t& tap = it->get_ref<const Json::array_t&>();
  if (tap.size() != 2 || !whole_number(tap[0])) return;
  const Json& revision = tap[0];
  const Json& pins = tap[1];
  if (!pins.is_array() || pins.empty() || pins.size() > MOST_PINS) return;
  std::string list;
  for (const Json& p : pins) {
    if (!whole_number(p) || *engine::json_number(p) < 0.0) return;
    if (!list.empty()) list += ", ";
    list += std::to_string(static_cast<int64_t>(*engine::json_number(p)));
  }
  std::string said = "the map tab of client " + std::to_string(sender.id) + " tapped pins ";
  said += list;
  said += " (revision ";
  said += std::to_string(static_cast<int64_t>(*engine::json_number(revision)));
  said += ")";
  h.log(said);
}

void tab_street(hub& h, Client& sender, const Json& line) {
  const std::optional<bool> waiting = engine::json_flag_at(line, "waiting");
  if (!waiting) return;
  const int now = *waiting ? 1 : 0;
  if (now == sender.tab_street) return;
  sender.tab_street = now;
  std::string said = "the map tab of client " + std::to_string(sender.id);
  said += *waiting ? " waits for the street picture" : " no longer waits for the street picture";
  h.log(said);
}

constexpr std::array<Op, 3> TABLE{{
    {"tabView", tab_view},
    {"tabPin", tab_pin},
    {"tabStreet", tab_street},
}};

// "wait MS": the milliseconds, or nullopt for any other line.
std::optional<int64_t> wait_of(std::string_view line) {
  if (line.rfind("wait ", 0) != 0) return std::nullopt;
  return engine::parse_int(line.substr(5));
}

}  // namespace

const std::span<const Op> TAB_OPS{TABLE};

std::optional<std::vector<std::string>> hub::tab_script(std::string_view text, std::string& error) {
  std::vector<std::string> lines;
  size_t number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (lines.size() >= TAB_SCRIPT_MAX) {
      error = "a tab script holds at most " + std::to_string(TAB_SCRIPT_MAX) + " lines";
      return std::nullopt;
    }
    if (line == "view") {
      lines.emplace_back(line);
      continue;
    }
    if (const std::optional<int64_t> ms = wait_of(line)) {
      if (*ms < 0 || *ms > LONGEST_WAIT) {
        error = "line " + std::to_string(number) + ": a wait is 0 to 600000 ms";
        return std::nullopt;
      }
      lines.emplace_back(line);
      continue;
    }
    const std::optional<Json> request = engine::json_parse(line);
    if (!request || !request->is_array() || request->size() != 3 || line.size() > LINE_CAP) {
      error = "line " + std::to_string(number);
      error += " is not a request [kind, revision, data], \"wait MS\" or \"view\"";
      return std::nullopt;
    }
    lines.push_back(engine::json_write(*request));
  }
  return lines;
}

void hub::run_tab(Client& c, int64_t now_ms) {
  const std::vector<std::string>& script = tab_script_;
  if (c.tab_wait_view) return;
  if (c.tab_wait_ms >= 0) {
    if (now_ms < c.tab_wait_ms) return;
    c.tab_wait_ms = -1;
  }
  while (c.tab_step < script.size()) {
    const std::string& line = script[c.tab_step++];
    if (line == "view") {
      c.tab_wait_view = true;
      return;
    }
    if (const std::optional<int64_t> ms = wait_of(line)) {
      c.tab_wait_ms = now_ms + *ms;
      return;
    }
    std::optional<Json> request = engine::json_parse(line);
    if (request) send_line(c, Json{{"op", "tab"}, {"request", std::move(*request)}});
  }
}

}  // namespace city_host
