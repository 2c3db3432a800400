// The career: points and levels, the distances and what breaks them, drift chains and the practice,
// the snapshot taken or ignored whole, the reports (form, pacing, repeats), the milestones (jobs,
// trips, dances on a stand-in stage), and pages 22 and 23.
#include "phone/career.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "support/phone_page.h"

namespace {

using city::career;
using engine::Json;
using engine::vec3;
using Sample = career::Sample;

constexpr double DT = 1.0 / 60.0;

// A car on the ground at `x` along the x axis, driving at `speed` and sliding at `drift`.
Sample car_at(float x, float speed = 10.0f, float drift = 0.0f) {
  Sample s;
  s.position = vec3(x, 1.0f, 0.0f);
  s.speed = speed;
  s.drift = drift;
  return s;
}

// Drives `steps` physics steps at `speed` from the career's last position, sliding at `drift`;
// returns the lines sent.
std::vector<std::string> drive_on(career& c, int steps, float speed, float drift = 0.0f) {
  std::vector<std::string> sent;
  float x = engine::finite(c.last) ? c.last.x : 0.0f;
  if (!engine::finite(c.last)) c.step(car_at(x, speed, drift), DT);
  for (int i = 0; i < steps; ++i) {
    x += speed * static_cast<float>(DT);
    const std::string line = c.step(car_at(x, speed, drift), DT);
    if (!line.empty()) sent.push_back(line);
  }
  return sent;
}

Json parse(const std::string& text) { return *engine::json_parse(text); }

TEST(CareerLevel, PointsAndLevelsFromTheDistances) {
  struct Case {
    double driven, walked;
    int64_t points;
    int level;
  };
  const Case cases[] = {
      {0, 0, 0, 1},       {499, 0, 49, 1},     {500, 0, 50, 2},      {0, 100, 50, 2},    {1999, 0, 199, 2},
      {2000, 0, 200, 3},  {4500, 0, 450, 4},   {0, 1600, 800, 5},    {12500, 0, 1250, 6}, {9000, 1800, 1800, 7},
      {9.9, 1.9, 0, 1},
  };
  for (const Case& c : cases) {
    career k;
    k.driven = c.driven;
    k.walked = c.walked;
    EXPECT_EQ(k.points(), c.points) << c.driven << " " << c.walked;
    EXPECT_EQ(k.level(), c.level) << c.driven << " " << c.walked;
  }
}

TEST(CareerDistance, CountsSteadyMovesAndNoJumps) {
  struct Case {
    const char* what;
    bool on_foot;
    float speed;  // m/s over 60 steps
    Sample extra;
    double counted;  // metres after one second
  };
  Sample boarding;
  boarding.boarding = true;
  Sample crashed;
  crashed.crashed = true;
  Sample passenger;
  passenger.passenger = true;
  const Case cases[] = {
      {"38.6 m/s in the car", false, 38.6f, {}, 38.6},
      {"faster than 38.7 m/s", false, 38.8f, {}, 0.0},
      {"5.9 m/s on foot", true, 5.9f, {}, 5.9},
      {"faster than 8.7 m/s on foot", true, 8.8f, {}, 0.0},
      {"boarding", true, 1.0f, boarding, 0.0},
      {"a crashed car", false, 3.0f, crashed, 0.0},
      {"a passenger", false, 10.0f, passenger, 0.0},
  };
  for (const Case& c : cases) {
    career k;
    Sample s = c.extra;
    s.on_foot = c.on_foot;
    s.position = vec3(0.0f, 1.0f, 0.0f);
    k.step(s, DT);  // the first step only takes the position
    for (int i = 1; i <= 60; ++i) {
      s.position.x = c.speed * static_cast<float>(i) / 60.0f;
      k.step(s, DT);
    }
    EXPECT_NEAR(c.on_foot ? k.walked : k.driven, c.counted, 1e-3) << c.what;
    EXPECT_EQ(c.on_foot ? k.driven : k.walked, 0.0) << c.what;
  }
}

TEST(CareerDrift, ChainsScoreFromFiveSurviveTheGraceAndFillTheTopFive) {
  // A chain of 4.9 scores nothing.
  career k;
  drive_on(k, 1, 10.0f);
  k.chain = 4.9;
  drive_on(k, 60, 10.0f);
  EXPECT_TRUE(k.best.empty());
  EXPECT_EQ(k.chain, 0.0);

  // A chain survives 0.86 s of straight driving (51 steps) and goes on when sliding resumes.
  career g;
  drive_on(g, 60, 10.0f, 3.0f);  // 30 points
  drive_on(g, 51, 10.0f);
  EXPECT_NEAR(g.chain, 30.0, 1e-6);
  drive_on(g, 60, 10.0f, 3.0f);
  EXPECT_NEAR(g.chain, 60.0, 1e-6);
  drive_on(g, 52, 10.0f);  // past the grace: scored
  EXPECT_EQ(g.best, (std::vector<int64_t>{60}));
  // No chain below 5 m/s, on the motorcycle or on foot; a position jump drops it unscored.
  drive_on(g, 60, 4.9f, 3.0f);
  EXPECT_EQ(g.chain, 0.0);
  drive_on(g, 30, 10.0f, 3.0f);
  g.step(car_at(g.last.x + 50.0f, 10.0f, 3.0f), DT);
  EXPECT_EQ(g.chain, 0.0);
  EXPECT_EQ(g.best.size(), 1u);
  // Six chains keep the best five, highest first; a huge one is capped.
  for (float slide : {2.4f, 4.0f, 6.0f, 3.0f, 5.0f}) {
    drive_on(g, 60, 10.0f, slide);
    drive_on(g, 60, 10.0f);
  }
  EXPECT_EQ(g.best, (std::vector<int64_t>{60, 60, 50, 40, 30}));
  g.chain = 5e6;
  drive_on(g, 60, 10.0f);
  EXPECT_EQ(g.best.front(), career::SCORE_CAP);
}

TEST(CareerDrift, ThePracticeCountsFortyFiveSecondsAndShowsItsResult) {
  career k;
  EXPECT_EQ(k.status(), "");
  drive_on(k, 1, 10.0f);
  k.practice();
  EXPECT_EQ(k.status(), "45 с  ·  0 очк.");
  drive_on(k, 90, 10.0f, 3.0f);  // 1.5 s sliding at 3 m/s at 10 m/s: 45 points
  EXPECT_EQ(k.status(), "44 с  ·  45 очк.");
  drive_on(k, 60, 10.0f);  // the chain ends: 45 is the practice's best
  EXPECT_EQ(k.practice_best, 45);
  EXPECT_EQ(k.status(), "43 с  ·  45 очк.");
  // A chain still running when the time is up is scored: 42.5 s less the last step at 23 points a second.
  drive_on(k, 2600, 10.0f, 2.3f);
  EXPECT_EQ(k.remaining, 0.0);
  EXPECT_EQ(k.practice_best, 977);
  EXPECT_EQ(k.best.front(), 977);
  EXPECT_EQ(k.status(), "Дрифт  ·  977 очк.");
  drive_on(k, 180, 10.0f);
  EXPECT_EQ(k.status(), "Дрифт  ·  977 очк.");
  drive_on(k, 20, 10.0f);
  EXPECT_EQ(k.status(), "");
  // A race ends a practice at once without a result.
  k.practice();
  Sample racing = car_at(k.last.x, 10.0f);
  racing.race = true;
  k.step(racing, DT);
  EXPECT_EQ(k.remaining, 0.0);
  EXPECT_EQ(k.status(), "");
}

TEST(CareerSnapshot, TakesWellFormedSnapshotsAndIgnoresOthersWhole) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Json snapshot;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"three elements", parse("[1200.5,30,[900,120]]"), true},
      {"with counters", parse("[1,2,[],[1,2,0,3,45000]]"), true},
      {"wrong length", parse("[1,2]"), false},
      {"five elements", parse("[1,2,[],[0,0,0,0,0],1]"), false},
      {"four counters", parse("[1,2,[],[1,2,3,4]]"), false},
      {"a string for a distance", parse("[\"1\",2,[]]"), false},
      {"a string counter", parse("[1,2,[],[0,\"1\",0,0,0]]"), false},
      {"NaN", Json::array({nan, 2, Json::array()}), false},
      {"a counter of 1e300", parse("[1,2,[],[1e300,0,0,0,0]]"), false},
      {"a fractional counter", parse("[1,2,[],[0.5,0,0,0,0]]"), false},
      {"no list of scores", parse("[1,2,3]"), false},
      {"not a list", parse("{\"driven\":1}"), false},
  };
  for (const Case& c : cases) {
    career k;
    k.restore(c.snapshot);
    EXPECT_EQ(k.active, c.taken) << c.what;
    if (!c.taken) {
      EXPECT_EQ(k.driven, 0.0) << c.what;
      EXPECT_TRUE(k.best.empty()) << c.what;
      EXPECT_EQ(k.milestones, (std::array<int64_t, 5>{})) << c.what;
      // No report ever goes out.
      drive_on(k, 600, 10.0f);
      EXPECT_EQ(k.records_sent, 0) << c.what;
    }
  }
  // Scores: only numbers above 0 and at most 1000000 of the first five, in the host's order;
  // distances are clamped; counters are replaced.
  career k;
  k.milestones = {7, 7, 7, 7, 7};
  k.restore(parse("[-5,2e12,[500,0,2000000,10,20,30],[1,2,0,3,45000]]"));
  EXPECT_EQ(k.best, (std::vector<int64_t>{500, 10, 20}));
  EXPECT_EQ(k.driven, 0.0);
  EXPECT_EQ(k.walked, career::DISTANCE_CAP);
  EXPECT_EQ(k.milestones, (std::array<int64_t, 5>{1, 2, 0, 3, 45000}));
  k.restore(parse("[1,2,[\"x\",40]]"));
  EXPECT_EQ(k.best, (std::vector<int64_t>{40}));
  EXPECT_EQ(k.milestones, (std::array<int64_t, 5>{}));
}

TEST(CareerReport, SendsTheRecordEveryTwoSecondsOnTheGroundOnlyWhenItChanged) {
  career k;
  k.restore(parse("[1000,20,[300]]"));
  drive_on(k, 1, 0.0f);
  // Standing still: the first check sends, the same record two seconds later does not.
  std::vector<std::string> sent = drive_on(k, 119, 0.0f);
  EXPECT_TRUE(sent.empty());
  sent = drive_on(k, 1, 0.0f);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"data":[1000,20,[300],0,0,false],"op":"career"})");
  EXPECT_TRUE(drive_on(k, 600, 0.0f).empty());
  // A milestone goes out at the next check, with the counters.
  k.count_job(1, false, 0.0);
  sent = drive_on(k, 1, 0.0f);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"data":[1000,20,[300],0,0,false,[0,1,0,0,0]],"op":"career"})");
  // Not below 0.25 m (at sea level), in the air or on a bench.
  k.mark(career::DELIVERY);
  for (const char* what : {"low", "air", "bench"}) {
    Sample s = car_at(k.last.x, 0.0f);
    if (std::string(what) == "low") s.position.y = 0.2f;
    s.air = std::string(what) == "air" ? 0.06f : 0.0f;
    s.seated = std::string(what) == "bench";
    for (int i = 0; i < 200; ++i) EXPECT_EQ(k.step(s, DT), "") << what;
  }
  EXPECT_EQ(drive_on(k, 1, 0.0f).size(), 1u);
  // Whole metres: 12.7 m more driven reads 1012.
  drive_on(k, 60, 12.7f);
  sent = drive_on(k, 120, 0.0f);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(parse(sent[0])["data"][0], 1012.0);
}

TEST(CareerMilestones, JobsTripsAndTheCourierRecord) {
  career k;
  k.count_job(0, false, 0.0004);
  EXPECT_EQ(k.milestones[career::DELIVERY], 1);
  EXPECT_EQ(k.milestones[career::RECORD], 1);  // 0.0004 s counts as 1 ms
  k.count_job(0, false, 45.2);
  EXPECT_EQ(k.milestones[career::RECORD], 1);  // slower: kept
  career g;
  g.count_job(0, false, 45.2);
  g.count_job(0, false, 41.05);
  EXPECT_EQ(g.milestones[career::RECORD], 41050);
  // A trip's finish counts the crew, whatever the task, and never the courier counters.
  g.count_job(0, true, 1.0);
  g.count_job(2, true, 1.0);
  g.count_job(1, false, 0.0);
  g.count_job(7, false, 0.0);
  EXPECT_EQ(g.milestones, (std::array<int64_t, 5>{2, 1, 2, 0, 41050}));
  g.milestones[career::WALK] = career::COUNTER_CAP;
  g.count_job(1, false, 0.0);
  EXPECT_EQ(g.milestones[career::WALK], career::COUNTER_CAP);
}

TEST(CareerMilestones, ADanceAtTheLiveStageCountsOncePerDance) {
  career k;
  Sample dancing = car_at(0.0f, 0.0f);
  dancing.on_foot = true;
  dancing.gesture = career::DANCE_GESTURE;
  dancing.stage_live = true;
  // Long steps add at most 0.1 s each: nine of them are not yet a dance.
  for (int i = 0; i < 9; ++i) k.step(dancing, 0.5);
  EXPECT_NEAR(k.dancing, 0.9, 1e-9);
  EXPECT_EQ(k.milestones[career::DANCE], 0);
  k.step(dancing, 0.5);
  EXPECT_EQ(k.milestones[career::DANCE], 1);
  for (int i = 0; i < 100; ++i) k.step(dancing, 0.5);
  EXPECT_EQ(k.milestones[career::DANCE], 1);
  // Away from the live stage the dance time starts again; another gesture ends the dance.
  Sample off = dancing;
  off.gesture = 0;
  k.step(off, DT);
  Sample dark = dancing;
  dark.stage_live = false;
  for (int i = 0; i < 5; ++i) k.step(dancing, 0.1);
  k.step(dark, DT);
  EXPECT_EQ(k.dancing, 0.0);
  for (int i = 0; i < 10; ++i) k.step(dancing, 0.1);
  EXPECT_EQ(k.milestones[career::DANCE], 2);
}

// ---- pages ----------------------------------------------------------------------------------------

TEST(CareerPages, ProgressAndAchievements) {
  city_test::World world;
  city::drive& game = world.start();
  city::handset& phone = *game.handset;
  career& k = game.career;
  k.driven = 499.0;
  phone.open();
  phone.open_page(22);
  auto page = city_test::draw_page(phone);
  EXPECT_EQ(page.actions(), (std::vector<std::string>{"exit", "back", "page23", "page9", "practice"}));
  for (const char* text : {"Ур. 1  ·  Достижения", "49 опыта   ·   До уровня 2 ещё 1",
                           "За рулём 0.5 км   ·   Пешком 0.0 км", "Дрифт   ·   Личный топ-5", "Пройди поворот в заносе",
                           "Дрифт  ·  45 с"}) {
    EXPECT_TRUE(page.has(text)) << text;
  }
  // With scores and during a practice: the list, and "К игре" in place of the practice.
  k.best = {900, 120};
  k.practice();
  page = city_test::draw_page(phone);
  EXPECT_TRUE(page.has("1     ·     900 очков"));
  EXPECT_EQ(page.find("2     ·     120 очков")->at, engine::vec2(15, 271));
  EXPECT_FALSE(page.has("Пройди поворот в заносе"));
  EXPECT_EQ(page.actions().back(), "exit");
  EXPECT_TRUE(page.has("К игре"));
  phone.trigger("page23");
  EXPECT_EQ(phone.page, 23);

  k.milestones = {1, 5, 20, 0, 41050};
  page = city_test::draw_page(phone);
  EXPECT_EQ(page.actions(), (std::vector<std::string>{"exit", "back", "badge0", "badge1", "badge2", "badge3"}));
  EXPECT_EQ(page.area("badge3"), engine::Rect2(18, 76 + 71 * 3, 286, 65));
  for (const char* text : {"1 / 5", "5 / 20", "20", "0 / 1", "Доставь заказ  ›", "В ритме сцены",
                           "Рекорд курьера  ·  41.05 с", "Личные результаты на этом устройстве"}) {
    EXPECT_TRUE(page.has(text)) << text;
  }
  EXPECT_EQ(page.find("Курьер")->color, engine::Color::hex(city::handset::MINT));
  EXPECT_EQ(page.find("В ритме сцены")->color, engine::Color::hex("ffffff"));
  // The venue tile replaces the footer; it is tappable only with an action.
  struct Venue {
    const char* status;
    const char* subtitle;
    const char* action;
  };
  const Venue venues[] = {{"saved", "В профиле · Виден только тебе", ""},
                          {"ready", "Сохранить в моём профиле", "netclaimVenue"},
                          {"driving", "Проедьте с другом 250 м до сцены", "page8"}};
  for (const Venue& v : venues) {
    game.party.venue_status = v.status;
    page = city_test::draw_page(phone);
    EXPECT_TRUE(page.has(v.subtitle)) << v.status;
    EXPECT_FALSE(page.has("Личные результаты на этом устройстве")) << v.status;
    EXPECT_EQ(page.actions().back(), *v.action ? v.action : "badge3") << v.status;
  }
  k.milestones[career::RECORD] = 0;
  page = city_test::draw_page(phone);
  EXPECT_TRUE(page.has("Рекорд курьера  ·  Нет результата"));
}

}  // namespace
