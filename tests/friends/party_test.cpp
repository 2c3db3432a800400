// The friends room client in a headless game: joining, the pose cadence and its idle hold on a
// manual clock, the time-out, snapshots and their notices, the figures drawn, eased and freed,
// phrases, sharing and listening, and hostile lines.
#include "friends/party.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "engine/scene/label_3d.h"

namespace {

using engine::Json;
using city_test::World;

// A friend's record as the host relays it, `east` metres east of the origin.
Json friend_at(int64_t id, double east, bool car = false, int64_t kit = 17715, int64_t details = 960) {
  // Only friend 2 shares music, which the listening test relies on. The record holds every key the
  // room insists on, so a test can spoil one key of an otherwise whole friend.
  return Json{{"id", id},           {"east", east},   {"south", -2.75}, {"angle", 0.0},   {"car", car},
              {"speed", 0.0},       {"name", "Друг " + std::to_string(id)},  {"tint", 1},
              {"kit", kit},         {"details", details}, {"riding", false}, {"music", id == 2}};
}

// People keep the order given, and the drawing and peer tests depend on that order.
std::string state_of(const std::vector<Json>& people) {
  return engine::json_write(Json{{"op", "state"}, {"people", people}});
}

// A started game whose outbound lines are collected in `sent` instead of going to a host. `world`
// must stay declared before `game`, because members are initialised in that order and `game`
// refers into the started world.
struct room {
  World world;
  city::drive& game;
  std::vector<std::string> sent;
  room() : game(world.start()) {
    // The hook captures `this`, so a room must stay where it was made: a copy's hook would still
    // write to the first room's `sent`.
    game.party.command = [this](const std::string& l) { sent.push_back(l); };
  }
  city::party& party() { return game.party; }
  // Matches the raw text, so it needs JSON written without spaces. The closing quote keeps one op
  // from matching a longer one that begins with it.
  size_t count(std::string_view op) const {
    size_t n = 0;
    for (const std::string& l : sent) n += l.find("\"op\":\"" + std::string(op) + "\"") != std::string::npos;
    return n;
  }
  // The small margin absorbs the rounding of repeated addition. 1.2 s at 0.12 s has to give ten
  // frames, not an eleventh when the sum ends just below 1.2.
  void frames(double seconds, double dt = 0.12) {
    for (double t = 0.0; t < seconds - 1e-9; t += dt) world.frame(dt);
  }
};

TEST(Party, JoiningLeavingAndTheFirstSnapshot) {
  room r;
  r.party().action("share");  // nothing while out of the room
  r.party().action("join");
  r.party().action("join");
  EXPECT_EQ(r.sent.size(), 1u);
  EXPECT_EQ(r.count("join"), 1u);
  EXPECT_EQ(r.party().message, "Подключаемся…");
  // Even an empty snapshot counts as the first one: it sets `ready` and chooses the notice for an
  // empty room. The second room below gets the other notice, because its first snapshot holds a
  // friend.
  r.party().receive(state_of({}));
  EXPECT_EQ(r.party().message, "Ты в сети");
  EXPECT_TRUE(r.party().ready);
  r.party().action("claimVenue");  // no badge to claim
  EXPECT_EQ(r.sent.size(), 1u);

  room other;
  other.party().action("join");
  other.party().receive(state_of({friend_at(4, 3.0)}));
  EXPECT_EQ(other.party().message, "Вы в одной комнате");
  other.party().receive(state_of({}));
  EXPECT_EQ(other.party().message, "Вы в одной комнате") << "later snapshots say nothing";
  other.party().action("leave");
  EXPECT_EQ(other.count("leave"), 1u);
  EXPECT_FALSE(other.party().joined);
  EXPECT_EQ(other.party().message, "Ты вне сети");
}

TEST(Party, AStandingPlayersLinesRestUpToEightTenths) {
  room r;
  r.party().action("join");
  r.party().receive(state_of({friend_at(2, 5.0)}));
  // Drops the join line, so that the size checked below counts pose lines alone.
  r.sent.clear();
  // Every 0.12 s a line is built; unchanged ones go out at the seventh tick, 0.84 s apart.
  for (int i = 0; i < 42; ++i) {
    r.world.frame(0.12);
    if (i % 12 == 0) r.party().receive(state_of({friend_at(2, 5.0)}));
  }
  // 42 ticks in groups of seven give 6 lines sent, and the other 36 are counted as held.
  EXPECT_EQ(r.sent.size(), 6u);
  EXPECT_EQ(r.party().lines_held, 36);
  // Sharing music keeps every tick going.
  r.party().action("share");
  r.sent.clear();
  r.frames(1.2);
  EXPECT_EQ(r.count("move"), 10u);
}

TEST(Party, TheRoomIsLeftWithoutAnAcceptedSnapshot) {
  room r;
  r.party().action("join");
  r.party().receive(state_of({friend_at(2, 5.0)}));
  std::vector<Json> crowd;
  for (int i = 1; i <= 47; ++i) crowd.push_back(friend_at(i, 1.0));
  double t = 0.0;
  // The 10 s bound ends the loop even if the room is never left, so a failure shows in the checks
  // and not as a hang.
  while (r.party().joined && t < 10.0) {
    r.world.frame(0.1);
    t += 0.1;
    r.party().receive(state_of(crowd));  // 47 people: dropped whole, no sign of life
  }
  // Time moves in steps of 0.1 s, so the margin allows one step either side of 6.6 s.
  EXPECT_NEAR(t, 6.6, 0.11);
  EXPECT_EQ(r.count("leave"), 1u);
  EXPECT_EQ(r.party().message, "Ты вне сети");
  EXPECT_TRUE(r.party().peers.empty());
  EXPECT_TRUE(r.party().actors.empty());
}

TEST(Party, TheFirstTwelveInSnapshotOrderAreDrawn) {
  room r;
  r.party().action("join");
  std::vector<Json> people;
  // 15 friends near the start, the far ones first, and one 300 m away.
  people.push_back(friend_at(100, 300.0));
  // Friend 15 stands at 30 m east and friend 1 at 2 m. Snapshot order decides, so 15 down to 4
  // fill the twelve places and the three with the smallest offsets get none. Friend 100 comes
  // first in the list but is too far off to take a place.
  for (int i = 15; i >= 1; --i) people.push_back(friend_at(i, 2.0 * i));
  r.party().receive(state_of(people));
  r.world.frame(0.016);
  ASSERT_EQ(r.party().actors.size(), 12u);
  EXPECT_EQ(r.party().actors.count(100), 0u);
  for (int i = 15; i >= 4; --i) EXPECT_EQ(r.party().actors.count(i), 1u) << i;
  // The name tag: the first 18 letters, the friends' colour, 2.45 m up.
  const city::party::actor& a = r.party().actors.at(15);
  ASSERT_NE(a.tag, nullptr);
  EXPECT_EQ(a.tag->text, "Друг 15");
  EXPECT_FLOAT_EQ(a.tag->position().y, 2.45f);
  // A friend who leaves the snapshot loses his figure.
  people.erase(people.begin() + 1);
  // The erased entry was friend 15, since index 0 is friend 100. `a` refers to the figure this
  // call removes, so it must not be read from here on. The figure goes within `receive` itself,
  // with no frame in between.
  r.party().receive(state_of(people));
  EXPECT_EQ(r.party().actors.count(15), 0u);
}

TEST(Party, FiguresEaseSmallMovesAndJumpLongOnes) {
  room r;
  r.party().action("join");
  r.party().receive(state_of({friend_at(3, 1.0)}));
  r.world.frame(0.016);
  ASSERT_EQ(r.party().actors.count(3), 1u);
  engine::Node* node = r.party().actors.at(3).node;
  const float x0 = node->position().x;
  // World x is east less 491, so 1 m east lies at -490.
  EXPECT_NEAR(x0, -490.0f, 1e-3);
  struct Case {
    double east;
    bool at_once;
  };
  // The cases run in order and share one figure. The first moves it 5 m and is eased; the second
  // starts where that frame left it, about 38 m short of its target, and is jumped.
  for (const Case& c : {Case{6.0, false}, Case{40.0, true}}) {
    const float before = node->position().x;
    r.party().receive(state_of({friend_at(3, c.east)}));
    r.world.frame(0.016);
    const float target = static_cast<float>(-491.0 + c.east);
    if (c.at_once) {
      EXPECT_NEAR(node->position().x, target, 1e-3);
    } else {
      // One frame of 0.016 s covers 1 - exp(-0.208), about 0.19 of the way: some 0.94 m of the 5
      // m.
      const float eased = before + (target - before) * (1.0f - std::exp(-13.0f * 0.016f));
      EXPECT_NEAR(node->position().x, eased, 1e-3);
    }
  }
}

TEST(Party, ANewFigureForANewKindNewClothesInPlace) {
  room r;
  r.party().action("join");
  r.party().receive(state_of({friend_at(3, 1.0)}));
  r.world.frame(0.016);
  // A copy, not a reference, so the old node and outfit can still be compared once the entry in
  // `actors` has changed.
  city::party::actor first = r.party().actors.at(3);
  // New clothes on foot: the same figure, dressed anew.
  r.party().receive(state_of({friend_at(3, 1.0, false, 17715 + 19683)}));
  r.world.frame(0.016);
  ASSERT_EQ(r.party().actors.count(3), 1u);
  EXPECT_EQ(r.party().actors.at(3).node, first.node);
  EXPECT_NE(r.party().actors.at(3).outfit, first.outfit);
  // Into a car: another figure.
  r.party().receive(state_of({friend_at(3, 1.0, true)}));
  // The old figure goes as soon as the snapshot is received; its successor is made only in the
  // next frame.
  EXPECT_EQ(r.party().actors.count(3), 0u);
  r.world.frame(0.016);
  ASSERT_EQ(r.party().actors.count(3), 1u);
  EXPECT_TRUE(r.party().actors.at(3).key.car);
}

TEST(Party, PhrasesSharingAndListening) {
  room r;
  r.party().action("join");
  r.party().receive(state_of({friend_at(2, 1.0), friend_at(3, 2.0)}));
  EXPECT_EQ(r.party().peer, 2);
  r.party().action("next");
  EXPECT_EQ(r.party().peer, 3);
  r.party().action("listen");  // 3 does not share
  EXPECT_EQ(r.party().listening, 0);
  // With two friends the choice wraps round, from 3 back to 2, the one who shares.
  r.party().action("next");
  r.party().action("listen");
  EXPECT_EQ(r.party().listening, 2);
  EXPECT_EQ(r.sent.back(), R"({"op":"listen","peer":2})");
  r.party().action("say");
  EXPECT_EQ(r.sent.back(), R"({"code":0,"op":"phrase","peer":2})");
  r.party().action("cycle");
  EXPECT_EQ(r.party().phrase, 1);

  struct Case {
    std::string line;
    std::string notice;  // "" none
  };
  const Case cases[] = {
      {R"({"op":"phrase","peer":2,"code":0,"mine":true})", "Я · Привет!"},
      {R"({"op":"phrase","peer":3,"code":5})", "Друг 3 · Спасибо!"},
      {R"({"op":"phrase","peer":9,"code":0,"mine":true})", ""},
      {R"({"op":"phrase","peer":2,"code":6})", ""},
      {R"({"op":"phrase","peer":2,"code":"0"})", ""},
  };
  for (const Case& c : cases) {
    // Cleared each time, so an empty result proves that the line said nothing and is not left over
    // from the case before.
    r.party().message.clear();
    r.party().receive(c.line);
    EXPECT_EQ(r.party().message, c.notice) << c.line;
  }
  // The sharer stops: listening ends without a line.
  const size_t before = r.sent.size();
  Json quiet = friend_at(2, 1.0);
  quiet["music"] = false;
  r.party().receive(state_of({quiet, friend_at(3, 2.0)}));
  EXPECT_EQ(r.party().listening, 0);
  EXPECT_EQ(r.sent.size(), before);
}

TEST(Party, HostileLinesChangeNothingAndNeverDrawMoreThanTwelve) {
  room r;
  r.party().action("join");
  // 46 is the largest crowd a snapshot may hold, so this one is accepted, and the copies share a
  // single id.
  std::vector<Json> copies(46, friend_at(5, 1.0));
  Json long_name = friend_at(6, 2.0);
  // 600 letters and then the first byte of a two-byte UTF-8 character with nothing after it.
  long_name["name"] = std::string(300 * 2, 'z') + "\xC3";
  const std::string lines[] = {
      "not json",
      std::string(5000, '{'),
      R"({"op":"state","people":"everyone"})",
      R"({"op":"unknown"})",
      R"({"op":"state","people":[{"id":1e400}]})",
      R"({"op":"state","people":[1,2,3,null,"x"]})",
      R"({"op":"notice","text":7})",
      state_of(copies),
      engine::json_write(Json{{"op", "state"}, {"people", {long_name}}}),
  };
  for (const std::string& l : lines) {
    r.party().receive(l);
    r.world.frame(0.016);
    EXPECT_LE(r.party().actors.size(), 12u);
  }
  EXPECT_TRUE(r.party().joined);
  // The last line replaced the earlier people, so the one peer left is friend 6.
  EXPECT_EQ(r.party().peers.size(), 1u) << "the name is repaired, not refused";
}

}  // namespace
