// The room's races in a headless game on a manual clock: countdowns against the player's own
// request and their fields, the car on its lane, the sprint's gates, the drift's score and cap,
// results with shared ranks, withdrawing, invitations and joining, and the profile records.
#include "friends/competition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "friends/party.h"
#include "tests/support/phone_page.h"

namespace {

using engine::Json;
using engine::vec2;
using engine::vec3;
using city::competition;
using city_test::World;

// Builds one person record for a state line. `grid` is a Json rather than an integer so that tests
// can also pass a fraction, a string or 0 and see the invitation refused.
Json friend_with_grid(int64_t id, Json grid = nullptr, std::string event = "race", double seconds = 12) {
  Json p{{"id", id},       {"east", 30.0},    {"south", 0.0}, {"angle", 0.0},   {"car", true},
         {"speed", 0.0},   {"name", "Гонщица Валентина"},    {"tint", 1},      {"kit", 17715},
         {"details", 960}, {"riding", false}, {"music", false}};
  // A null grid leaves out all three invitation fields, so the same helper also gives a friend who
  // invites nobody.
  if (!grid.is_null()) {
    p["grid"] = grid;
    p["event"] = event;
    p["seconds"] = seconds;
  }
  return p;
}

// A headless game whose player has already joined the room. Lines the party sends are kept in
// `sent`, and server lines are fed in as JSON text through `receive`, so each test also goes
// through the parsing.
struct race_room {
  World world;
  // A reference into `world`, which must stay declared above it: members are initialised in
  // declaration order, and `world.start()` needs a built world.
  city::drive& game;
  std::vector<std::string> sent;
  race_room() : game(world.start()) {
    // Set before the join so that the join line is captured as well. The lambda holds `this`, so a
    // room must stay where it was built and not be copied or moved.
    game.party.command = [this](const std::string& l) { sent.push_back(l); };
    party().action("join");
    state({});
  }
  city::party& party() { return game.party; }
  competition& race() { return game.party.race; }
  void state(const std::vector<Json>& people) {
    party().receive(engine::json_write(Json{{"op", "state"}, {"people", people}}));
  }
  // Parses the captured lines and keeps those with this op, in the order sent. Nothing empties
  // `sent`, so the counts run from the start of the room: a second request shows up as size 2, not
  // 1.
  std::vector<Json> lines(std::string_view op) const {
    std::vector<Json> out;
    for (const std::string& l : sent) {
      const std::optional<Json> j = engine::json_parse(l);
      if (j && j->value("op", "") == op) out.push_back(*j);
    }
    return out;
  }
  void countdown(int64_t id, Json lane = 0, Json kind = "race", Json delay = 3000) {
    party().receive(engine::json_write(Json{{"op", "countdown"}, {"id", id}, {"lane", lane}, {"kind", kind},
                                            {"delay", delay}}));
  }
  // Moves the clock alone. The race notices the new time at its next `tick`, so a test has to tick
  // afterwards.
  void later(double seconds) { world.clock.advance_seconds(seconds); }
  // Races a countdown of `kind` right after the player's own request; the clock at the start.
  void running(std::string_view kind = "race", int64_t id = 9, int lane = 0) {
    // The request must come first, as a countdown without one is refused. The delay of 0 then puts
    // the start at the present clock time, and the zero-length tick begins the race without adding
    // any time to it.
    party().action(std::string(kind));
    countdown(id, lane, std::string(kind), 0);
    race().tick(party(), 0.0);
  }
  // The plane's second coordinate is the world's z; the height is kept as it was, so the car moves
  // over the ground without being lifted or sunk.
  void car_at(vec2 p) { game.vehicle->set_position(vec3(p.x, game.vehicle->position().y, p.y)); }
  void result(int64_t match, int lane, int64_t value, std::string kind = "race", std::string name = "Друг") {
    party().receive(engine::json_write(Json{{"op", "result"}, {"match", match}, {"kind", kind}, {"lane", lane},
                                            {"value", value}, {"name", name}}));
  }
};

// The two cases bracket the limit: 4.0 s after the request starts the race, 5.0 s does not. A late
// countdown is answered with `cancelRace` carrying the countdown's own id, here 41.
TEST(Race, ACountdownCountsOnlyWithinFourAndAHalfSecondsOfTheRequest) {
  struct Case {
    double after;
    bool starts;
  };
  for (const Case c : {Case{4.0, true}, Case{5.0, false}}) {
    race_room r;
    r.party().action("race");
    ASSERT_EQ(r.lines("race").size(), 1u);
    EXPECT_EQ(r.lines("race")[0]["kind"], "race");
    r.later(c.after);
    r.countdown(41, 2, "race", 3000);
    EXPECT_EQ(r.race().active, c.starts) << c.after;
    if (c.starts) {
      EXPECT_EQ(r.race().current, 41);
      EXPECT_EQ(r.race().lane, 2);
      EXPECT_TRUE(r.lines("cancelRace").empty());
    } else {
      ASSERT_EQ(r.lines("cancelRace").size(), 1u) << c.after;
      EXPECT_EQ(r.lines("cancelRace")[0]["match"], 41);
    }
  }
  // With no request of his own at all, a countdown is refused too.
  race_room r;
  r.countdown(5);
  EXPECT_FALSE(r.race().active);
  EXPECT_EQ(r.lines("cancelRace").size(), 1u);
}

// Unlike a late countdown, a malformed one gets no answer at all: the race stays inactive and no
// `cancelRace` goes out.
TEST(Race, MalformedCountdownsAreIgnoredAndTheDelayIsClamped) {
  for (const Json& bad : {Json{{"id", 0}}, Json{{"lane", 7}}, Json{{"lane", -1}}, Json{{"lane", 1.5}},
                          Json{{"kind", "rally"}}, Json{{"delay", "soon"}}, Json{{"delay", nullptr}},
                          Json{{"id", "9"}}}) {
    race_room r;
    r.party().action("race");
    Json line{{"op", "countdown"}, {"id", 9}, {"lane", 0}, {"kind", "race"}, {"delay", 3000}};
    // Each case replaces one field of an otherwise valid line, so a refusal can be put down to
    // that field alone.
    for (const auto& [k, v] : bad.items()) line[k] = v;
    r.party().receive(engine::json_write(line));
    EXPECT_FALSE(r.race().active) << bad.dump();
    EXPECT_TRUE(r.lines("cancelRace").empty()) << bad.dump();
  }
  struct Case {
    double delay;
    int64_t held_ms;
  };
  // A delay of 1e12 is cut to MAX_DELAY_MS, -5000 becomes 0 and 2500 passes unchanged.
  for (const Case c : {Case{1e12, competition::MAX_DELAY_MS}, Case{-5000, 0}, Case{2500, 2500}}) {
    race_room r;
    r.party().action("drift");
    // Read before the countdown arrives. The manual clock stands still between the two lines, so
    // `start - now` is exactly the delay that was accepted.
    const int64_t now = engine::ticks_msec();
    r.countdown(3, 1, "drift", c.delay);
    ASSERT_TRUE(r.race().active);
    EXPECT_EQ(r.race().start - now, c.held_ms) << c.delay;
  }
}

// The first countdown uses up the request, yet a second one with the same id 12 must not be taken
// for an unrequested match, since the refusal would withdraw the player from his own race.
TEST(Race, ARepeatedCountdownNeverCancelsThePlayersOwnRace) {
  race_room r;
  r.party().action("race");
  r.countdown(12, 1, "race", 5000);
  ASSERT_TRUE(r.race().active);
  r.countdown(12, 1, "race", 5000);
  EXPECT_TRUE(r.race().active);
  EXPECT_TRUE(r.lines("cancelRace").empty());
  // Another match's countdown during the race is refused by its own id.
  r.countdown(13, 0, "race", 5000);
  EXPECT_TRUE(r.race().active);
  EXPECT_EQ(r.race().current, 12);
  ASSERT_EQ(r.lines("cancelRace").size(), 1u);
  EXPECT_EQ(r.lines("cancelRace")[0]["match"], 13);
}

// Lanes form two rows of two. Even lanes stand 1.5 m to one side of the course and odd ones 1.5 m
// to the other; lanes 2 and 3 are 7.5 m further back. Lane 3, for example, is at -1.5 across and
// -7.5 along.
TEST(Race, TheCountdownPutsTheCarOnItsLaneHeadingAlongTheCourse) {
  const vec2 f = competition::course();
  // The course direction turned by a right angle in the ground plane, so the two dot products
  // split the car's offset from START into across and along.
  const vec2 side(f.y, -f.x);
  for (int lane = 0; lane < 4; ++lane) {
    race_room r;
    r.party().action("race");
    r.countdown(4, lane, "race", 3000);
    const vec3 at = r.game.vehicle->global_position();
    const vec2 d = vec2(at.x, at.z) - competition::START;
    EXPECT_NEAR(glm::dot(d, side), lane % 2 == 0 ? 1.5f : -1.5f, 0.01f) << lane;
    EXPECT_NEAR(glm::dot(d, f), lane >= 2 ? -7.5f : 0.0f, 0.01f) << lane;
    EXPECT_NEAR(engine::angle_difference(r.game.heading, competition::heading()), 0.0f, 1e-4f) << lane;
    EXPECT_FALSE(r.game.walking());
    // Held until the start, with the seconds left on the status line.
    r.race().tick(r.party(), 0.01);
    // The clock has not moved since the countdown, so the whole 3000 ms are left and the line
    // reads 3.
    EXPECT_EQ(r.game.radar->status->text(), "Старт через 3");
  }
}

TEST(Race, TheSprintGateCountsWithinThirteenMetresFromAnySide) {
  // Steps of about 45 degrees up to 6.2 give eight directions. Each pairs 12.9 m with 13.1 m, one
  // on either side of the reach, and takes a new room because a passed gate stays passed.
  for (float angle = 0.0f; angle < 6.2f; angle += 0.785f) {
    for (const float reach : {12.9f, 13.1f}) {
      race_room r;
      r.running();
      r.car_at(competition::gate_point(0) + vec2(std::cos(angle), std::sin(angle)) * reach);
      r.race().tick(r.party(), 0.01);
      EXPECT_EQ(r.race().gate, reach < competition::GATE_REACH ? 1 : 0) << angle << " " << reach;
    }
  }
  // Through all three: the third finishes with the time since the start.
  race_room r;
  r.running("race", 21);
  // One tick at each gate is enough to pass it. The three advances of 10 s make the 30000 ms that
  // is sent; the 0.01 given to `tick` does not enter into the time.
  for (int g = 0; g < 3; ++g) {
    r.later(10.0);
    r.car_at(competition::gate_point(g));
    r.race().tick(r.party(), 0.01);
  }
  EXPECT_FALSE(r.race().active);
  ASSERT_EQ(r.lines("score").size(), 1u);
  EXPECT_EQ(r.lines("score")[0], (Json{{"op", "score"}, {"match", 21}, {"value", 30000}}));
  EXPECT_EQ(r.party().message, "Финиш · Проверяем результат…");
  EXPECT_EQ(r.race().current, 21) << "kept for the results";
}

// Passing the first gate makes `gate` 1, shown as 2/3. The car is then put 60 m short of the
// second gate, and 12.34 s after the start reads as 12.3.
TEST(Race, MidSprintTheStatusLineAndTheBeaconLeadToTheNextGate) {
  race_room r;
  r.running();
  r.car_at(competition::gate_point(0));
  r.race().tick(r.party(), 0.01);
  r.later(12.34);
  const vec2 from = competition::gate_point(1) - competition::course() * 60.0f;
  r.car_at(from);
  r.race().tick(r.party(), 0.01);
  EXPECT_EQ(r.game.radar->status->text(), "Ворота 2/3  ·  60 м  ·  12.3 с");
  const engine::vec4* shown = r.game.road_material->param_as<engine::vec4>("beacon");
  ASSERT_NE(shown, nullptr);
  const engine::vec4 beacon = *shown;
  // The beacon stands BEACON_REACH ahead of the car towards the gate, not at the gate itself. Its
  // x and y hold that ground position and its z the first component of the direction.
  const vec2 ahead = from + competition::course() * competition::BEACON_REACH;
  EXPECT_NEAR(beacon.x, ahead.x, 0.01f);
  EXPECT_NEAR(beacon.y, ahead.y, 0.01f);
  EXPECT_NEAR(beacon.z, competition::course().x, 1e-4f);
}

// The cap applies to the value sent, not to the running display. At 204 points a second, 45 s give
// 9180, which goes out as 8000.
TEST(Race, ADriftOfNineThousandOneHundredIsSentAsEightThousand) {
  race_room r;
  r.running("drift", 30);
  // 12 m/s sideways for 45 s gives 9180 points.
  std::string shown;
  for (int step = 0; step < 45 * 10; ++step) {
    r.game.drift = 12.0f;
    r.game.speed = 20.0f;
    r.later(0.1);
    r.race().tick(r.party(), 0.1);
    // Keeps the last text from while the race still ran, at 44.9 s: 204 × 44.9 = 9159.6, shown as
    // 9159, with the remaining 0.1 s shown as 1.
    if (r.race().active) shown = r.game.radar->status->text();
  }
  EXPECT_FALSE(r.race().active);
  ASSERT_EQ(r.lines("score").size(), 1u);
  EXPECT_EQ(r.lines("score")[0]["value"], 8000);
  EXPECT_EQ(shown, "Дрифт  ·  1 с  ·  ≈9159 очк.") << "the running score is shown uncapped";
  // Sliding too slowly, or too little sideways, scores nothing.
  race_room slow;
  slow.running("drift", 31);
  // Each pair drops one of the two values that scored above and keeps the other high, so both
  // conditions are tested separately.
  for (const auto& [sideways, speed] : {std::pair{12.0f, 5.0f}, std::pair{3.0f, 20.0f}}) {
    slow.game.drift = sideways;
    slow.game.speed = speed;
    slow.race().tick(slow.party(), 1.0);
  }
  EXPECT_EQ(slow.race().score, 0.0);
}

// Sprint values are milliseconds and keep all three decimals, trailing zeros included; drift
// values are whole points and are not divided.
TEST(Race, ValuesAreFormattedWithADecimalComma) {
  EXPECT_EQ(competition::format("race", 45678), "45,678 с");
  EXPECT_EQ(competition::format("race", 40000), "40,000 с");
  EXPECT_EQ(competition::format("drift", 312), "312 очк.");
}

TEST(Race, ResultsAreSortedWithSharedRanksAndForeignOnesIgnored) {
  race_room r;
  r.running("race", 50, 1);
  // This call ends the race but leaves `current` at 50, which is what lets the results of match 50
  // in. Withdrawing, by contrast, sets `current` to 0.
  r.race().cancel(&r.game);  // finished: the results still count
  r.result(50, 2, 40000, "race", "Очень-очень длинное имя");
  r.result(50, 0, 40000);
  r.result(50, 1, 42000);
  r.result(50, 1, 1000);          // a lane listed already
  r.result(51, 3, 1000);          // another match
  r.result(50, 3, 1000, "drift");  // another kind
  r.result(50, 4, 1000);          // no such lane
  // A reference to the live list, so the size checks further down see later changes without
  // fetching it again.
  const std::vector<competition::entry>& res = r.race().results;
  ASSERT_EQ(res.size(), 3u);
  EXPECT_EQ(res[0].lane, 0);
  EXPECT_EQ(res[1].lane, 2);
  EXPECT_EQ(res[2].lane, 1);
  // Lanes 0 and 2 tie at 40000 and share rank 1, so 42000 gets rank 3, not 2. The tie is listed by
  // lane, although lane 2's result arrived first.
  EXPECT_EQ(competition::ranks(res), (std::vector<int>{1, 1, 3}));
  // The cut counts letters, hyphen and space as characters, not bytes: each Cyrillic letter takes
  // two bytes in UTF-8, so a byte cut would leave half as much or split a letter.
  EXPECT_EQ(res[1].name, "Очень-очень дл") << "14 letters";
  // The room was started in lane 1, so that lane's result is the player's own: it is listed as
  // «Вы» whatever name the line carried, and its value goes into `mine`.
  EXPECT_EQ(res[2].name, "Вы");
  EXPECT_EQ(r.race().mine, 42000);
  // An unchecked result is only a notice.
  r.result(50, -1, 39000);
  EXPECT_EQ(r.party().message, "Без проверки · 39,000 с");
  EXPECT_EQ(res.size(), 3u);
  // A friend gone takes his result with him.
  r.party().receive(R"({"op":"raceGone","match":50,"lane":2})");
  EXPECT_EQ(res.size(), 2u);
  // A drift lists the most points first.
  race_room d;
  d.running("drift", 60, 0);
  d.race().cancel(&d.game);
  d.result(60, 1, 300, "drift");
  d.result(60, 0, 900, "drift");
  EXPECT_EQ(d.race().results[0].value, 900);
}

TEST(Race, WithdrawingSendsCancelAndTheJobTapWithdrawsWithoutStartingAJob) {
  race_room r;
  r.running("race", 70);
  // The same tap can start a job, so the race has to take it first within the physics step;
  // otherwise withdrawing would also leave the player with a mission.
  r.game.tapped["job"] = 1;
  r.game.physics_step(1.0 / 60.0);
  EXPECT_FALSE(r.race().active);
  EXPECT_EQ(r.race().current, 0);
  ASSERT_EQ(r.lines("cancelRace").size(), 1u);
  EXPECT_EQ(r.lines("cancelRace")[0]["match"], 70);
  EXPECT_FALSE(r.game.radar->mission) << "the job tap went to the race";
  // After three minutes the race gives up by itself.
  race_room slow;
  slow.running("race", 71);
  // One second past the three minutes. Timing out sends `cancelRace` just as withdrawing by hand
  // does.
  slow.later(181.0);
  slow.race().tick(slow.party(), 0.01);
  EXPECT_FALSE(slow.race().active);
  EXPECT_EQ(slow.party().message, "Время вышло");
  EXPECT_EQ(slow.lines("cancelRace").size(), 1u);
}

// The key is the friend's id and then the grid's number. A key that names grid 32 while the
// friend's record carries 33 is stale and sends nothing.
TEST(Race, InvitationsAreAnnouncedOnceAndOnlyTheCurrentKeyJoins) {
  race_room r;
  r.state({friend_with_grid(8, 33)});
  EXPECT_EQ(r.party().message, "Гонщица Вал · Спринт · Друзья → На старт");
  // Cleared so that a repeated announcement would show; the same grid in a second state must leave
  // the message empty.
  r.party().message.clear();
  r.state({friend_with_grid(8, 33)});
  EXPECT_EQ(r.party().message, "");
  r.race().join(r.party(), "grid/8/32");
  EXPECT_EQ(r.party().message, "Приглашение больше не действует");
  r.race().join(r.party(), "grid/8/33");
  r.race().join(r.party(), "grid/8/33");  // pending: once only
  ASSERT_EQ(r.lines("race").size(), 1u);
  EXPECT_EQ(r.lines("race")[0], (Json{{"op", "race"}, {"peer", 8}, {"grid", 33}}));
  // A grid of a malformed record is no grid.
  for (const Json& bad : {friend_with_grid(9, 0), friend_with_grid(9, 2.5), friend_with_grid(9, 4, "rally"),
                          friend_with_grid(9, "4")}) {
    race_room q;
    q.state({bad});
    EXPECT_EQ(q.race().invitation(q.party()), nullptr) << bad.dump();
  }
}

TEST(Race, NoGridWhileBusy) {
  race_room r;
  // A passenger aboard is enough to be busy; the request is refused before any line is sent.
  r.party().crew = {5};
  r.party().action("race");
  EXPECT_EQ(r.party().message, "Сначала заверши поездку или задание");
  EXPECT_TRUE(r.lines("race").empty());
}

// Better means lower for a sprint and higher for a drift, and a stored 0 means no record yet, so
// 40000 against 0 is worth saving. A request with match 0 reads the records; one with the race's
// own id saves.
TEST(Race, SavingIsOfferedOnlyAfterAReadAndWhenBetter) {
  struct Case {
    std::string kind;
    int64_t mine, stored;
    bool better;
  };
  for (const Case& c : {Case{"race", 40000, 0, true}, Case{"race", 40000, 41000, true},
                        Case{"race", 40000, 39000, false}, Case{"drift", 900, 800, true},
                        Case{"drift", 900, 1200, false}}) {
    race_room r;
    r.running(c.kind, 80, 0);
    r.race().cancel(&r.game);
    r.result(80, 0, c.mine, c.kind);
    EXPECT_FALSE(r.race().better()) << "nothing read yet";
    // Without a read there is nothing to compare with, so a save request sends no line.
    r.race().request(r.party(), true);
    EXPECT_TRUE(r.lines("raceRecords").empty());
    r.race().request(r.party(), false);
    EXPECT_EQ(r.race().record_note, "Загружаем рекорды…");
    ASSERT_EQ(r.lines("raceRecords").size(), 1u);
    EXPECT_EQ(r.lines("raceRecords")[0]["match"], 0);
    // Only the record of the kind being raced gets the stored value; the other stays 0, so
    // comparing with the wrong one would fail the cases where the stored result is better.
    const int64_t race_record = c.kind == "race" ? c.stored : 0, drift_record = c.kind == "drift" ? c.stored : 0;
    r.party().receive(engine::json_write(
        Json{{"op", "raceRecords"}, {"match", 0}, {"race", race_record}, {"drift", drift_record}}));
    EXPECT_EQ(r.race().better(), c.better) << c.kind << " " << c.stored;
    r.race().request(r.party(), true);
    EXPECT_EQ(r.lines("raceRecords").size(), c.better ? 2u : 1u);
    if (!c.better) continue;
    EXPECT_EQ(r.lines("raceRecords")[1]["match"], 80);
    r.party().receive(engine::json_write(
        Json{{"op", "raceRecords"}, {"match", 80}, {"race", c.mine}, {"drift", c.mine}}));
    EXPECT_EQ(r.race().record_note, "Рекорд в профиле");
    // The answer to the save replaces the records, and a result equal to the stored one is no
    // longer better, so it cannot be offered twice.
    EXPECT_FALSE(r.race().better());
  }
}

TEST(Race, MistypedFailedAndMissingRecordAnswers) {
  race_room r;
  r.race().request(r.party(), false);
  // Another request's answer and mistyped records leave the request waiting.
  r.party().receive(R"({"op":"raceRecords","match":3,"race":1,"drift":2})");
  r.party().receive(R"({"op":"raceRecords","match":0,"race":"fast","drift":2})");
  r.party().receive(R"({"op":"raceRecords","match":0,"failed":"yes"})");
  // 0 is a pending read here, not an idle state; idle is -1. An answer has to match this number to
  // be taken.
  EXPECT_EQ(r.race().record_request, 0);
  EXPECT_TRUE(r.race().records.empty());
  r.party().receive(R"({"op":"raceRecords","match":0,"failed":true})");
  EXPECT_EQ(r.race().record_note, "Ошибка связи · Повторите запрос");
  EXPECT_EQ(r.race().record_request, -1);
  // No answer within 6.5 s.
  r.race().request(r.party(), false);
  // Two frames of 3.2 s make 6.4 s, still within the limit; the further 0.2 s makes 6.6 and ends
  // the wait.
  r.world.frame(3.2);
  r.state({});
  r.world.frame(3.2);
  r.state({});
  EXPECT_EQ(r.race().record_request, 0);
  r.world.frame(0.2);
  EXPECT_EQ(r.race().record_request, -1);
  EXPECT_EQ(r.race().record_note, "Нет ответа · Попробуйте ещё раз");
}

TEST(Race, LeavingTheRoomForgetsTheRace) {
  race_room r;
  r.running("race", 90);
  r.party().action("leave");
  EXPECT_FALSE(r.race().active);
  EXPECT_EQ(r.race().current, 0);
  // -1 stands for no lane, as 0 is a real one.
  EXPECT_EQ(r.race().lane, -1);
  EXPECT_TRUE(r.lines("cancelRace").empty()) << "leaving sends no cancel";
}

// Page 9 and page 28 as the phone draws them.
city_test::phone_page page(race_room& r, int n) {
  r.game.handset->open();
  r.game.handset->trigger("page" + std::to_string(n));
  return city_test::draw_page(*r.game.handset);
}

TEST(RacePages, PageNineOffersTheGridsTheFriendsStartAndTheResultsWithRanks) {
  race_room r;
  r.state({friend_with_grid(8, 33)});
  city_test::phone_page p = page(r, 9);
  EXPECT_EQ(p.area("grid/8/33").position.y, 75.0f);
  EXPECT_TRUE(p.has("Спринт · Гонщица В · 12 с")) << "the first 9 letters of the name";
  EXPECT_EQ(p.area("netrace").position.y, 132.0f);
  EXPECT_EQ(p.area("netdrift").position.y, 189.0f);
  EXPECT_TRUE(p.has("Финишируйте с друзьями"));
  // With results: a header, each row's rank, name and value, the player's own in mint.
  r.state({});
  r.running("race", 5, 1);
  r.race().cancel(&r.game);
  r.result(5, 0, 40000);
  r.result(5, 1, 40000);
  r.result(5, 2, 41000);
  p = page(r, 9);
  EXPECT_TRUE(p.has("У друзей 15 секунд на вход"));
  EXPECT_TRUE(p.has("Спринт  ·  Итоги заезда"));
  ASSERT_NE(p.find("Вы"), nullptr);
  EXPECT_EQ(p.find("Вы")->color, engine::Color::hex(city::handset::MINT));
  // Rows are 24 apart: the player in lane 1 shares rank 1 and comes second at 306, so rank 3 falls
  // on the next row at 330.
  EXPECT_EQ(p.find("Вы")->at.y, 306.0f);
  EXPECT_EQ(p.find("3")->at.y, 330.0f) << "ranks 1, 1, 3";
  EXPECT_TRUE(p.has("41,000 с"));
  EXPECT_FALSE(p.area("page28").size.x == 0.0f);
  // Out of the room only the way back to the friends.
  r.party().action("leave");
  p = page(r, 9);
  EXPECT_EQ(p.area("page8").position.y, 112.0f);
  // An area of zero width means the page registered no hit area under that name.
  EXPECT_TRUE(p.area("netrace").size.x == 0.0f);
}

// Follows one save from the page: the read on opening, the offer, the tap and the answer. The save
// button has a hit area just while a better result is waiting and no request is pending.
TEST(RacePages, PageTwentyEightSavesOnlyABetterResultAndWaitsWithoutAHitArea) {
  race_room r;
  r.running("race", 6, 0);
  r.race().cancel(&r.game);
  r.result(6, 0, 40500);
  // Opening the page reads the records; while that is pending the button takes no tap.
  city_test::phone_page p = page(r, 28);
  ASSERT_EQ(r.lines("raceRecords").size(), 1u);
  EXPECT_TRUE(p.has("Загружаем рекорды…"));
  EXPECT_TRUE(p.area("readRace").size.x == 0.0f);
  EXPECT_TRUE(p.area("saveRace").size.x == 0.0f);
  EXPECT_TRUE(p.has("Ваш финиш  ·  40,500 с"));
  r.party().receive(R"({"op":"raceRecords","match":0,"race":41750,"drift":0})");
  p = city_test::draw_page(*r.game.handset);
  EXPECT_TRUE(p.has("41,750 с"));
  EXPECT_TRUE(p.has("—")) << "no drift record";
  // 41750 - 40500 = 1250 ms, written in the same form as a finish time.
  EXPECT_TRUE(p.has("Быстрее на 1,250 с"));
  EXPECT_FALSE(p.area("saveRace").size.x == 0.0f);
  r.game.handset->trigger("saveRace");
  EXPECT_EQ(r.lines("raceRecords").back()["match"], 6);
  // A slower stored time leaves only the refresh.
  r.party().receive(R"({"op":"raceRecords","match":6,"race":40500,"drift":0})");
  p = city_test::draw_page(*r.game.handset);
  EXPECT_TRUE(p.has("Рекорд в профиле"));
  EXPECT_FALSE(p.area("readRace").size.x == 0.0f);
  EXPECT_TRUE(p.area("saveRace").size.x == 0.0f);
}

}  // namespace
