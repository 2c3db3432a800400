// The phone's map page and route page: what each draws and registers in each state, the relief
// picture's region cut at the picture's edges, what a tap on the map does (a route onto a mark that
// goes with the mark, a tap beyond the picture, the whole-city view that only zooms in, refusals
// during a job or without a road), "overview" twice, and the route page's requests handed to the
// next physics step after the phone has closed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/drive_fixture.h"
#include "core/vlad.h"
#include "fixtures/city_archive.h"
#include "support/phone_page.h"
#include "support/scratch.h"

namespace {

using city::handset;
using city_test::draw_page;
using city_test::World;
using engine::vec2;
using engine::vec3;
using Actions = std::vector<std::string>;

namespace fixture = city::fixture;
constexpr float INF = engine::INF;

// A street along z = 0 from x = -11600 to 400 with nodes every 40 m, and a relief picture of the
// archive's size, so that the map page has a picture and a tap has roads to route on.
std::string street_archive() {
  std::vector<std::array<float, 3>> nodes;
  std::vector<int32_t> links;
  for (int i = 0; i <= 300; ++i) {
    nodes.push_back({-11600.0f + 40.0f * static_cast<float>(i), 0.0f, 0.0f});
    if (i > 0) links.insert(links.end(), {i - 1, i});
  }
  fixture::ArchiveBuilder b;
  b.put(4942, fixture::graph_block(nodes, links));
  b.put(city::vlad::RELIEF_ENTRY,
        fixture::Bytes(static_cast<size_t>(city::vlad::RELIEF_W) * city::vlad::RELIEF_H, 90));
  const std::string dir = test::scratch_dir();
  fixture::write_file(dir + "/vlad.bin", b.finish());
  return dir;
}

// The game with the street archive as its atlas, the player at `here`.
struct Map {
  World world;
  city::drive& game = world.start();
  handset& phone = *game.handset;
  city::radar& minimap = *game.radar;

  explicit Map(vec2 here = vec2(0.0f, 2.0f)) {
    game.atlas = std::make_unique<city::vlad>(street_archive());
    minimap.atlas = game.atlas.get();
    minimap.here = here;
  }
  city_test::phone_page open(int page) {
    phone.open();
    phone.open_page(page);
    return draw_page(phone);
  }
  // A tap on the map page at phone point `p`, as `choose` hands it on.
  void tap(vec2 p) { phone.trigger("map", p); }
};

std::vector<engine::CanvasCommand> discs(const city_test::phone_page& page, float radius) {
  std::vector<engine::CanvasCommand> out;
  for (const engine::CanvasCommand& c : page.commands) {
    if (c.op == engine::CanvasOp::disc && std::abs(c.radius - radius) < 1e-3f) out.push_back(c);
  }
  return out;
}

TEST(MapPage, DrawsItsButtonsAndHintForEachView) {
  struct Case {
    const char* name;
    bool whole_city, route;
    Actions actions;  // after "exit" and "back"
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"near",
       false,
       false,
       {"map", "overview", "backMap"},
       {"Коснись дороги или метки", "Весь город", "К игроку"}},
      {"whole city", true, false, {"map", "overview", "backMap"}, {"Выбери район", "Приблизить", "К игроку"}},
      {"with a route", false, true, {"map", "overview", "stop"}, {"Весь город", "Сбросить"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map m;
    m.open(handset::MAP);
    if (c.whole_city) m.phone.trigger("overview");
    if (c.route) {
      ASSERT_TRUE(m.minimap.navigate(vec2(300.0f, 0.0f)));
    }
    const city_test::phone_page drawn = draw_page(m.phone);
    Actions expected{"exit", "back"};
    expected.insert(expected.end(), c.actions.begin(), c.actions.end());
    EXPECT_EQ(drawn.actions(), expected);
    for (const std::string& text : c.texts) EXPECT_TRUE(drawn.has(text)) << text;
    EXPECT_EQ(drawn.area("map"), engine::Rect2(20.0f, 66.0f, 282.0f, 292.0f));
  }
}

TEST(MapPage, ShowsThePictureOnlyWhereTheRegionLiesInsideIt) {
  struct Case {
    vec2 centre;
    float metres;
    engine::Rect2 source, target;
  };
  // At 9 m per unit the region is 101.52 x 105.12 pixels; the area is 282 x 292 units.
  const Case cases[] = {
      // Wholly inside, around pixel (400, 800).
      {vec2(0.0f), 9.0f, engine::Rect2(349.24f, 747.44f, 101.52f, 105.12f),
       engine::Rect2(20.0f, 66.0f, 282.0f, 292.0f)},
      // Beyond the west edge: the pixels from 0 on fill the area's right part.
      {vec2(-10000.0f, 0.0f), 9.0f, engine::Rect2(0.0f, 747.44f, 50.76f, 105.12f),
       engine::Rect2(161.0f, 66.0f, 141.0f, 292.0f)},
      // The whole city at 110 m per unit overhangs the south edge.
      {vec2(2000.0f, 10000.0f), 110.0f, engine::Rect2(0.0f, 0.0f, 0.0f, 0.0f),
       engine::Rect2(0.0f, 0.0f, 0.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.centre.x);
    Map m;
    m.open(handset::MAP);
    m.phone.map_center = c.centre;
    m.phone.metres = c.metres;
    const city_test::phone_page drawn = draw_page(m.phone);
    std::vector<engine::CanvasCommand> pictures;
    for (const engine::CanvasCommand& cmd : drawn.commands)
      if (cmd.op == engine::CanvasOp::texture) pictures.push_back(cmd);
    ASSERT_EQ(pictures.size(), 1u);
    const engine::CanvasCommand& p = pictures[0];
    if (c.metres > 100.0f) {
      // Pixel rows from 800 + 10000 / 25 - 146 * 110 / 25 = 557.6 to the bottom (1281).
      EXPECT_NEAR(p.source.position.y, 557.6f, 0.01f);
      EXPECT_NEAR(p.source.position.y + p.source.size.y, 1281.0f, 0.01f);
      EXPECT_NEAR(p.rect.position.y, 66.0f, 0.01f);
      EXPECT_NEAR(p.rect.size.y, (1281.0f - 557.6f) * 25.0f / 110.0f, 0.01f);
      continue;
    }
    for (int axis = 0; axis < 2; ++axis) {
      EXPECT_NEAR(p.source.position[axis], c.source.position[axis], 0.01f);
      EXPECT_NEAR(p.source.size[axis], c.source.size[axis], 0.01f);
      EXPECT_NEAR(p.rect.position[axis], c.target.position[axis], 0.01f);
      EXPECT_NEAR(p.rect.size[axis], c.target.size[axis], 0.01f);
    }
  }
}

TEST(MapPage, DrawsMarksFriendsAndThePlayerOnlyInsideTheArea) {
  Map m(vec2(100.0f, 50.0f));
  // Kept marks: one 90 m east of the player, one 2 km off (beyond the area's 1269 m), one inside
  // the area's 6-unit margin (138 units west: 3 units from the area's edge).
  m.minimap.replace_marks("[[190,50,1],[2100,50,0],[-1142,50,3]]");
  ASSERT_EQ(m.minimap.marks.size(), 3u);
  city::person walking;
  walking.id = 7;
  walking.spot = vec2(100.0f, 140.0f);
  city::person passenger;
  passenger.id = 8;
  passenger.spot = vec2(100.0f, 150.0f);
  passenger.riding = true;
  city::person far;
  far.id = 9;
  far.spot = vec2(100.0f, 9000.0f);
  for (const city::person& p : {walking, passenger, far}) m.game.party.peers.put(p);
  const city_test::phone_page drawn = m.open(handset::MAP);
  const std::vector<engine::CanvasCommand> rims = discs(drawn, 6.0f);
  ASSERT_EQ(rims.size(), 2u) << "the near mark and the friend on foot";
  EXPECT_NEAR(rims[0].center.x, 171.0f, 1e-3f);
  EXPECT_NEAR(rims[0].center.y, 212.0f, 1e-3f);
  EXPECT_NEAR(rims[1].center.x, 161.0f, 1e-3f);
  EXPECT_NEAR(rims[1].center.y, 222.0f, 1e-3f);
  const std::vector<engine::CanvasCommand> fills = discs(drawn, 4.5f);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].color, city::radar::tint(1));
  EXPECT_EQ(fills[1].color, engine::Color::hex(city::party::COLOR));
  const std::vector<engine::CanvasCommand> me = discs(drawn, 7.0f);
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(me[0].center, vec2(161.0f, 212.0f));
  ASSERT_EQ(discs(drawn, 4.6f).size(), 1u);
}

TEST(MapPage, ATapNearAMarkRoutesToTheMarkUntilTheMarkGoes) {
  Map m;
  m.minimap.replace_marks("[[300,0,0],[-300,0,2]]");
  m.open(handset::MAP);
  // The mark stands at (161 + 300 / 9, 212 - 2 / 9); the tap is 10 units from it.
  const vec2 mark = m.phone.map_point(vec2(300.0f, 0.0f));
  m.tap(mark + vec2(6.0f, 8.0f));
  EXPECT_FALSE(m.phone.visible) << "a route was found: the phone closes";
  EXPECT_EQ(m.minimap.goal, vec2(300.0f, 0.0f));
  EXPECT_EQ(m.phone.selected, vec3(300.0f, 0.0f, 0.0f));
  EXPECT_EQ(m.minimap.tracked, vec3(300.0f, 0.0f, 0.0f));
  // The host drops the mark: the route goes with it.
  m.minimap.replace_marks("[[-300,0,2]]");
  EXPECT_FALSE(engine::finite(m.minimap.goal.x));
  EXPECT_TRUE(m.minimap.route.empty());
}

TEST(MapPage, ATapRoutesToThePointOrSaysWhyNot) {
  struct Case {
    const char* name;
    vec2 here;
    vec2 tap;
    bool job;
    vec2 goal;  // infinite: none
    const char* hint;
  };
  const Case cases[] = {
      // 15 units from the mark is too far for it: the route ends where the tap is.
      {"a plain point", vec2(0.0f, 2.0f), vec2(161.0f + 200.0f / 9.0f, 212.0f), false, vec2(200.0f, 2.0f),
       ""},
      // Beyond the picture's west edge (x < -10000) a point is still a point.
      {"beyond the picture", vec2(-10380.0f, 0.0f), vec2(30.0f, 212.0f), false, vec2(-11559.0f, 0.0f), ""},
      {"during a job", vec2(0.0f, 2.0f), vec2(180.0f, 212.0f), true, vec2(INF), "Сначала заверши задание"},
      {"no road near", vec2(0.0f, 2.0f), vec2(161.0f, 66.0f + 1.0f), false, vec2(INF),
       "Нет связанной дороги рядом"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map m(c.here);
    m.minimap.replace_marks("[[335,2,0]]");
    m.open(handset::MAP);
    m.minimap.mission = c.job;
    m.tap(c.tap);
    EXPECT_EQ(m.phone.hint, c.hint);
    EXPECT_EQ(m.phone.visible, std::string(c.hint).size() > 0);
    if (engine::finite(c.goal.x)) {
      EXPECT_NEAR(m.minimap.goal.x, c.goal.x, 0.01f);
      EXPECT_NEAR(m.minimap.goal.y, c.goal.y, 0.01f);
      EXPECT_FALSE(engine::finite(m.minimap.tracked.x));
    } else {
      EXPECT_FALSE(engine::finite(m.minimap.goal.x));
      EXPECT_TRUE(draw_page(m.phone).has(c.hint));
    }
  }
}

TEST(MapPage, TheWholeCityViewZoomsInAndOverviewTwiceStaysAwayFromThePlayer) {
  Map m;
  m.minimap.replace_marks("[[2300,-4000,1]]");
  m.open(handset::MAP);
  m.phone.hint = "old";
  m.phone.trigger("overview");
  EXPECT_EQ(m.phone.map_center, vec2(2000.0f, -4000.0f));
  EXPECT_EQ(m.phone.metres, 110.0f);
  EXPECT_EQ(m.phone.hint, "");
  m.phone.trigger("overview");
  EXPECT_EQ(m.phone.map_center, vec2(2000.0f, -4000.0f)) << "around the city's centre, not the player";
  EXPECT_EQ(m.phone.metres, 9.0f);
  // A tap in the whole-city view 2 units from the mark zooms in onto the mark and routes nowhere.
  m.phone.trigger("overview");
  m.tap(vec2(161.0f + 300.0f / 110.0f + 2.0f, 212.0f));
  EXPECT_TRUE(m.phone.visible);
  EXPECT_EQ(m.phone.map_center, vec2(2300.0f, -4000.0f));
  EXPECT_EQ(m.phone.metres, 9.0f);
  EXPECT_FALSE(engine::finite(m.minimap.goal.x));
  // "К игроку" and a page change come back to the player; "Сбросить" drops a route.
  m.phone.trigger("backMap");
  EXPECT_EQ(m.phone.map_center, vec2(0.0f, 2.0f));
  m.phone.trigger("overview");
  m.phone.trigger("page0");
  EXPECT_EQ(m.phone.map_center, vec2(0.0f, 2.0f));
  EXPECT_EQ(m.phone.metres, 9.0f);
  ASSERT_TRUE(m.minimap.navigate(vec2(300.0f, 0.0f)));
  m.phone.trigger("stop");
  EXPECT_FALSE(engine::finite(m.minimap.goal.x));
  EXPECT_TRUE(m.phone.visible);
}

TEST(RoutePage, DrawsTheJobForEachSituation) {
  struct Case {
    const char* name;
    bool available, walking, walk_job, course, account, lost;
    Actions actions;  // after "exit" and "back"
    std::vector<std::string> texts;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"nothing to start here",
       false,
       false,
       false,
       false,
       false,
       false,
       {"reset"},
       {"Вернись к старту или выйди", "из машины для прогулки.", "На старт"},
       {"150 монет на устройстве"}},
      {"the courier run at the start",
       true,
       false,
       false,
       false,
       false,
       false,
       {"job", "reset"},
       {"Доставь четыре заказа", "Следуй отметкам на мини-карте", "150 монет на устройстве"},
       {"Кофейня  →  Книжный  →  Цветы"}},
      {"strolling",
       true,
       true,
       false,
       false,
       false,
       false,
       {"job", "reset"},
       {"Найди три разные витрины", "90 монет на устройстве"},
       {}},
      {"a walk job paying into the profile",
       true,
       true,
       true,
       false,
       true,
       false,
       {"job", "reset"},
       {"Кофейня  →  Книжный  →  Цветы", "Стой у каждого входа одну секунду",
        "Посадка в авто отменит задание", "90 монет в профиле"},
       {"Найди три разные витрины"}},
      {"a guided course whose link was lost",
       true,
       true,
       true,
       true,
       true,
       true,
       {"job", "reset"},
       {"Отменить задание", "Найди три разные витрины", "90 монет на устройстве"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Map m;
    m.game.person->walking = c.walking;  // the page reads only the flag
    m.minimap.walk.active = c.walk_job;
    m.minimap.walk.course = c.course;
    m.phone.pocket.account_job = c.account;
    m.phone.pocket.job_lost = c.lost;
    m.phone.open();
    m.phone.job_available = c.available;
    m.phone.open_page(handset::ROUTE);
    const city_test::phone_page drawn = draw_page(m.phone);
    Actions expected{"exit", "back"};
    expected.insert(expected.end(), c.actions.begin(), c.actions.end());
    EXPECT_EQ(drawn.actions(), expected);
    for (const std::string& text : c.texts) EXPECT_TRUE(drawn.has(text)) << text;
    for (const std::string& text : c.absent) EXPECT_FALSE(drawn.has(text)) << text;
    m.game.person->walking = false;
  }
}

TEST(RoutePage, HandsItsRequestsToTheNextPhysicsStepAfterClosing) {
  for (const char* action : {"job", "reset"}) {
    SCOPED_TRACE(action);
    Map m;
    m.open(handset::ROUTE);
    m.phone.trigger(action);
    EXPECT_FALSE(m.phone.visible);
    EXPECT_EQ(m.game.tapped, (std::map<std::string, int>{{action, 1}}));
  }
  // A passenger in a friend's car is refused, the phone stays open.
  for (const char* action : {"job", "reset", "visit2"}) {
    SCOPED_TRACE(action);
    Map m;
    m.open(handset::ROUTE);
    m.game.party.driver = 5;
    m.phone.trigger(action);
    EXPECT_TRUE(m.phone.visible);
    EXPECT_EQ(m.phone.hint, "Сначала выйди из машины");
    EXPECT_TRUE(m.game.tapped.empty());
    m.game.party.driver = 0;
  }
}

TEST(RoutePage, TheNextStepStartsTheCourierRunAndTheResetEndsItAtTheStart) {
  Map m;
  m.open(handset::ROUTE);
  m.phone.trigger("job");
  m.world.clock.advance_seconds(1.0 / 60.0);
  m.game.physics_step(1.0 / 60.0);
  EXPECT_TRUE(m.minimap.mission);
  EXPECT_TRUE(m.game.tapped.empty());
  ASSERT_TRUE(m.minimap.mission);
  m.open(handset::ROUTE);
  m.phone.trigger("reset");
  m.world.clock.advance_seconds(1.0 / 60.0);
  m.game.physics_step(1.0 / 60.0);
  EXPECT_FALSE(m.minimap.mission);
  EXPECT_TRUE(m.game.tapped.empty());
}

}  // namespace
