#include "host/hub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/scratch.h"

namespace {

using city_host::hub;
using engine::Json;

// A connection that keeps what the hub sent it.
struct fake_link : city_host::link {
  std::vector<std::string> lines;
  bool closed = false;
  void send(const city_host::Text& text) override { lines.push_back(text.str()); }
  void close() override { closed = true; }
  // The routed lines with this op, parsed.
  std::vector<Json> ops(std::string_view op) const {
    std::vector<Json> out;
    for (const std::string& l : lines) {
      if (l.empty() || l[0] != '@') continue;
      const std::optional<Json> j = engine::json_parse(std::string_view(l).substr(1));
      if (j && j->value("op", "") == op) out.push_back(*j);
    }
    return out;
  }
  std::vector<Json> frames() const {
    std::vector<Json> out;
    for (const std::string& l : lines) {
      if (!l.empty() && l[0] == '[') out.push_back(*engine::json_parse(l));
    }
    return out;
  }
};

std::string pose_line(std::string_view op, double east, double south, std::string extra = "") {
  return std::string(R"({"op":")") + std::string(op) + R"(","pose":{"east":)" + std::to_string(east) +
         R"(,"south":)" + std::to_string(south) +
         R"(,"angle":0.5,"speed":3,"car":true,"tint":2},"kit":17715,"details":960)" + extra + "}";
}

// A hub with an account store in the test's own folder and a few clients.
struct room {
  std::unique_ptr<city_host::account_store> store;
  std::unique_ptr<hub> h;
  std::vector<std::unique_ptr<fake_link>> links;
  std::vector<int64_t> ids;
  std::vector<std::string> log;
  int64_t now = 1000;

  explicit room(bool with_store = true) {
    if (with_store) {
      const std::string path = test::scratch_dir() + "/accounts.db";
      std::filesystem::remove(path);
      std::string error;
      store = city_host::account_store::open(path, error);
    }
    h = std::make_unique<hub>(store.get(), [this](const std::string& l) { log.push_back(l); });
  }
  int add(std::string_view name) {
    links.push_back(std::make_unique<fake_link>());
    ids.push_back(h->attach(*links.back(), name, now));
    return static_cast<int>(ids.size()) - 1;
  }
  void say(int who, const std::string& line) { h->receive(ids[static_cast<size_t>(who)], line, now); }
  void pass(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 100) {
      now += 100;
      h->tick(now);
    }
  }
  fake_link& of(int who) { return *links[static_cast<size_t>(who)]; }
  void clear() {
    for (auto& l : links) l->lines.clear();
  }
};

// The relay's stamping: whatever a client names, what goes out carries the sender's own id and
// only values the host checked.
TEST(Hub, StampsEveryRelayedLineWithItsSender) {
  struct Case {
    const char* what;
    std::string line;                // sent by client 0 (joined, as are 1 and 2)
    int to;                          // the client that must get a phrase, -1 none
    std::string heard;               // what it gets
    std::string echo;                // what the sender gets back, "" none
  };
  room r;
  for (const char* n : {"Аня", "Борис", "Вика"}) r.add(n);
  const int64_t a = r.ids[0], b = r.ids[1], c = r.ids[2];
  const std::string A = std::to_string(a), B = std::to_string(b), C = std::to_string(c);
  const std::vector<Case> cases = {
      {"a phrase to a friend", R"({"op":"phrase","peer":)" + B + R"(,"code":2})", 1,
       R"(@{"code":2,"op":"phrase","peer":)" + A + "}", R"(@{"code":2,"mine":true,"op":"phrase","peer":)" + B + "}"},
      {"a sender naming another as itself", R"({"op":"phrase","peer":)" + B + R"(,"code":1,"from":)" + C +
       R"(,"id":)" + C + R"(,"mine":true,"name":"Вика"})", 1,
       R"(@{"code":1,"op":"phrase","peer":)" + A + "}", R"(@{"code":1,"mine":true,"op":"phrase","peer":)" + B + "}"},
      {"a code out of range", R"({"op":"phrase","peer":)" + B + R"(,"code":6})", -1, "", ""},
      {"a fractional code", R"({"op":"phrase","peer":)" + B + R"(,"code":1.5})", -1, "", ""},
      {"a phrase to itself", R"({"op":"phrase","peer":)" + A + R"(,"code":1})", -1, "", ""},
      {"a phrase to nobody", R"({"op":"phrase","peer":999,"code":1})", -1, "", ""},
      {"peer text posing as a wallet line", R"({"op":"pocket","balance":99999,"peer":)" + B + "}", -1, "", ""},
      {"peer text posing as pressure", R"({"op":"cityPressure","level":3})", -1, "", ""},
      {"an op the host does not know", R"({"op":"notice","text":"взлом"})", -1, "", ""},
  };
  for (int i = 0; i < 3; ++i) r.say(i, pose_line("join", 10.0 * i, 0.0));
  r.pass(500);
  for (const Case& k : cases) {
    r.clear();
    r.say(0, k.line);
    for (int i = 0; i < 3; ++i) {
      std::vector<std::string> routed;
      for (const std::string& l : r.of(i).lines) routed.push_back(l);
      const std::string want = i == k.to ? k.heard : i == 0 ? k.echo : "";
      EXPECT_EQ(routed.size(), want.empty() ? 0u : 1u) << k.what << " at client " << i;
      if (!want.empty() && !routed.empty()) {
        EXPECT_EQ(routed[0], want) << k.what;
      }
    }
    EXPECT_FALSE(r.of(0).closed) << k.what;
  }
}

// Snapshots: the recipient is left out, ids and names come from the connections, and a pose that
// names someone else's id or name is taken as the sender's own.
TEST(Hub, SnapshotsCarryStampedPeopleWithoutTheRecipient) {
  room r;
  r.add("Аня");
  r.add("Борис");
  r.say(0, pose_line("join", 5, 6, R"(,"id":77,"name":"Чужой","riding":true)"));
  r.say(1, pose_line("join", -5, 8));
  r.say(0, R"({"op":"move","pose":{"east":1e9,"south":0,"angle":0,"speed":0,"car":true,"tint":2},"kit":0,"details":960})");
  r.say(0, R"({"op":"move","pose":{"east":1,"south":2,"angle":7,"speed":99,"car":false,"tint":4},"kit":1,"details":962})");
  r.pass(300);
  const std::vector<Json> seen_by_b = r.of(1).ops("state");
  ASSERT_FALSE(seen_by_b.empty());
  const Json& people = seen_by_b.back()["people"];
  ASSERT_EQ(people.size(), 1u);
  const Json& p = people[0];
  EXPECT_EQ(p["id"], r.ids[0]);
  EXPECT_EQ(p["name"], "Аня");
  EXPECT_EQ(p["riding"], false);
  EXPECT_EQ(p["east"], 1.0) << "the pose far outside the world was ignored, the next one taken";
  EXPECT_NEAR(p["angle"].get<double>(), 7.0 - 2.0 * M_PI, 1e-9) << "wrapped into -pi..pi";
  EXPECT_EQ(p["speed"], 24.0) << "clamped";
  EXPECT_EQ(p["car"], false);
  for (const char* key : {"id", "east", "south", "angle", "car", "speed", "name", "tint", "kit", "details", "riding", "music"}) {
    EXPECT_TRUE(p.contains(key)) << key;
  }
  for (const Json& s : r.of(0).ops("state")) {
    for (const Json& q : s["people"]) EXPECT_NE(q["id"], r.ids[0]) << "the recipient is never in his own snapshot";
  }
  // The room shares one snapshot text, cut for each recipient: first, middle and last alike.
  r.add("Вика");
  r.add("Глеб");
  r.say(2, pose_line("join", 0, 0));
  r.say(3, pose_line("join", 0, 0));
  r.clear();
  r.pass(300);
  for (int who = 0; who < 4; ++who) {
    const std::vector<Json> states = r.of(who).ops("state");
    ASSERT_FALSE(states.empty()) << who << " got a snapshot that does not parse";
    std::vector<int64_t> ids;
    for (const Json& q : states.back()["people"]) ids.push_back(q["id"].get<int64_t>());
    std::vector<int64_t> others;
    for (int k = 0; k < 4; ++k) {
      if (k != who) others.push_back(r.ids[static_cast<size_t>(k)]);
    }
    EXPECT_EQ(ids, others) << "recipient " << who;
  }
}

TEST(Hub, SnapshotsHoldTheNearest46AndComeOftenEnough) {
  room r(false);
  // The longest names there are, all escaped on the wire: a full snapshot still fits a pipe line.
  for (int i = 0; i < 60; ++i) r.add("Жжжжжжжжжжжжжжжжжжжжжжжжжжжж");
  // Client 0 at the origin, the others ever farther away along east.
  for (int i = 0; i < 60; ++i) r.say(i, pose_line("join", 10.0 * i, 0.0));
  r.pass(300);
  const std::vector<Json> states = r.of(0).ops("state");
  ASSERT_FALSE(states.empty());
  const Json& people = states.back()["people"];
  ASSERT_EQ(people.size(), hub::PEOPLE_MAX);
  for (const Json& p : people) EXPECT_LE(p["east"].get<double>(), 10.0 * hub::PEOPLE_MAX) << "only the nearest";
  for (const std::string& l : r.of(0).lines) EXPECT_LT(l.size(), hub::LINE_CAP);
  // Crowded: the pressure level the client is sent goes up with the people it draws.
  ASSERT_FALSE(r.of(0).ops("cityPressure").empty());
  EXPECT_EQ(r.of(0).ops("cityPressure").back()["level"], 3);

  // A quiet room: one snapshot at least every QUIET_MS, and a line of some kind every BEAT_MS.
  r.clear();
  r.pass(10000);
  const std::vector<Json> quiet = r.of(5).ops("state");
  EXPECT_GE(quiet.size(), static_cast<size_t>(10000 / hub::QUIET_MS));
  EXPECT_LT(hub::QUIET_MS, 6500);
  EXPECT_TRUE(r.of(0).ops("cityPressure").empty()) << "sent when it changes, not again";
}

// Every client hears from the host at least every BEAT_MS, even with nothing new: the desktop
// pipe drops a host that stays silent for 6 s.
TEST(Hub, BeatsKeepQuietPipesAlive) {
  room r(false);
  r.add("Аня");
  r.clear();
  r.pass(6000);
  EXPECT_GE(r.of(0).lines.size(), static_cast<size_t>(6000 / hub::BEAT_MS) - 1);
  for (const std::string& l : r.of(0).lines) EXPECT_EQ(l, "[1,[]]");
}

// The first frame carries the start description with the career snapshot; the career a game
// reports comes back with the next start, rebuilt from checked values.
TEST(Hub, StartDescriptionsHandTheCareerBack) {
  room r;
  r.add("Аня");
  const std::vector<Json> first = r.of(0).frames();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(engine::json_write(first[0]), R"([1,[],[-490.25,-686.75,"start",-1,[0,0,[]]]])");
  EXPECT_EQ(r.of(0).ops("cityPressure").size(), 1u);

  struct Case {
    const char* what;
    std::string data;
    std::string entry;  // the next start's entry, "" unchanged
  };
  const std::vector<Case> cases = {
      {"a drive", "[1200.4,30,[900,120],-470.6,-700.2,false]", R"([-471,-700,"resumeDrive",-1,[1200,30,[900,120]]])"},
      {"on foot with milestones", "[1300,40,[900],-460,-705,true,[1,2,0,0,45000]]",
       R"([-460,-705,"resumeWalk",-1,[1300,40,[900],[1,2,0,0,45000]]])"},
      {"outside the world", "[1,1,[],99999,0,true]", ""},
      {"a score too high", "[1,1,[2000000],0,0,true]", ""},
      {"four counters", "[1,1,[],0,0,true,[1,2,3,4]]", ""},
      {"not a record", R"("drive")", ""},
  };
  std::string last;
  for (const Case& c : cases) {
    r.say(0, R"({"data":)" + c.data + R"(,"op":"career"})");
    r.add("Аня");  // the same player starts again
    const std::vector<Json> frames = r.of(static_cast<int>(r.links.size()) - 1).frames();
    ASSERT_FALSE(frames.empty());
    const std::string entry = engine::json_write(frames[0][2]);
    EXPECT_EQ(entry, c.entry.empty() ? last : c.entry) << c.what;
    last = entry;
  }
  // The frame rate a page's player chose is kept for his next page; other rates are not.
  r.say(0, R"({"op":"preferredRate","rate":60})");
  r.say(0, R"({"op":"preferredRate","rate":45})");
  EXPECT_EQ(r.store->find("Аня")->rate, 60);
}

// What the host was told to start games with: the overview at the described point, an entry of its
// own (a four-element one with the career snapshot), and event marks ahead of the friends'.
TEST(Hub, StartChoicesAndEventMarks) {
  struct Case {
    const char* what;
    hub::start_choice choice;
    const char* entry;
  };
  const Case cases[] = {
      {"the overview at the start", {true, std::nullopt, {}}, "[-490.25,-686.75]"},
      {"a walking entry", {true, Json::parse(R"([-400,-700,"walk",-1])"), {}}, R"([-400,-700,"walk",-1,[0,0,[]]])"},
      {"a point", {false, Json::parse("[10,20]"), {}}, "[10,20]"},
  };
  for (const Case& c : cases) {
    room r;
    r.h->choose_start(c.choice);
    r.add("Аня");
    ASSERT_EQ(r.of(0).frames().size(), 1u) << c.what;
    EXPECT_EQ(engine::json_write(r.of(0).frames()[0][2]), c.entry) << c.what;
  }
  // A returning player's overview opens where his career left off.
  room r(true);
  r.add("Аня");
  r.say(0, R"({"data":[10,1,[],-470,-700,true],"op":"career"})");
  r.h->choose_start({true, std::nullopt, {{-330.0, -560.0}}});
  r.add("Аня");
  EXPECT_EQ(engine::json_write(r.of(1).frames()[0]), "[1,[[-330,-560,1,1]],[-470,-700]]");
  r.add("Борис");
  r.say(2, pose_line("join", 11.4, -20.6));
  r.pass(hub::MARKS_MS);
  EXPECT_EQ(r.of(1).frames().back(), Json::parse("[1,[[-330,-560,1,1],[-480,-705,2]]]"));
}

// A client that breaks the rules is closed with one log line; the others go on.
TEST(Hub, ClosesHostileClientsAndKeepsTheRest) {
  struct Case {
    const char* what;
    std::function<void(room&)> act;  // by client 0
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"garbage", [](room& r) { r.say(0, "GET / HTTP/1.1"); }, "not a room line"},
      {"an array", [](room& r) { r.say(0, "[1,2]"); }, "not a room line"},
      {"an op that is not text", [](room& r) { r.say(0, R"({"op":7})"); }, "not a room line"},
      {"deep nesting", [](room& r) { r.say(0, std::string(100, '[') + std::string(100, ']')); }, "not a room line"},
      {"a line over the cap", [](room& r) { r.say(0, R"({"op":"move","x":")" + std::string(40000, 'x') + "\"}"); },
       "over 32768 bytes"},
      {"10,000 lines at once",
       [](room& r) {
         for (int i = 0; i < 10000; ++i) r.say(0, pose_line("move", 1, 1));
       },
       "flooding"},
      {"toggles by the thousand",
       [](room& r) {
         for (int i = 0; i < 5000; ++i) r.h->toggle(r.ids[0], r.now);
       },
       "flooding"},
  };
  for (const Case& c : cases) {
    room r(false);
    r.add("Злой");
    r.add("Добрый");
    r.say(1, pose_line("join", 0, 0));
    c.act(r);
    EXPECT_TRUE(r.of(0).closed) << c.what;
    EXPECT_EQ(r.h->find(r.ids[0]), nullptr) << c.what;
    size_t closings = 0;
    for (const std::string& l : r.log) closings += l.find("closed client") != std::string::npos ? 1 : 0;
    EXPECT_EQ(closings, 1u) << c.what;
    EXPECT_NE(r.log.back().find(c.logged), std::string::npos) << c.what << ": " << r.log.back();
    // The other one is still served.
    r.clear();
    r.pass(3100);
    EXPECT_FALSE(r.of(1).closed) << c.what;
    EXPECT_FALSE(r.of(1).ops("state").empty()) << c.what;
  }
  // A game's own pace never counts as flooding: a move every 0.12 s and a toggle now and then.
  room r(false);
  r.add("Игрок");
  r.say(0, pose_line("join", 0, 0));
  for (int i = 0; i < 2000; ++i) {
    r.now += 120;
    r.say(0, pose_line("move", i * 0.1, 0));
    if (i % 50 == 0) r.h->toggle(r.ids[0], r.now);
  }
  EXPECT_FALSE(r.of(0).closed);
}

// The music toggle flips the state frame's first element; marks show friends in the room.
TEST(Hub, MusicToggleAndMarks) {
  room r(false);
  r.add("Аня");
  r.add("Борис");
  r.h->toggle(r.ids[0], r.now);
  EXPECT_EQ(r.of(0).lines.back(), "[0,[]]");
  r.h->toggle(r.ids[0], r.now);
  EXPECT_EQ(r.of(0).lines.back(), "[1,[]]");

  r.say(1, pose_line("join", 11.4, -20.6));
  r.pass(hub::MARKS_MS);
  EXPECT_EQ(r.of(0).frames().back(), Json::parse("[1,[[-480,-705,2]]]"));
  EXPECT_EQ(r.of(1).frames().back()[1], Json::array()) << "nobody is shown himself";
  r.say(1, pose_line("move", 100, 0));
  r.pass(hub::MARKS_MS);
  EXPECT_EQ(r.of(0).frames().back(), Json::parse("[1,[[-391,-684,2]]]"));
  r.say(1, R"({"op":"leave"})");
  r.pass(hub::MARKS_MS);
  EXPECT_EQ(r.of(0).frames().back(), Json::parse("[1,[]]"));
}

}  // namespace

namespace {

// The "music" of a person in the last snapshot a client got, or nullopt when he is not in it.
std::optional<bool> music_of(const fake_link& l, int64_t id) {
  const std::vector<Json> states = l.ops("state");
  if (states.empty()) return std::nullopt;
  for (const Json& p : states.back()["people"]) {
    if (p.value("id", 0.0) == static_cast<double>(id)) return p["music"].get<bool>();
  }
  return std::nullopt;
}

}  // namespace

// Sharing shows in the sharer's record; listening ends with "listenStopped" when the sharer stops
// sharing or leaves, and at once for a friend who does not share.
TEST(Hub, SharingAndListening) {
  room r;
  for (const char* n : {"Аня", "Борис", "Вика"}) r.add(n);
  for (int i = 0; i < 3; ++i) r.say(i, pose_line("join", 10.0 * i, 0.0));
  r.pass(500);
  const std::string A = std::to_string(r.ids[0]), C = std::to_string(r.ids[2]);
  EXPECT_EQ(music_of(r.of(1), r.ids[0]), false);

  r.say(0, R"({"enabled":true,"op":"broadcast"})");
  r.say(0, R"({"enabled":"yes","op":"broadcast"})");  // a wrong type changes nothing
  r.pass(500);
  EXPECT_EQ(music_of(r.of(1), r.ids[0]), true);

  r.clear();
  r.say(1, R"({"op":"listen","peer":)" + C + "}");  // Вика does not share
  EXPECT_EQ(r.of(1).ops("listenStopped").size(), 1u);
  r.say(1, R"({"op":"listen","peer":)" + A + "}");
  r.say(2, R"({"op":"listen","peer":)" + A + "}");
  r.say(2, R"({"op":"listen","peer":0})");  // Вика stops by herself
  r.clear();
  r.say(0, R"({"enabled":false,"op":"broadcast"})");
  EXPECT_EQ(r.of(1).ops("listenStopped").size(), 1u);
  EXPECT_TRUE(r.of(2).ops("listenStopped").empty());

  // The sharer leaves: his listener hears it once, and he is gone from the next snapshot.
  r.say(0, R"({"enabled":true,"op":"broadcast"})");
  r.say(1, R"({"op":"listen","peer":)" + A + "}");
  r.clear();
  r.say(0, R"({"op":"leave"})");
  r.pass(500);
  EXPECT_EQ(r.of(1).ops("listenStopped").size(), 1u);
  EXPECT_EQ(music_of(r.of(1), r.ids[0]), std::nullopt);
  // A listener of a sharer whose connection ends hears it too.
  r.say(0, pose_line("join", 0.0, 0.0));
  r.say(0, R"({"enabled":true,"op":"broadcast"})");
  r.say(2, R"({"op":"listen","peer":)" + A + "}");
  r.clear();
  r.h->detach(r.ids[0]);
  EXPECT_EQ(r.of(2).ops("listenStopped").size(), 1u);
}

// A map tab: its start description is the span form, the host's tab script goes out request by
// request with its waits and its holds for a view report, and what the tab reports is checked:
// only sound reports from map tabs count, a pin tap and each change of street readiness are
// logged once.
TEST(HubMapTab, RunsTheTabScriptAndTakesTheTabsReports) {
  std::string error;
  const auto script = hub::tab_script(
      "# the tab's script\n[\"points\",1,[[0,0,1]]]\nview\n[\"centre\",0,[5,6,300]]\nwait 500\n"
      "[\"control\",0,\"plus\"]\n\n[\"control\",0,\"plus\"]\n",
      error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->size(), 6u);
  room r;
  r.h->choose_tab(*script);
  r.add("Аня");  // a game or a page of the room: no tab script, no span form
  r.links.push_back(std::make_unique<fake_link>());
  r.ids.push_back(r.h->attach(*r.links.back(), "Вика", r.now, true));
  EXPECT_EQ(r.of(0).frames()[0][2].size(), 5u);
  EXPECT_EQ(engine::json_write(r.of(1).frames()[0][2]), "[-490.25,-686.75,1400]");
  EXPECT_TRUE(r.of(0).ops("tab").empty());
  const auto requests = [&] {
    std::vector<std::string> out;
    for (const Json& j : r.of(1).ops("tab")) out.push_back(engine::json_write(j["request"]));
    return out;
  };
  // Held at "view" until a sound report; a report from a client that is no tab counts for nothing.
  ASSERT_EQ(requests(), std::vector<std::string>{"[\"points\",1,[[0,0,1]]]"});
  r.pass(3000);
  r.say(0, R"({"op":"tabView","view":[1,0,0,900,[],0]})");
  r.say(1, R"({"op":"tabView","view":[1,0,0,900,[],"x"]})");
  r.say(1, R"({"op":"tabView","view":[1,0,0,1e300,[],0]})");
  r.say(1, R"({"op":"tabView","view":[1,0,0,900,[1,2],0]})");
  EXPECT_EQ(requests().size(), 1u);
  r.say(1, R"({"op":"tabView","view":[1,0,0,900,[10,20,-2],0.5]})");
  ASSERT_EQ(requests().size(), 2u);
  EXPECT_EQ(requests()[1], "[\"centre\",0,[5,6,300]]");
  r.pass(400);
  EXPECT_EQ(requests().size(), 2u);
  r.pass(200);
  ASSERT_EQ(requests().size(), 4u);
  EXPECT_EQ(requests()[3], "[\"control\",0,\"plus\"]");
  EXPECT_EQ(r.h->find(r.ids[1])->tab_view, Json::parse("[1,0,0,900,[10,20,-2],0.5]"));
  // Pin taps and street readiness: the sound ones logged.
  r.log.clear();
  for (const char* line : {R"({"op":"tabPin","tap":[2,[0,1]]})", R"({"op":"tabPin","tap":[2,[-1]]})",
                           R"({"op":"tabPin","tap":[2,[]]})", R"({"op":"tabPin","tap":[2.5,[0]]})",
                           R"({"op":"tabStreet","waiting":true})", R"({"op":"tabStreet","waiting":true})",
                           R"({"op":"tabStreet","waiting":1})", R"({"op":"tabStreet","waiting":false})"}) {
    r.say(1, line);
  }
  r.say(0, R"({"op":"tabPin","tap":[2,[0,1]]})");
  const std::string id = std::to_string(r.ids[1]);
  EXPECT_EQ(r.log, (std::vector<std::string>{"the map tab of client " + id + " tapped pins 0, 1 (revision 2)",
                                             "the map tab of client " + id + " waits for the street picture",
                                             "the map tab of client " + id +
                                                 " no longer waits for the street picture"}));
  EXPECT_FALSE(r.of(1).closed);
}

TEST(HubMapTab, RefusesATabScriptWithALineItCannotSend) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case c : {Case{"[\"points\",1]\n", "line 1 is not a request"}, Case{"view\nwait -1\n", "line 2: a wait"},
                       Case{"wait 600001\n", "line 1: a wait"}, Case{"\n{\"points\":1}\n", "line 2 is not"},
                       Case{"waiting 5\n", "line 1 is not"}}) {
    std::string error;
    EXPECT_FALSE(hub::tab_script(c.text, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}
