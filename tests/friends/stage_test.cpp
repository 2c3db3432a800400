// The music stage in a headless game on a manual clock: where the player counts as near and on the
// floor, going on air and the show clock from the host's stamps, listening to a friend's show, the
// stage actions and page 19, hostile stamps and ids; and its three performers: hiring and freeing
// by the camera's distance, thinned updates, the answer to the player's gestures and the dancers'
// phrases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "characters/walker.h"
#include "core/drive_fixture.h"
#include "engine/scene/camera.h"
#include "friends/bandstand.h"
#include "friends/party.h"
#include "support/phone_page.h"

namespace {

using city::bandstand;
using city::stage_company;
using engine::Json;
using engine::vec2;
using engine::vec3;

// A point in the stage's frame, in the world.
vec3 on_stage(float x, float y, float z) {
  return bandstand::frame() * vec3(x, y, z);
}

// A friend on foot far from the stage; `stage_ms` as his record carries it (null: none).
Json friend_record(int64_t id, bool music, Json stage_ms = nullptr) {
  Json r{{"id", id},     {"east", 40.0},   {"south", 0.0},    {"angle", 0.0},
         {"car", false}, {"speed", 0.0},   {"name", "Дима"},  {"tint", 1},
         {"kit", 17715}, {"details", 960}, {"riding", false}, {"music", music}};
  if (!stage_ms.is_null()) r["stageMs"] = stage_ms;
  return r;
}

std::string state_of(const std::vector<Json>& people) {
  return engine::json_write(Json{{"op", "state"}, {"people", people}});
}

struct Stage {
  city_test::World world;
  city::drive& game;
  std::vector<std::string> sent;
  Stage() : game(world.start()) {
    game.party.command = [this](const std::string& l) { sent.push_back(l); };
  }
  city::party& room() { return game.party; }
  bandstand& stage() { return game.party.stage; }
  // The player on foot at a world point (its height kept as given).
  void stand(const vec3& at) {
    game.stand_on_foot(at, 0.0f);
    game.person->set_position(at);
    game.person->air = 0.0f;
  }
  void stand_at(vec2 xz) { stand(vec3(xz.x, bandstand::HEIGHT, xz.y)); }
  void on_floor() { stand(on_stage(0.0f, 0.0f, 3.0f)); }
  void join(const std::vector<Json>& people = {}) {
    room().action("join");
    room().receive(state_of(people));
  }
  void frame(double dt = 1.0 / 60.0) { world.frame(dt); }
  size_t count(std::string_view text) const {
    size_t n = 0;
    for (const std::string& l : sent) n += l.find(text) != std::string::npos;
    return n;
  }
  float screen(const char* name) const {
    const float* v = game.party.stage.screen->param_as<float>(name);
    return v != nullptr ? *v : NAN;
  }
  city_test::phone_page page19() {
    game.handset->open_page(19);
    return city_test::draw_page(*game.handset);
  }
};

TEST(Stage, NearMeansOnFootWithin19MetresAndTheFloorLiesInFront) {
  Stage s;
  s.join();
  struct Case {
    const char* why;
    vec3 at;
    bool near, floor;
  };
  const vec2 c = bandstand::CENTRE;
  const std::vector<Case> cases{
      {"19.5 m from the centre", vec3(c.x + 19.5f, bandstand::HEIGHT, c.y), false, false},
      {"18.5 m from the centre", vec3(c.x + 18.5f, bandstand::HEIGHT, c.y), true, false},
      {"3 m in front of the deck", on_stage(0.0f, 0.0f, 3.0f), true, true},
      {"just behind the front edge", on_stage(0.0f, 0.0f, 1.1f), true, false},
      {"2 m above the deck's level", on_stage(0.0f, 2.0f, 3.0f), true, false},
      {"behind the stage", on_stage(0.0f, 0.0f, -1.5f), true, false},
      {"far behind the stage", on_stage(0.0f, 0.0f, -4.0f), false, false},
  };
  for (const Case& k : cases) {
    s.stand(k.at);
    EXPECT_EQ(s.stage().near(s.room()), k.near) << k.why;
    EXPECT_EQ(s.stage().floor_access(s.room()), k.floor) << k.why;
  }
  s.on_floor();
  s.game.person->air = 0.5f;
  EXPECT_FALSE(s.stage().floor_access(s.room())) << "in the air";
  s.game.person->air = 0.0f;
  s.game.person->walking = false;
  EXPECT_FALSE(s.stage().near(s.room())) << "in the car";

  // Page 19 at 19.5 m offers no show of his own; at 18.5 m it does.
  s.stand(cases[0].at);
  city_test::phone_page far = s.page19();
  EXPECT_TRUE(far.has("Подойди к сцене пешком"));
  EXPECT_EQ(far.area("showhost"), engine::Rect2()) << "without an action";
  EXPECT_TRUE(far.has("У сцены выйди из машины") || far.has("Встань перед сценой"));
  s.stand(cases[1].at);
  city_test::phone_page close = s.page19();
  EXPECT_TRUE(close.has("Начать свой эфир"));
  EXPECT_NE(close.area("showhost"), engine::Rect2());
}

TEST(Stage, GoingOnAirRunsTheShowOnTheHostsStamps) {
  Stage s;
  s.join();
  s.on_floor();
  s.game.handset->trigger("showhost");
  ASSERT_TRUE(s.stage().spotlight);
  EXPECT_TRUE(s.room().broadcast);
  EXPECT_EQ(s.count(R"("enabled":true)"), 1u) << "sharing is switched on";
  EXPECT_NE(s.room().pose_text(false).find(R"("stage":true)"), std::string::npos);
  s.frame();
  EXPECT_FALSE(s.stage().playing) << "nothing plays before the first stamp";
  EXPECT_EQ(s.stage().status(s.room()), "Включи опубликованный трек");

  s.room().receive(R"({"op":"stage","ms":125000})");
  s.frame(0.0);
  ASSERT_TRUE(s.stage().playing);
  EXPECT_EQ(s.stage().status(s.room()), "В эфире   •   02:05");
  EXPECT_FLOAT_EQ(s.screen("live"), 1.0f);
  EXPECT_NEAR(s.screen("cursor"), 5.0f, 1e-4f);
  EXPECT_TRUE(s.page19().has("В эфире   •   02:05"));
  // The avatar keeps time with the show while near it.
  s.frame(0.5);
  EXPECT_NEAR(s.stage().cursor, 125.5, 1e-6);
  EXPECT_NEAR(s.game.person->avatar->sync_time, 125.5, 1e-6);

  // Without stamps the show stops 1 s after the last one and resumes with the next.
  s.frame(0.49);
  EXPECT_TRUE(s.stage().playing);
  s.frame(0.02);
  EXPECT_FALSE(s.stage().playing);
  EXPECT_FLOAT_EQ(s.screen("live"), 0.0f);
  EXPECT_TRUE(s.stage().spotlight) << "still hosting";
  s.room().receive(R"({"op":"stage","ms":127000})");
  s.frame(0.0);
  EXPECT_TRUE(s.stage().playing);

  // Walking 20 m away ends the show and the sharing at once.
  s.stand_at(bandstand::CENTRE + vec2(20.0f, 0.0f));
  s.frame();
  EXPECT_FALSE(s.stage().spotlight);
  EXPECT_FALSE(s.stage().playing);
  EXPECT_FALSE(s.room().broadcast);
  EXPECT_EQ(s.count(R"("enabled":false)"), 1u);
  EXPECT_EQ(s.room().pose_text(false).find(R"("stage")"), std::string::npos);
}

TEST(Stage, StampsAreClampedAndBadOnesIgnored) {
  Stage s;
  s.join();
  s.on_floor();
  s.game.handset->trigger("showhost");
  struct Case {
    const char* line;
    bool taken;
    double clock;
  };
  const std::vector<Case> cases{
      {R"({"op":"stage","ms":-5000})", true, 0.0},
      {R"({"op":"stage","ms":1e12})", true, bandstand::CLOCK_MAX_MS},
      {R"({"op":"stage","ms":"125000"})", false, 0.0},
      {R"({"op":"stage","ms":true})", false, 0.0},
      {R"({"op":"stage"})", false, 0.0},
      {R"({"op":"stage","ms":1e999})", false, 0.0},
  };
  for (const Case& k : cases) {
    s.stage().last = bandstand::NO_STAMP;
    s.stage().clock = 7.0;
    s.room().receive(k.line);
    EXPECT_EQ(s.stage().last != bandstand::NO_STAMP, k.taken) << k.line;
    EXPECT_DOUBLE_EQ(s.stage().clock, k.taken ? k.clock : 7.0) << k.line;
  }
  s.stage().stamp(NAN);
  s.stage().stamp(INFINITY);
  EXPECT_DOUBLE_EQ(s.stage().clock, 7.0);
  // A stamp for a player who does not host is not his show's.
  s.game.handset->trigger("showstop");
  s.stage().last = bandstand::NO_STAMP;
  s.room().receive(R"({"op":"stage","ms":1000})");
  EXPECT_EQ(s.stage().last, bandstand::NO_STAMP);
}

TEST(Stage, ListeningFollowsTheSelectedFriendsShow) {
  Stage s;
  s.join({friend_record(7, true, 60000), friend_record(9, true, 3000)});
  ASSERT_EQ(s.room().peer, 7);
  // Only the selected friend, by a well-formed id, with a show.
  for (const char* key : {"showhear/9", "showhear/", "showhear/abc", "showhear/-7", "showhear/7x",
                          "showhear/99999999999999999999", "showhear/0"}) {
    s.game.handset->trigger(key);
    EXPECT_EQ(s.room().listening, 0) << key;
    EXPECT_EQ(s.stage().performer, 0) << key;
  }
  EXPECT_EQ(s.count(R"("op":"listen")"), 0u);
  s.game.handset->trigger("showhear/7");
  EXPECT_EQ(s.room().listening, 7);
  EXPECT_EQ(s.stage().performer, 7);
  s.frame(0.0);
  EXPECT_TRUE(s.stage().playing);
  EXPECT_NEAR(s.stage().cursor, 60.0, 1e-6);
  // Each snapshot stamps his clock; a mistyped one does not.
  s.frame(0.4);
  s.room().receive(state_of({friend_record(7, true, 61000), friend_record(9, true)}));
  s.frame(0.1);
  EXPECT_NEAR(s.stage().cursor, 61.1, 1e-6);
  s.room().receive(state_of({friend_record(7, true, "61500"), friend_record(9, true)}));
  EXPECT_EQ(s.stage().performer, 0) << "a show without a clock is over";
  EXPECT_EQ(s.room().listening, 7) << "the music goes on";
  s.room().receive(state_of({friend_record(7, true, 62000)}));
  EXPECT_EQ(s.stage().performer, 7);
  s.game.handset->trigger("showmute");
  EXPECT_EQ(s.room().listening, 0);
  EXPECT_EQ(s.stage().performer, 0);
  s.frame(0.0);
  EXPECT_FALSE(s.stage().playing);

  // Out of the room neither hosting nor listening starts.
  Stage out;
  out.on_floor();
  out.game.handset->trigger("showhost");
  out.game.handset->trigger("showhear/7");
  EXPECT_FALSE(out.stage().spotlight);
  EXPECT_EQ(out.room().listening, 0);
  EXPECT_TRUE(out.sent.empty());
}

TEST(Stage, GesturesNeedOnlyAPlaceBeforeTheStage) {
  Stage s;  // never joins the room
  struct Case {
    const char* key;
    int gesture;
  };
  for (const Case& k : {Case{"showdance", 2}, Case{"showclap", 4}, Case{"showwave", 1}}) {
    s.stand_at(bandstand::CENTRE + vec2(25.0f, 0.0f));
    s.game.person->avatar->act(0);
    s.game.handset->open_page(19);
    s.game.handset->trigger(k.key);
    EXPECT_EQ(s.game.handset->hint, "Встань перед сценой") << k.key;
    EXPECT_EQ(s.game.person->avatar->gesture, 0) << k.key;
    s.on_floor();
    s.game.person->step_speed = 1.5f;
    s.game.handset->hint.clear();
    s.game.handset->trigger(k.key);
    EXPECT_EQ(s.game.person->avatar->gesture, k.gesture) << k.key;
    EXPECT_EQ(s.game.person->step_speed, 0.0f) << k.key;
    EXPECT_FALSE(s.game.handset->visible) << k.key;
  }
  // Page 19 out of the room: gestures on the floor, a way to join, no show rows.
  s.on_floor();
  const city_test::phone_page page = s.page19();
  EXPECT_TRUE(page.has("Сцена отвечает на твои жесты"));
  for (const char* action : {"showwave", "page17", "showclap", "showdance", "netjoin"}) {
    EXPECT_NE(page.area(action), engine::Rect2()) << action;
  }
  EXPECT_TRUE(page.has("Жесты доступны и без сети"));
  EXPECT_FALSE(page.has("Начать свой эфир"));
}

TEST(Stage, TheRouteToTheStageEndsItsWalkOnTheFloor) {
  Stage s;
  s.room().driver = 5;
  s.game.handset->open_page(19);
  s.game.handset->trigger("showvenue");
  EXPECT_EQ(s.game.handset->hint, "Сначала заверши поездку");
  s.room().driver = 0;
  s.game.handset->hint.clear();
  s.game.handset->trigger("showvenue");
  // The test district has no streets near the stage.
  if (s.game.handset->hint.empty()) {
    EXPECT_EQ(s.game.radar->promenade, bandstand::FLOOR);
  } else {
    EXPECT_EQ(s.game.handset->hint, "Рядом нет дороги к сцене");
  }
}

TEST(Stage, ThePortraitCameraFramesThePlayerFacingTheStage) {
  Stage s;
  s.world.backend.set_viewport_size(720, 1520);
  s.game.resize();
  s.stand(on_stage(0.0f, 0.0f, 4.0f));
  const vec3 to_stage = glm::normalize(bandstand::frame().origin - s.game.person->global_position());
  const vec3 axis = glm::normalize(vec3(to_stage.x, 0.0f, to_stage.z));
  float f = 0.0f;
  for (int i = 0; i < 120; ++i) f = s.stage().wide_view(s.game, axis, 1.0 / 60.0);
  EXPECT_GT(f, 0.99f) << "full on a portrait screen, facing it squarely within 4.4 m";
  for (int i = 0; i < 240; ++i) f = s.stage().wide_view(s.game, -axis, 1.0 / 60.0);
  EXPECT_EQ(f, 0.0f) << "eased away when turned round";
  s.game.person->walking = false;
  EXPECT_EQ(s.stage().wide_view(s.game, axis, 1.0 / 60.0), 0.0f);
}

// ---- the performers -----------------------------------------------------------------------------

struct Company : Stage {
  stage_company& company() { return game.party.stage.company; }
  // The camera `metres` in front of the stage, looking at it.
  void camera_at(float metres) {
    const vec3 origin = bandstand::frame().origin;
    game.camera->set_global_transform(engine::Transform3D::translated(on_stage(0.0f, 1.6f, metres)));
    game.camera->look_at(origin + vec3(0.0f, 1.5f, 0.0f));
  }
  void tick(double dt = 1.0 / 60.0, int n = 1) {
    for (int i = 0; i < n; ++i) {
      world.clock.advance_seconds(dt);
      game.party.tick(dt);
      company().tick(game, dt);
    }
  }
};

TEST(StagePerformers, AreHiredWithin79MetresAndFreedBeyond102) {
  Company c;
  c.stand_at(bandstand::CENTRE + vec2(60.0f, 0.0f));
  c.camera_at(90.0f);
  c.tick(1.0 / 60.0, 10);
  EXPECT_TRUE(c.company().actors.empty()) << "none at 90 m";
  c.camera_at(78.0f);
  for (size_t n = 1; n <= 3; ++n) {
    c.tick();
    EXPECT_EQ(c.company().actors.size(), n) << "one a frame";
  }
  c.tick(1.0 / 60.0, 5);
  EXPECT_EQ(c.company().actors.size(), 3u);
  c.camera_at(90.0f);
  c.tick(1.0 / 60.0, 5);
  EXPECT_EQ(c.company().actors.size(), 3u) << "kept back at 90 m";
  c.camera_at(103.0f);
  c.tick();
  EXPECT_TRUE(c.company().actors.empty()) << "freed beyond 102 m";

  // The memory warning frees them at once, and the low-memory period keeps them away.
  c.camera_at(10.0f);
  c.tick(1.0 / 60.0, 3);
  ASSERT_EQ(c.company().actors.size(), 3u);
  c.game.memory_warning();
  EXPECT_TRUE(c.company().actors.empty());
  c.tick(1.0 / 60.0, 3);
  EXPECT_TRUE(c.company().actors.empty());
}

TEST(StagePerformers, UpdatesAreThinnedAndNeverStepMoreThan021) {
  struct Case {
    bool busy;
    float distance;
    bool phone;
    int cap;
    double rate;
  };
  for (const Case& k : {Case{true, 10.0f, false, 0, 30.0}, Case{false, 10.0f, false, 0, 12.0},
                        Case{true, 30.0f, false, 0, 6.0}, Case{true, 10.0f, true, 0, 6.0},
                        Case{true, 10.0f, false, 20, 20.0}, Case{false, 10.0f, false, 10, 10.0}}) {
    EXPECT_DOUBLE_EQ(stage_company::rate(k.busy, k.distance, k.phone, k.cap), k.rate);
  }
  Company c;
  c.stand_at(bandstand::CENTRE + vec2(60.0f, 0.0f));
  c.camera_at(10.0f);
  c.tick(1.0 / 60.0, 3);
  ASSERT_EQ(c.company().actors.size(), 3u);
  // Idle: 12 a second; behind the phone: 6.
  int64_t before = c.company().updates;
  c.tick(1.0 / 60.0, 60);
  EXPECT_NEAR(static_cast<double>(c.company().updates - before), 12.0, 1.0);
  c.game.handset->open();
  before = c.company().updates;
  c.tick(1.0 / 60.0, 60);
  EXPECT_NEAR(static_cast<double>(c.company().updates - before), 6.0, 1.0);
  c.game.handset->close();
  // A 2 s pause advances them 0.21 s.
  const double age = c.company().age;
  c.tick(2.0);
  EXPECT_NEAR(c.company().age - age, 0.21, 1e-9);
}

TEST(StagePerformers, DancersAnswerAGestureOnTheFloorTurnedToThePlayer) {
  Company c;
  c.camera_at(8.0f);
  c.stand(on_stage(-4.5f, 0.0f, 2.0f));  // well to the left dancer's side
  c.tick(1.0 / 60.0, 3);
  ASSERT_EQ(c.company().actors.size(), 3u);
  c.game.person->avatar->act(4);
  std::vector<int> left, right;
  const double dt = 1.0 / 100.0;
  for (int i = 0; i < 60; ++i) {
    c.tick(dt);
    left.push_back(c.company().dancer_gesture(0, 0.0));
    right.push_back(c.company().dancer_gesture(1, 0.0));
  }
  // The clap is seen at the first tick; the left dancer answers 0.16 s later, the right 0.37 s.
  const auto first = [](const std::vector<int>& g) {
    return static_cast<int>(std::find(g.begin(), g.end(), 4) - g.begin());
  };
  EXPECT_NEAR(first(left) * dt, 0.16, 0.015);
  EXPECT_NEAR(first(right) * dt, 0.37, 0.015);
  EXPECT_EQ(c.company().actors[1]->gesture, 4);
  EXPECT_EQ(c.company().actors[2]->gesture, 4);
  for (int i = 0; i < 100; ++i) c.tick(dt);
  // Both turn toward him, neither beyond 0.83 rad from straight ahead.
  for (int k = 0; k < 2; ++k) {
    EXPECT_LE(std::fabs(c.company().headings[static_cast<size_t>(k)]), 0.83f + 1e-5f);
    EXPECT_LT(c.company().headings[static_cast<size_t>(k)], -0.3f) << "toward the player on the left";
  }
  EXPECT_NEAR(c.company().headings[0], -0.83f, 1e-4f) << "clamped at its limit";
}

TEST(StagePerformers, LiveDancersClapInFourSecondPhrases) {
  stage_company company;
  company.live = true;
  struct Case {
    double bar;
    int left, right;
  };
  for (const Case& k : {Case{0.5, 2, 4}, Case{4.0, 4, 2}, Case{9.9, 2, 2}, Case{12.0, 2, 2}, Case{16.5, 2, 4},
                        Case{20.1, 4, 2}, Case{36.0, 4, 2}}) {
    EXPECT_EQ(company.dancer_gesture(0, k.bar), k.left) << k.bar;
    EXPECT_EQ(company.dancer_gesture(1, k.bar), k.right) << k.bar;
  }
  company.live = false;
  EXPECT_EQ(company.dancer_gesture(0, 4.0), 0) << "off air they idle";
}

TEST(StagePerformers, FollowTheShowClockWhileThePlayerIsNear) {
  Company c;
  c.join();
  c.on_floor();
  c.camera_at(8.0f);
  c.game.handset->trigger("showhost");
  c.room().receive(R"({"op":"stage","ms":40000})");
  c.tick(1.0 / 60.0, 10);
  ASSERT_TRUE(c.stage().playing);
  EXPECT_TRUE(c.company().live);
  for (size_t i = 1; i < c.company().actors.size(); ++i) {
    EXPECT_NEAR(c.company().actors[i]->sync_time, c.stage().cursor, 0.1);
  }
  // The show stops with its stamps: the dancers stop with it.
  c.tick(1.0 / 60.0, 70);
  EXPECT_FALSE(c.stage().playing);
  EXPECT_FALSE(c.company().live);
  for (size_t i = 1; i < c.company().actors.size(); ++i) EXPECT_EQ(c.company().actors[i]->sync_time, -1.0);
}

}  // namespace
