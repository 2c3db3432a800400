// Group trips in a headless game on the manual clock: what counts as stopped at a stop, the
// combined trip's standstill, the tasks each route ends with, the passenger following his driver's
// record, proposals and their refusals, the checks before a start, the pose line and page 21's rows.
#include "friends/concert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "engine/physics/static_body.h"
#include "friends/party.h"

namespace {

using city::concert;
using city_test::World;
using engine::Json;
using engine::vec2;
using engine::vec3;

Json friend_at(int64_t id, vec2 at, bool car, bool trips = true, std::string name = "") {
  Json p{{"id", id},
         {"east", at.x + 491.0},
         {"south", at.y + 684.0},
         {"angle", 0.0},
         {"car", car},
         {"speed", 0.0},
         {"name", name.empty() ? "Друг " + std::to_string(id) : name},
         {"tint", 1},
         {"kit", 17715},
         {"details", 960},
         {"riding", false},
         {"music", false}};
  if (trips) p["trips"] = true;
  return p;
}

struct trip_room {
  World world;
  city::drive& game;
  std::vector<std::string> sent;
  std::vector<int> tasks;
  trip_room() : game(world.start()) {
    game.party.command = [this](const std::string& l) { sent.push_back(l); };
    game.radar->completed = [this, paid = game.radar->completed](int task) {
      tasks.push_back(task);
      if (paid) paid(task);
    };
    game.party.action("join");
    sent.clear();
  }
  city::party& party() { return game.party; }
  concert& tour() { return game.party.tour; }
  void state(const std::vector<Json>& people, Json extra = Json::object()) {
    extra["op"] = "state";
    extra["people"] = people;
    party().receive(engine::json_write(extra));
  }
  // The player drives friend 7 around, who joined with or without trips.
  void crew(bool trips = true) { state({friend_at(7, vec2(-480.0f, -690.0f), false, trips)}, Json{{"crew", {7}}}); }
  size_t count(std::string_view op) const {
    size_t n = 0;
    for (const std::string& l : sent) n += l.find("\"op\":\"" + std::string(op) + "\"") != std::string::npos;
    return n;
  }
  // The minimap sees the car `metres` east of the current stop at `speed`.
  void at_stop(float metres, float speed, bool deck = false) {
    const vec2 stop = concert::ROUTES[static_cast<size_t>(tour().route)][static_cast<size_t>(tour().phase - 1)];
    game.radar->here = stop + vec2(metres, 0.0f);
    game.radar->on_deck = deck;
    game.speed = speed;
  }
  void drive_trip(int route, int phase, bool festival = false) {
    tour().route = route;
    tour().phase = phase;
    tour().festival = festival;
    tour().riders = {7};
  }
};

TEST(Concert, AStopCountsWithin14MetresStandingOffTheDecks) {
  struct Case {
    float metres, speed;
    bool deck;
    int phase;  // after one step
  };
  for (const Case& c : {Case{13.9f, 0.5f, false, 2}, Case{13.9f, -0.6f, false, 2}, Case{14.1f, 0.0f, false, 1},
                        Case{13.9f, 0.7f, false, 1}, Case{13.9f, 0.0f, true, 1}, Case{2.0f, 0.0f, true, 1}}) {
    trip_room r;
    r.crew();
    r.drive_trip(0, 1);
    r.at_stop(c.metres, c.speed, c.deck);
    r.tour().tick(r.party(), 1.0 / 60.0);
    EXPECT_EQ(r.tour().phase, c.phase) << c.metres << " m at " << c.speed << " m/s, deck " << c.deck;
    if (c.phase == 2) {
      EXPECT_EQ(r.party().message, "2/2 · Сцена «Прибой»");
    }
    if (c.phase == 1 && c.metres < 14.0f && !c.deck) {
      EXPECT_EQ(r.game.radar->status->text(), "Остановись · Площадь встреч");
    }
  }
}

TEST(Concert, TheCombinedTripWantsAStandstillAtEveryStop) {
  trip_room r;
  r.crew();
  r.drive_trip(1, 1, true);
  r.at_stop(3.0f, 0.0f);
  // Half-way through the pause the status line counts it; rolling at 0.7 m/s starts it again.
  for (int i = 0; i < 6; ++i) r.tour().tick(r.party(), 0.1);
  EXPECT_EQ(r.game.radar->status->text(), "Остановка · 50 %");
  r.game.speed = 0.7f;
  r.tour().tick(r.party(), 0.1);
  EXPECT_EQ(r.tour().dwell, 0.0);
  r.game.speed = 0.0f;
  // A long step adds at most 0.1 s: 1.2 s of standstill takes twelve steps.
  for (int i = 0; i < 11; ++i) r.tour().tick(r.party(), 0.5);
  EXPECT_EQ(r.tour().phase, 1);
  r.tour().tick(r.party(), 0.5);
  ASSERT_EQ(r.tour().phase, 2);
  EXPECT_EQ(r.party().message, "2/4 · Цесаревича");
  // The second stop of route 1 leads on to route 0.
  r.at_stop(3.0f, 0.0f);
  for (int i = 0; i < 12; ++i) r.tour().tick(r.party(), 0.1);
  EXPECT_EQ(r.tour().route, 0);
  EXPECT_EQ(r.tour().phase, 1);
  EXPECT_EQ(r.party().message, "3/4 · Площадь встреч");
  EXPECT_TRUE(r.tasks.empty());
}

TEST(Concert, EachRouteEndsWithItsTaskAndTheCareerCountsEveryTrip) {
  struct Case {
    int route;
    bool festival;
    int task;
    const char* notice;
  };
  for (const Case& c : {Case{0, false, 2, "Вместе у сцены «Прибой»"}, Case{2, false, 0, "Финиш · Через Золотой Рог"},
                        Case{0, true, 2, "Все 4 остановки · Сцена «Прибой»"}}) {
    trip_room r;
    r.crew();
    r.drive_trip(c.route, 2, c.festival);
    r.at_stop(1.0f, 0.0f);
    for (int i = 0; i < 13; ++i) r.tour().tick(r.party(), 0.1);
    ASSERT_EQ(r.tour().phase, 3) << c.route;
    EXPECT_EQ(r.tasks, std::vector<int>{c.task}) << c.route;
    EXPECT_EQ(r.party().message, c.notice);
    EXPECT_EQ(r.game.career.milestones[city::career::CREW], 1) << "a group trip, not a delivery";
    EXPECT_EQ(r.game.career.milestones[city::career::DELIVERY], 0);
    // The finished trip shows 3.6 s, then ends.
    r.world.clock.advance_seconds(3.5);
    r.tour().tick(r.party(), 0.1);
    EXPECT_EQ(r.tour().phase, 3);
    r.world.clock.advance_seconds(0.2);
    r.tour().tick(r.party(), 0.1);
    EXPECT_EQ(r.tour().phase, 0);
  }
}

TEST(Concert, AStartNeedsACrewInTheCarAndTripsForTheLongerRoutes) {
  trip_room r;
  r.tour().begin(r.party(), 0);
  EXPECT_EQ(r.party().message, "Нужны водитель и пассажир");
  r.crew(false);
  for (int index : {1, 2, 3, concert::FESTIVAL, 5, -1}) {
    r.tour().begin(r.party(), index);
    EXPECT_EQ(r.party().message, "Нужно обновление для поездок") << index;
    EXPECT_EQ(r.tour().phase, 0);
  }
  // A running trip is cancelled by another start.
  r.drive_trip(0, 1);
  r.tour().begin(r.party(), 0);
  EXPECT_EQ(r.party().message, "Заказ отменён");
  EXPECT_EQ(r.tour().phase, 0);
}

TEST(Concert, ThePoseLineCarriesTheDriversPhase) {
  trip_room r;
  r.crew();
  EXPECT_NE(r.party().pose_text(false).find("\"tour\":0"), std::string::npos);
  EXPECT_EQ(r.party().pose_text(false).find("\"trip\""), std::string::npos);
  r.drive_trip(0, 2);
  EXPECT_NE(r.party().pose_text(false).find("\"tour\":2"), std::string::npos);
  r.drive_trip(2, 2);
  const std::string line = r.party().pose_text(false);
  EXPECT_NE(line.find("\"trip\":5"), std::string::npos) << line;
  EXPECT_NE(line.find("\"tour\":0"), std::string::npos) << line;
}

// The player rides as a passenger in friend 7's car, whose record carries `fields`.
struct passenger_room : trip_room {
  vec2 spot{-460.0f, -686.0f};
  passenger_room() {
    auto body = std::make_unique<engine::StaticBody>(world.physics, "slab", city::drive::GROUND_MASK);
    engine::TriangleShape t;
    const vec3 a(spot.x - 40.0f, 1.0f, spot.y - 40.0f), b(spot.x + 40.0f, 1.0f, spot.y - 40.0f),
        d(spot.x - 40.0f, 1.0f, spot.y + 40.0f), e(spot.x + 40.0f, 1.0f, spot.y + 40.0f);
    t.faces = {a, d, b, b, d, e};
    body->add_triangles(t);
    game.add_child(std::move(body));
    game.stand_on_foot(vec3(spot.x + 5.0f, 1.0f, spot.y), 0.0f);
    driver(Json::object());
  }
  void driver(const Json& fields, bool trips = true) {
    Json p = friend_at(7, spot, true, trips);
    for (const auto& [k, v] : fields.items()) p[k] = v;
    state({p}, Json{{"driver", 7}});
  }
};

TEST(Concert, APassengerFollowsTheTripInHisDriversRecord) {
  passenger_room r;
  ASSERT_EQ(r.party().driver, 7);
  r.driver(Json{{"trip", 5}});
  EXPECT_EQ(r.tour().following, 2);
  EXPECT_EQ(r.tour().remote, 2);
  EXPECT_EQ(r.party().message, "2/2 · Мыс Чуркин");
  EXPECT_EQ(r.game.radar->passenger_stop, vec2(-622.0f, 1938.0f));
  // Out of range "trip" values give way to "tour".
  r.driver(Json{{"trip", 12}, {"tour", 1}});
  EXPECT_EQ(r.tour().following, 1);
  EXPECT_EQ(r.tour().remote, 0);
  EXPECT_EQ(r.party().message, "1/2 · Площадь встреч");
  EXPECT_EQ(r.game.radar->passenger_stop, vec2(286.0f, -859.0f));
  // His speed line names the stop and its distance.
  r.game.radar->here = vec2(286.0f, -959.0f);
  r.game.physics_step(1.0 / 60.0);
  const std::string line = r.game.speed_label->text();
  EXPECT_EQ(line.rfind("Площадь встреч · ", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 3), " м") << line;
  r.driver(Json{{"tour", 7}});
  EXPECT_EQ(r.tour().following, 1) << "a phase out of range changes nothing";
  r.driver(Json{{"tour", 3}});
  EXPECT_EQ(r.party().message, "Вместе у сцены «Прибой»");
  EXPECT_FALSE(std::isfinite(r.game.radar->passenger_stop.x));
  // Out of the car: nothing followed.
  r.state({friend_at(7, r.spot, true)}, Json{{"driver", 0}});
  EXPECT_EQ(r.tour().following, 0);
}

TEST(Concert, APassengerProposesAtMostEvery4Seconds) {
  passenger_room r;
  r.tour().selected = 2;
  r.tour().choose(r.party());
  ASSERT_EQ(r.count("suggestTrip"), 1u);
  EXPECT_EQ(r.sent.back(), R"({"op":"suggestTrip","peer":7,"route":2})");
  EXPECT_EQ(r.party().message, "Предложение отправлено");
  r.world.clock.advance_seconds(4.0);
  r.tour().choose(r.party());
  EXPECT_EQ(r.party().message, "Подожди несколько секунд");
  EXPECT_EQ(r.count("suggestTrip"), 1u);
  r.world.clock.advance_seconds(0.2);
  r.tour().choose(r.party());
  EXPECT_EQ(r.count("suggestTrip"), 2u);
  // Not while the driver's trip runs, nor the combined trip, nor to a driver without trips.
  r.driver(Json{{"tour", 1}});
  r.world.clock.advance_seconds(5.0);
  r.tour().choose(r.party());
  r.driver(Json{{"tour", 0}});
  r.tour().selected = concert::FESTIVAL;
  r.tour().choose(r.party());
  r.tour().selected = 0;
  r.driver(Json::object(), false);
  r.tour().choose(r.party());
  EXPECT_EQ(r.count("suggestTrip"), 2u);
}

TEST(Concert, AProposalComesFromTheCrewOutsideATripAndLapses) {
  trip_room r;
  r.state({friend_at(7, vec2(-480.0f, -690.0f), false, true, "Александра Петровна"),
           friend_at(8, vec2(-470.0f, -690.0f), false)},
          Json{{"crew", {7}}});
  // Outside the crew, a route out of range or no route: ignored.
  r.party().receive(R"({"op":"suggestTrip","peer":8,"route":1})");
  r.party().receive(R"({"op":"suggestTrip","peer":7,"route":99})");
  r.party().receive(R"({"op":"suggestTrip","peer":7})");
  EXPECT_EQ(r.tour().proposed, -1);
  // During a trip: ignored.
  r.drive_trip(0, 1);
  r.party().receive(R"({"op":"suggestTrip","peer":7,"route":2})");
  EXPECT_EQ(r.tour().proposed, -1);
  r.tour().stop(r.party());
  r.party().receive(R"({"op":"suggestTrip","peer":7,"route":2.6})");
  EXPECT_EQ(r.tour().proposed, 2);
  EXPECT_EQ(r.party().message, "Александра П предлагает «Через Золотой Рог»");
  // Page 21 opened shows it as the selection; it lapses after 30 s.
  r.game.handset->open_page(21);
  EXPECT_EQ(r.tour().selected, 2);
  r.world.clock.advance_seconds(29.9);
  r.crew();
  EXPECT_EQ(r.tour().proposed, 2);
  r.world.clock.advance_seconds(0.2);
  r.crew();
  EXPECT_EQ(r.tour().proposed, -1);
}

TEST(Concert, Page21ListsTheCombinedTripOnlyWhenItCanRun) {
  struct Case {
    bool trips;
    int phase;
    size_t rows;  // hit areas "trip0".."trip4"
  };
  for (const Case& c : {Case{true, 0, 5}, Case{false, 0, 4}, Case{true, 1, 0}}) {
    trip_room r;
    r.crew(c.trips);
    if (c.phase != 0) r.drive_trip(0, c.phase);
    r.game.handset->hits.clear();
    r.tour().draw(*r.game.handset);
    size_t rows = 0;
    for (int i = 0; i < 5; ++i) rows += r.game.handset->hits.count("trip" + std::to_string(i));
    EXPECT_EQ(rows, c.rows) << c.trips << " " << c.phase;
    EXPECT_EQ(r.game.handset->hits.count("nettrip"), 1u);
    EXPECT_EQ(r.game.handset->hits.count("page8"), 1u);
  }
}

}  // namespace
