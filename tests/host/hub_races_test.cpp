// Races in city-host's room: grids and their join window in the person records, each racer's
// countdown at once with the rest of the window as its delay, the scores checked on the host's
// clock and sent to every racer, giving up, and the records kept in the account store.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/hub.h"
#include "tests/support/recording_link.h"
#include "tests/support/scratch.h"

namespace {

using city_host::hub;
using engine::Json;

using pipe = test::recording_link;

// A hub on a store of the test's own with `n` joined players in cars.
struct room {
  std::string path = test::scratch_dir() + "/races.db";
  std::unique_ptr<city_host::account_store> store;
  std::unique_ptr<hub> h;
  std::vector<std::unique_ptr<pipe>> links;
  std::vector<int64_t> ids;
  int64_t now = 1000;

  explicit room(size_t n, bool fresh = true) {
    if (fresh) std::filesystem::remove(path);
    std::string error;
    store = city_host::account_store::open(path, error);
    h = std::make_unique<hub>(store.get(), [](const std::string&) {});
    for (size_t i = 0; i < n; ++i) {
      links.push_back(std::make_unique<pipe>());
      ids.push_back(h->attach(*links.back(), "Игрок " + std::to_string(i), now));
      say(i, R"({"op":"join","pose":{"east":1,"south":2,"angle":0,"speed":0,"car":true,"tint":0},)"
             R"("kit":17715,"details":960})");
    }
  }
  void say(size_t who, const std::string& line) { h->receive(ids[who], line, now); }
  void later(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 250) {
      now += std::min<int64_t>(250, ms - t);
      h->tick(now);
    }
  }
  // The record of `whom` in the last snapshot `who` holds.
  Json record(size_t who, size_t whom) const {
    for (auto it = links[who]->lines.rbegin(); it != links[who]->lines.rend(); ++it) {
      if (it->rfind("@{", 0) != 0) continue;
      const std::optional<Json> j = engine::json_parse(std::string_view(*it).substr(1));
      if (!j || j->value("op", "") != "state") continue;
      for (const Json& p : (*j)["people"]) {
        if (p["id"] == ids[whom]) return p;
      }
      return Json();
    }
    return Json();
  }
  Json last(size_t who, std::string_view op) const {
    const std::vector<Json> l = links[who]->of(op);
    return l.empty() ? Json() : l.back();
  }
  std::string join_line(size_t opener, int64_t grid) const {
    return R"({"op":"race","peer":)" + std::to_string(ids[opener]) + R"(,"grid":)" + std::to_string(grid) + "}";
  }
};

TEST(HubRaces, EachRacerCountsDownFromHisOwnRequestToOneStart) {
  room r(3);
  r.say(0, R"({"op":"race","kind":"race"})");
  const Json first = r.last(0, "countdown");
  ASSERT_TRUE(first.is_object());
  EXPECT_EQ(first["lane"], 0);
  EXPECT_EQ(first["kind"], "race");
  EXPECT_EQ(first["delay"], hub::JOIN_MS);
  const int64_t grid = first["id"].get<int64_t>();
  // The grid shows in the opener's record with the seconds left to join.
  r.later(4000);
  const Json open = r.record(1, 0);
  EXPECT_EQ(open["grid"], grid);
  EXPECT_EQ(open["event"], "race");
  EXPECT_EQ(open["seconds"], 11);
  // A friend joining 4 s later is answered at once with the rest of the window.
  r.say(1, r.join_line(0, grid));
  const Json second = r.last(1, "countdown");
  EXPECT_EQ(second["id"], grid);
  EXPECT_EQ(second["lane"], 1);
  EXPECT_EQ(second["delay"], hub::JOIN_MS - 4000);
  // A join naming another opener, an unknown grid, or too close to the start is not answered.
  r.say(2, r.join_line(1, grid));
  r.say(2, r.join_line(0, grid + 7));
  EXPECT_TRUE(r.links[2]->of("countdown").empty());
  r.later(hub::JOIN_MS - 4000 - hub::JOIN_CLOSE_MS + 250);
  r.say(2, r.join_line(0, grid));
  EXPECT_TRUE(r.links[2]->of("countdown").empty());
  EXPECT_FALSE(r.record(1, 0).contains("grid"));
}

TEST(HubRaces, ScoresAreCheckedOnTheHostsClockAndSentToEveryRacer) {
  room r(2);
  r.say(0, R"({"op":"race","kind":"race"})");
  const int64_t grid = r.last(0, "countdown")["id"].get<int64_t>();
  r.say(1, r.join_line(0, grid));
  r.later(hub::JOIN_MS + 40000);
  // A time far shorter than the race has run fails the check and goes back only to its sender.
  r.say(1, R"({"op":"score","match":)" + std::to_string(grid) + R"(,"value":20000})");
  EXPECT_EQ(r.last(1, "result")["lane"], -1);
  EXPECT_TRUE(r.links[0]->of("result").empty());
  // One near the host's own clock is confirmed to both, under the sender's own name and lane.
  r.say(0, R"({"op":"score","match":)" + std::to_string(grid) + R"(,"value":39500,"name":"Кто-то"})");
  for (size_t who : {0u, 1u}) {
    const Json res = r.last(who, "result");
    EXPECT_EQ(res["lane"], 0);
    EXPECT_EQ(res["value"], 39500);
    EXPECT_EQ(res["name"], "Игрок 0");
    EXPECT_EQ(res["kind"], "race");
  }
  // A second score of the same lane, or one for a match the sender is not in, is ignored.
  const size_t before = r.links[1]->of("result").size();
  r.say(0, R"({"op":"score","match":)" + std::to_string(grid) + R"(,"value":39000})");
  r.say(0, R"({"op":"score","match":)" + std::to_string(grid + 1) + R"(,"value":39000})");
  EXPECT_EQ(r.links[1]->of("result").size(), before);
}

TEST(HubRaces, DriftPointsCountOnlyAtTheDriftsEndAndWithinTheCap) {
  struct Case {
    int64_t after_ms, value;
    int lane;
  };
  for (const Case& c : {Case{30000, 500, -1}, Case{46000, 9000, -1}, Case{46000, 7999, 0}}) {
    room r(1);
    r.say(0, R"({"op":"race","kind":"drift"})");
    const int64_t grid = r.last(0, "countdown")["id"].get<int64_t>();
    r.later(hub::JOIN_MS + c.after_ms);
    r.say(0, R"({"op":"score","match":)" + std::to_string(grid) + R"(,"value":)" + std::to_string(c.value) + "}");
    EXPECT_EQ(r.last(0, "result")["lane"], c.lane) << c.after_ms << " " << c.value;
  }
}

TEST(HubRaces, AGivenUpLaneIsGoneForTheOtherRacers) {
  room r(2);
  r.say(0, R"({"op":"race","kind":"race"})");
  const int64_t grid = r.last(0, "countdown")["id"].get<int64_t>();
  r.say(1, r.join_line(0, grid));
  r.say(1, R"({"op":"cancelRace","match":)" + std::to_string(grid) + "}");
  const Json gone = r.last(0, "raceGone");
  EXPECT_EQ(gone["match"], grid);
  EXPECT_EQ(gone["lane"], 1);
  // The opener leaving ends his open grid in the records the others see.
  r.later(500);
  EXPECT_EQ(r.record(1, 0)["grid"], grid);
  r.say(0, R"({"op":"leave"})");
  r.say(0, R"({"op":"join","pose":{"east":1,"south":2,"angle":0,"speed":0,"car":true,"tint":0},)"
           R"("kit":17715,"details":960})");
  r.later(500);
  EXPECT_FALSE(r.record(1, 0).contains("grid"));
}

TEST(HubRaces, OnlyABetterConfirmedResultReplacesTheStoredRecord) {
  int64_t first = 0;
  {
    room r(1);
    r.say(0, R"({"op":"raceRecords","match":0})");
    EXPECT_EQ(r.last(0, "raceRecords"), (Json{{"op", "raceRecords"}, {"match", 0}, {"race", 0}, {"drift", 0}}));
    // Saving a match without a confirmed result of the sender fails.
    r.say(0, R"({"op":"raceRecords","match":5})");
    EXPECT_EQ(r.last(0, "raceRecords")["failed"], true);
    const auto run = [&](int64_t value) {
      r.say(0, R"({"op":"race","kind":"race"})");
      const int64_t grid = r.last(0, "countdown")["id"].get<int64_t>();
      r.later(hub::JOIN_MS + value);
      r.say(0, R"({"op":"score","match":)" + std::to_string(grid) + R"(,"value":)" + std::to_string(value) + "}");
      r.say(0, R"({"op":"raceRecords","match":)" + std::to_string(grid) + "}");
      return r.last(0, "raceRecords");
    };
    EXPECT_EQ(run(41000)["race"], 41000);
    EXPECT_EQ(run(43000)["race"], 41000);  // slower: kept
    first = run(40000)["race"].get<int64_t>();
  }
  EXPECT_EQ(first, 40000);
  // The record outlives the host.
  room again(1, false);
  again.say(0, R"({"op":"raceRecords","match":0})");
  EXPECT_EQ(again.last(0, "raceRecords")["race"], 40000);
}

TEST(HubRaces, MalformedRaceLinesChangeNothing) {
  room r(2);
  for (const char* line : {R"({"op":"race","kind":"rally"})", R"({"op":"race","kind":3})",
                           R"({"op":"race","peer":"x","grid":1})", R"({"op":"cancelRace","match":"1"})",
                           R"({"op":"score","match":1.5,"value":3})", R"({"op":"raceRecords","match":-2})"}) {
    r.say(1, line);
  }
  EXPECT_TRUE(r.links[1]->of("countdown").empty());
  EXPECT_TRUE(r.links[1]->of("raceRecords").empty());
  EXPECT_TRUE(r.h->races.empty());
}

}  // namespace
