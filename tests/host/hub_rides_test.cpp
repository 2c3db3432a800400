// Rides and home visits in city-host's room: pairing only from the passenger's own line, tickets,
// the crew's limit, setting down, the invitation window and the visit's fields in snapshots.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/hub.h"

namespace {

using city_host::hub;
using engine::Json;

struct fake_link : city_host::link {
  std::vector<std::string> lines;
  void send(const city_host::Text& text) override { lines.push_back(text.str()); }
  void close() override {}
  // The last snapshot this client was sent.
  Json state() const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->rfind("@{", 0) != 0) continue;
      const std::optional<Json> j = engine::json_parse(std::string_view(*it).substr(1));
      if (j && j->value("op", "") == "state") return *j;
    }
    return Json();
  }
  // The marks of the last state frame [music, marks]: their count by kind 2 (a friend) at all.
  size_t friend_marks() const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->empty() || (*it)[0] != '[') continue;
      const std::optional<Json> frame = engine::json_parse(*it);
      if (!frame || frame->size() < 2) return 0;
      size_t n = 0;
      for (const Json& m : (*frame)[1]) n += m.size() == 3 && m[2] == 2 ? 1 : 0;
      return n;
    }
    return 0;
  }
};

// A room without an account store; every client has joined, in a car unless said otherwise.
struct room {
  hub h{nullptr, [](const std::string&) {}};
  std::vector<std::unique_ptr<fake_link>> links;
  std::vector<int64_t> ids;
  int64_t now = 1000;

  explicit room(const std::vector<bool>& in_car) {
    for (size_t i = 0; i < in_car.size(); ++i) {
      links.push_back(std::make_unique<fake_link>());
      ids.push_back(h.attach(*links.back(), "Игрок " + std::to_string(i), now));
      say(i, pose("join", in_car[i]));
    }
  }
  static std::string pose(std::string_view op, bool car, std::string extra = "") {
    std::string line = R"({"op":")";
    line += op;
    line += R"(","pose":{"east":1,"south":2,"angle":0,"speed":0,"car":)";
    line += car ? "true" : "false";
    line += R"(,"tint":0},"kit":17715,"details":960)";
    line += extra;
    line += "}";
    return line;
  }
  void say(size_t who, const std::string& line) { h.receive(ids[who], line, now); }
  void say(size_t who, std::string_view op, size_t to, std::string extra = "") {
    std::string line = R"({"op":")";
    line += op;
    line += R"(","peer":)";
    line += std::to_string(ids[to]);
    line += extra;
    line += "}";
    say(who, line);
  }
  // The snapshot each client holds after the room has settled.
  Json state(size_t who) {
    for (int i = 0; i < 5; ++i) {
      now += 250;
      h.tick(now);
    }
    return links[who]->state();
  }
  int64_t id(size_t who) const { return ids[who]; }
};

TEST(HubRides, ALiftIsPairedOnlyAfterThePassengersOwnRequest) {
  room r({true, false, false});
  // The driver accepting a walker who never asked pairs nobody.
  r.say(0, "accept", 1);
  EXPECT_EQ(r.state(1)["driver"], 0);
  EXPECT_EQ(r.state(0)["crew"], Json::array());
  // The walker asks: the driver sees the request; a decline ends it.
  r.say(1, "request", 0);
  EXPECT_EQ(r.state(0)["request"], r.id(1));
  r.say(0, "decline", 1);
  EXPECT_EQ(r.state(0)["request"], 0);
  r.say(0, "accept", 1);
  EXPECT_EQ(r.state(1)["driver"], 0) << "a declined request cannot be accepted later";
  // Asked again and accepted: the walker rides, his record says so, the driver's crew names him.
  r.say(1, "request", 0);
  r.say(0, "accept", 1);
  EXPECT_EQ(r.state(1)["driver"], r.id(0));
  EXPECT_EQ(r.state(0)["crew"], Json::array({r.id(1)}));
  const Json people = r.state(2)["people"];
  bool riding = false;
  for (const Json& p : people) riding = riding || (p["id"] == r.id(1) && p["riding"] == true);
  EXPECT_TRUE(riding);
  // Asking a walker (not in a car) goes nowhere.
  r.say(2, "request", 1);
  EXPECT_EQ(r.state(1)["request"], 0);
}

TEST(HubRides, SeatOffersCarryTicketsAboveZeroAndNeedTheRightOne) {
  room r({true, false});
  r.say(0, "offerRide", 1);
  const Json offer = r.state(1)["ride"];
  ASSERT_TRUE(offer.is_object());
  EXPECT_EQ(offer["peer"], r.id(0));
  EXPECT_EQ(offer["host"], false);
  const int64_t ticket = offer["ticket"].get<int64_t>();
  EXPECT_GT(ticket, 0);
  EXPECT_EQ(r.state(0)["ride"]["host"], true);
  // A wrong ticket, a ticket of 0 and the driver taking his own offer pair nobody.
  for (const std::string& extra :
       {R"(,"ticket":)" + std::to_string(ticket + 1), std::string(R"(,"ticket":0)"),
        R"(,"ticket":)" + std::to_string(ticket) + ".5"}) {
    r.say(1, "takeRide", 0, extra);
    EXPECT_EQ(r.state(1)["driver"], 0) << extra;
  }
  r.say(0, "takeRide", 1, R"(,"ticket":)" + std::to_string(ticket));
  EXPECT_EQ(r.state(0)["driver"], 0);
  // The offered friend takes it with the right ticket.
  r.say(1, "takeRide", 0, R"(,"ticket":)" + std::to_string(ticket));
  EXPECT_EQ(r.state(1)["driver"], r.id(0));
  EXPECT_FALSE(r.state(1).contains("ride")) << "the offer is used up";
  // Withdrawn by the driver with skipRide: gone for both.
  room w({true, false});
  w.say(0, "offerRide", 1);
  const int64_t t = w.state(1)["ride"]["ticket"].get<int64_t>();
  w.say(0, "skipRide", 1, R"(,"ticket":)" + std::to_string(t));
  EXPECT_FALSE(w.state(1).contains("ride"));
  EXPECT_FALSE(w.state(0).contains("ride"));
}

TEST(HubRides, ACarCarriesFourAndSetsDownOnDetachAndLeaving) {
  room r({true, false, false, false, false, false});
  for (size_t i = 1; i <= 5; ++i) {
    r.say(i, "request", 0);
    r.say(0, "accept", i);
  }
  EXPECT_EQ(r.state(0)["crew"].size(), hub::CREW_MAX);
  EXPECT_EQ(r.state(5)["driver"], 0) << "the fifth stays out";
  // A passenger gets out by himself.
  r.say(2, R"({"op":"detach"})");
  EXPECT_EQ(r.state(2)["driver"], 0);
  EXPECT_EQ(r.state(0)["crew"], Json::array({r.id(1), r.id(3), r.id(4)}));
  // The driver leaves the room: everybody is out at once.
  r.say(0, R"({"op":"leave"})");
  for (size_t i : {1, 3, 4}) EXPECT_EQ(r.state(i)["driver"], 0) << i;
}

// A friend's mark stands where he is: nobody in a car is shown the marks of those in it with him,
// which would sit on his own place; the others still see everybody.
TEST(HubRides, NoMarkOverTheCarOneSitsIn) {
  room r({true, false, false, false});
  const auto marks = [&r](size_t who) {
    r.state(who);
    r.now += hub::MARKS_MS;
    r.h.tick(r.now);
    return r.links[who]->friend_marks();
  };
  EXPECT_EQ(marks(1), 3u) << "on foot: the three others";
  for (size_t i : {1, 2}) {
    r.say(i, "request", 0);
    r.say(0, "accept", i);
  }
  ASSERT_EQ(r.state(0)["crew"].size(), 2u);
  struct Case {
    size_t who;
    size_t shown;
    const char* what;
  };
  for (const Case& c : {Case{0, 1, "the driver: only the walker, not his two passengers"},
                        Case{1, 1, "a passenger: neither his driver nor the other passenger"},
                        Case{2, 1, "the other passenger likewise"},
                        Case{3, 3, "the walker outside: all three"}}) {
    EXPECT_EQ(marks(c.who), c.shown) << c.what;
  }
  // Out of the car, he sees them again.
  r.say(1, R"({"op":"detach"})");
  EXPECT_EQ(marks(1), 3u);
  EXPECT_EQ(marks(0), 2u);
}

TEST(HubRides, AnInvitationWaitsThirtySecondsAndTheVisitCarriesTheLoft) {
  room r({false, true});
  r.say(0, "inviteHome", 1);
  Json host = r.state(0)["home"], guest = r.state(1)["home"];
  EXPECT_EQ(host["peer"], r.id(1));
  EXPECT_EQ(host["host"], true);
  EXPECT_EQ(guest["peer"], r.id(0));
  EXPECT_EQ(guest["host"], false);
  EXPECT_EQ(guest["active"], false);
  // Accepted: open for both; each gets the other's place once he reports it, checked.
  r.say(1, "visitHome", 0);
  EXPECT_EQ(r.state(1)["home"]["active"], true);
  r.say(1, room::pose("move", true, R"(,"inside":[0.5,1.25,3,0.5])"));
  EXPECT_EQ(r.state(0)["home"]["inside"], Json::array({0.5, 1.25, 3.0, 0.5}));
  r.say(1, room::pose("move", true, R"(,"inside":[0.5,"x",3,0.5])"));
  EXPECT_FALSE(r.state(0)["home"].contains("inside"));
  // Either ends it.
  r.say(1, R"({"op":"exitHome"})");
  EXPECT_FALSE(r.state(0).contains("home"));
  EXPECT_FALSE(r.state(1).contains("home"));
  // An invitation nobody accepts lapses after 30 s; accepting then does nothing.
  r.say(0, "inviteHome", 1);
  EXPECT_TRUE(r.state(1).contains("home"));
  for (int i = 0; i < 31; ++i) {
    r.now += 1000;
    r.h.tick(r.now);
  }
  r.say(1, "visitHome", 0);
  EXPECT_FALSE(r.state(1).contains("home"));
}

}  // namespace
