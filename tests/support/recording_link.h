// A client connection of city-host's room for its tests: it keeps every text the hub sends and
// finds the routed lines ("@" + a JSON object) by their op.
//
// Header-only: the test suites collect only *_test.cpp files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/json.h"
#include "host/hub.h"

namespace test {

struct recording_link : city_host::link {
  std::vector<std::string> lines;
  bool closed = false;
  void send(const city_host::Text& text) override { lines.push_back(text.str()); }
  void close() override { closed = true; }
  // The routed lines of `op` this client was sent, oldest first.
  std::vector<engine::Json> of(std::string_view op) const {
    std::vector<engine::Json> out;
    for (const std::string& l : lines) {
      if (l.rfind("@{", 0) != 0) continue;
      const std::optional<engine::Json> j = engine::json_parse(std::string_view(l).substr(1));
      if (j && j->value("op", "") == op) out.push_back(*j);
    }
    return out;
  }
};

}  // namespace test
