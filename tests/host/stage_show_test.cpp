// The stage's shows on the host: a player who hosts the stage and shares his music is on air with
// his published track, stamped under a second apart, his record carrying the position for his
// listeners; the show ends with his sharing, his stage flag or his leaving.
#include "host/stage_show.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "host/hub.h"
#include "support/scratch.h"

namespace {

using city_host::hub;
using engine::Json;

// Keeps only the lines that start with '@', parsed as JSON without that mark and stamped with the
// test's own time. Other traffic, and text that does not parse, is dropped without failing
// anything. The clock must be set before the first such line arrives, because send dereferences
// it.
struct recording_link : city_host::link {
  std::vector<std::pair<int64_t, Json>> routed;  // (time, line) of every routed line
  int64_t* clock = nullptr;
  void send(const city_host::Text& text) override {
    const std::string l = text.str();
    if (l.empty() || l[0] != '@') return;
    if (std::optional<Json> j = engine::json_parse(std::string_view(l).substr(1)))
      routed.emplace_back(*clock, *j);
  }
  void close() override {}
  std::vector<std::pair<int64_t, Json>> ops(std::string_view op) const {
    std::vector<std::pair<int64_t, Json>> out;
    for (const auto& [t, j] : routed) {
      if (j.value("op", "") == op) out.emplace_back(t, j);
    }
    return out;
  }
};

// With stage false the key is left out rather than sent as false, so a later move without it is
// how the tests take a player off the stage.
std::string pose(std::string_view op, bool stage) {
  std::string line = R"({"op":")";
  line += op;
  line +=
      R"(","pose":{"east":320,"south":70,"angle":0,"speed":0,"car":false,"tint":1},"kit":0,"details":960)";
  if (stage) line += R"(,"stage":true)";
  line += "}";
  return line;
}

// One hub over a real account store, driven by a hand-moved clock that the links share. The hub
// gets a raw pointer to the store, so the store is declared first and destroyed after it.
struct Show {
  std::unique_ptr<city_host::account_store> store;
  std::unique_ptr<hub> h;
  std::vector<std::unique_ptr<recording_link>> links;
  std::vector<int64_t> ids;
  std::vector<std::string> log;
  int64_t now = 1000;

  Show() {
    const std::string path = test::scratch_dir() + "/stage.db";
    // A database left by an earlier Show would bring its songs along, and the case without a track
    // depends on an empty library.
    std::filesystem::remove(path);
    std::string error;
    store = city_host::account_store::open(path, error);
    h = std::make_unique<hub>(store.get(), [this](const std::string& l) { log.push_back(l); });
  }
  int add(std::string_view name) {
    links.push_back(std::make_unique<recording_link>());
    // Set before attach, so a line sent while joining already has a time to record.
    links.back()->clock = &now;
    ids.push_back(h->attach(*links.back(), name, now));
    // Returns the index into links and ids, not the hub's id; the other helpers take this index.
    return static_cast<int>(ids.size()) - 1;
  }
  void library(std::string_view name, std::string_view title) {
    const int64_t account = store->account(name)->id;
    // ASSERT_TRUE returns only from this helper, so the calling test runs on after a failed
    // insert.
    ASSERT_TRUE(store->change([&](city_host::account_store::transaction& t) {
      auto q = t.prepare("INSERT INTO songs(account, position, song) VALUES (?1, 0, ?2)");
      q.bind(1, account).bind(2, title);
      q.step();
      return !q.failed();
    }));
  }
  void say(int who, const std::string& line) { h->receive(ids[static_cast<size_t>(who)], line, now); }
  // Time moves before each tick and in whole steps of 100 ms, so pass(250) would advance 300.
  void pass(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 100) {
      now += 100;
      h->tick(now);
    }
  }
  recording_link& of(int who) { return *links[static_cast<size_t>(who)]; }
  // The "stageMs" of `who`'s record in the last snapshot `to` got, or -1.
  double shown(int to, int who) const {
    const auto states = links[static_cast<size_t>(to)]->ops("state");
    if (states.empty()) return -1.0;
    for (const Json& p : states.back().second["people"]) {
      // A record without the field also gives -1, the same answer as no snapshot or no such
      // player.
      if (p.value("id", 0) == ids[static_cast<size_t>(who)]) return p.value("stageMs", -1.0);
    }
    return -1.0;
  }
};

TEST(StageShow, AHostOnTheStageIsOnAirWithHisTrackStampedUnderASecondApart) {
  Show s;
  s.library("Аня", "Прибой на рассвете");
  const int anna = s.add("Аня"), boris = s.add("Борис");
  s.say(anna, pose("join", false));
  s.say(boris, pose("join", false));
  s.say(anna, R"({"op":"broadcast","enabled":true})");
  s.pass(1000);
  EXPECT_TRUE(s.of(anna).ops("stage").empty()) << "sharing alone is no show";
  s.say(anna, pose("move", true));
  const int64_t on_air = s.now;
  s.pass(4000);
  const auto stamps = s.of(anna).ops("stage");
  // Gaps just under a second would give only four or five stamps in 4000 ms; ten need one about
  // every 400 ms.
  ASSERT_GE(stamps.size(), 10u);
  EXPECT_LE(stamps.front().first - on_air, 100) << "the first stamp at the next tick";
  for (size_t i = 1; i < stamps.size(); ++i) {
    EXPECT_LT(stamps[i].first - stamps[i - 1].first, 1000);
    EXPECT_EQ(stamps[i].second["ms"].get<double>(),
              static_cast<double>(stamps[i].first - stamps.front().first))
        << "the play position since going on air";
  }
  EXPECT_TRUE(s.of(boris).ops("stage").empty()) << "a listener's clock comes with the snapshots";
  // The snapshot may lag the clock by up to two ticks: with the first stamp at 2100 and now at
  // 6000, 3700 to 4100 passes.
  EXPECT_NEAR(s.shown(boris, anna), static_cast<double>(s.now - stamps.front().first), 200.0);
  EXPECT_NE(std::find_if(s.log.begin(), s.log.end(),
                         [](const std::string& l) { return l.find("on air") != std::string::npos; }),
            s.log.end());

  // Off the stage, the show ends and the record loses its clock.
  s.say(anna, pose("move", false));
  // Lets the move take effect before the count is taken; the 2000 ms after it would bring new
  // stamps if the show still ran.
  s.pass(300);
  const size_t after = s.of(anna).ops("stage").size();
  s.pass(2000);
  EXPECT_EQ(s.of(anna).ops("stage").size(), after);
  EXPECT_EQ(s.shown(boris, anna), -1.0);
}

TEST(StageShow, EndsWithTheSharingOrTheRoomAndNeedsATrack) {
  struct Case {
    const char* why;
    std::string end;
  };
  for (const Case& k : {Case{"sharing off", R"({"op":"broadcast","enabled":false})"},
                        Case{"leaving the room", R"({"op":"leave"})"}}) {
    Show s;
    s.library("Аня", "Трек");
    const int anna = s.add("Аня");
    s.say(anna, pose("join", true));
    s.say(anna, R"({"op":"broadcast","enabled":true})");
    s.pass(1000);
    // Without this, a show that never began would pass the final comparison as 0 equal to 0.
    ASSERT_FALSE(s.of(anna).ops("stage").empty()) << k.why;
    s.say(anna, k.end);
    s.pass(300);
    const size_t n = s.of(anna).ops("stage").size();
    s.pass(2000);
    EXPECT_EQ(s.of(anna).ops("stage").size(), n) << k.why;
  }
  // Without a track in his library nobody is on air.
  Show s;
  const int vika = s.add("Вика");
  s.say(vika, pose("join", true));
  s.say(vika, R"({"op":"broadcast","enabled":true})");
  s.pass(2000);
  EXPECT_TRUE(s.of(vika).ops("stage").empty());
  EXPECT_EQ(city_host::published_track(*s.h, 12345), "");
  // A stage flag that is not a boolean asks for nothing.
  s.library("Вика", "Трек");
  // No tick runs between adding the track and this move, so no show can start. Sharing is still on
  // and the track is now there, which leaves the stage flag as the one thing the next message
  // tests.
  s.say(vika, pose("move", false));
  s.pass(200);
  s.say(vika, std::string(R"({"op":"move","pose":{"east":320,"south":70,"angle":0,"speed":0,"car":false,)") +
                  R"("tint":1},"kit":0,"details":960,"stage":"yes"})");
  s.pass(1000);
  EXPECT_TRUE(s.of(vika).ops("stage").empty());
}

}  // namespace
