// Group trips in city-host's room: a proposal goes only from a passenger to the driver whose car
// carries him, named from his connection and for the routes 0 to 3; the driver's trip phase
// reaches his passengers in his record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/hub.h"
#include "tests/support/recording_link.h"

namespace {

using city_host::hub;
using engine::Json;

using fake_link = test::recording_link;

// Three joined clients: 0 drives, 1 rides with him (after his own request), 2 walks alone.
struct room {
  hub h{nullptr, [](const std::string&) {}};
  std::vector<std::unique_ptr<fake_link>> links;
  std::vector<int64_t> ids;
  int64_t now = 1000;

  room() {
    for (size_t i = 0; i < 3; ++i) {
      links.push_back(std::make_unique<fake_link>());
      ids.push_back(h.attach(*links.back(), "Игрок " + std::to_string(i), now));
      say(i, pose("join", i == 0));
    }
    say(1, R"({"op":"request","peer":)" + std::to_string(ids[0]) + "}");
    say(0, R"({"op":"accept","peer":)" + std::to_string(ids[1]) + "}");
  }
  static std::string pose(std::string_view op, bool car, std::string extra = "") {
    std::string line = R"({"op":")";
    line += op;
    line += R"(","pose":{"east":1,"south":2,"angle":0,"speed":0,"car":)";
    line += car ? "true" : "false";
    line += R"(,"tint":0},"kit":17715,"details":960,"trips":true)";
    line += extra;
    line += "}";
    return line;
  }
  void say(size_t who, const std::string& line) { h.receive(ids[who], line, now); }
  void suggest(size_t who, size_t to, const std::string& route) {
    say(who, R"({"op":"suggestTrip","peer":)" + std::to_string(ids[to]) + R"(,"route":)" + route + "}");
  }
};

TEST(HubTrips, AProposalGoesFromThePassengerToHisDriverOnly) {
  room r;
  r.suggest(1, 0, "2");
  const std::vector<Json> got = r.links[0]->of("suggestTrip");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Json{{"op", "suggestTrip"}, {"peer", r.ids[1]}, {"route", 2}}));
  // Routes outside 0..3 or not whole, to anyone but his driver, from a walker or the driver: none.
  for (const char* route : {"99", "-1", "4", "1.5", "\"1\"", "null"}) r.suggest(1, 0, route);
  r.suggest(1, 2, "1");
  r.suggest(2, 0, "1");
  r.suggest(0, 1, "1");
  r.say(1, R"({"op":"suggestTrip","route":1})");
  EXPECT_EQ(r.links[0]->of("suggestTrip").size(), 1u);
  EXPECT_TRUE(r.links[1]->of("suggestTrip").empty());
  EXPECT_TRUE(r.links[2]->of("suggestTrip").empty());
  // Once set down he proposes nothing more.
  r.say(1, R"({"op":"detach"})");
  r.suggest(1, 0, "0");
  EXPECT_EQ(r.links[0]->of("suggestTrip").size(), 1u);
}

TEST(HubTrips, TheDriversPhaseReachesHisPassengerInHisRecord) {
  room r;
  r.say(0, room::pose("move", true, R"(,"tour":0,"trip":5)"));
  for (int i = 0; i < 5; ++i) {
    r.now += 250;
    r.h.tick(r.now);
  }
  const std::vector<Json> states = r.links[1]->of("state");
  ASSERT_FALSE(states.empty());
  const Json& people = states.back()["people"];
  ASSERT_EQ(people.size(), 2u);
  const Json& driver = people[0]["id"] == r.ids[0] ? people[0] : people[1];
  EXPECT_EQ(driver["trip"], 5);
  EXPECT_EQ(driver["tour"], 0);
  EXPECT_EQ(driver["trips"], true);
}

}  // namespace
