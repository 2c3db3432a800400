// The map tab: the host page's requests checked and applied, the view reports, the pins grouped,
// drawn and tapped, the readiness of the street picture; and the eased zoom and the cross-fade's
// ranges of the map screen in the tab.
#include "maps/map_tab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/drive.h"
#include "maps/skyline.h"
#include "maps/vista.h"
#include "tests/core/drive_fixture.h"

namespace {

using city::flight_blend;
using city::map_tab;
using city::vista;
using engine::vec2;

constexpr vec2 LANDSCAPE{1280.0f, 720.0f};

// A map-tab game on the web page of the recording bridge, its map laid out over a landscape window.
struct Tab {
  city_test::World world;
  city::drive& game;
  vista& map;
  map_tab& bridge;

  explicit Tab(bool web = true)
      : game(world.start({"--arrival", "--map-tab"}, city_test::district_folder(), web)),
        map(*game.vista),
        bridge(*game.vista->tab) {
    map.layout(LANDSCAPE);
  }
  engine::RecordingPageBridge& page() { return world.page; }
  float span() const { return map.metres * std::max(map.size.x, map.size.y); }
  // One bridge step with `request` waiting on the page (none when empty).
  void step(const std::string& request = {}, double dt = 0.05) {
    if (!request.empty()) page().answer("cityTabNext", request);
    bridge.tick(dt);
  }
  std::vector<engine::PageValue> posts() const { return world.page.calls_of("cityTabPost"); }
  // A pins request of `n` pins spaced `gap` px apart along the canvas's middle row.
  std::string pins(int revision, int n, float gap = 0.0f) {
    std::string list;
    for (int i = 0; i < n; ++i) {
      const vec2 at = map.world(map.size * 0.5f + vec2(gap * static_cast<float>(i % 40), 0.0f));
      if (i > 0) list += ',';
      list += '[';
      list += std::to_string(at.x);
      list += ',';
      list += std::to_string(at.y);
      list += ',';
      list += std::to_string(i % 6);
      list += ']';
    }
    return "[\"points\"," + std::to_string(revision) + ",[" + list + "]]";
  }
};

TEST(MapTabRequests, AreCheckedBeforeTheyTouchTheView) {
  Tab t;
  ASSERT_NE(t.map.sky, nullptr);
  t.map.move_to({0.0f, -800.0f}, 1.0f);
  const vec2 centre = t.map.centre;
  const float metres = t.map.metres;
  const std::string huge(map_tab::LONGEST_REQUEST + 1, ' ');
  // Every one of these is ignored and changes nothing.
  const char* ignored[] = {
      "not json",
      "{\"points\":1}",
      "[\"centre\",0]",
      "[\"centre\",0,[1,2,300],4]",
      "[\"fly\",0,[1,2,3]]",
      "[\"centre\",0,[1,2]]",
      "[\"centre\",0,[\"a\",2,300]]",
      "[\"centre\",0,[1e12,2,300]]",
      "[\"centre\",0,[1,2,-5]]",
      "[\"rotation\",0,3.2]",
      "[\"rotation\",0,\"1\"]",
      "[\"light\",0,3]",
      "[\"light\",0,0.5]",
      "[\"control\",0,\"jump\"]",
      "[\"control\",0,\"go\"]",
      "[\"point\",0,[1,2]]",
      "[\"points\",\"x\",[]]",
      "[\"points\",1e300,[]]",
  };
  for (const char* text : ignored) {
    EXPECT_FALSE(t.bridge.apply(text)) << text;
    EXPECT_EQ(t.map.centre, centre) << text;
    EXPECT_EQ(t.map.metres, metres) << text;
    EXPECT_EQ(t.map.sky->orbit, 0.0f) << text;
    EXPECT_EQ(t.bridge.revision, -1) << text;
  }
  EXPECT_FALSE(t.bridge.apply("[\"centre\",0,[1,2,300]]" + huge));
  // 513 pins are too many; 512 replace the pins and the revision.
  EXPECT_FALSE(t.bridge.apply(t.pins(4, 513)));
  EXPECT_TRUE(t.bridge.points.empty());
  EXPECT_TRUE(t.bridge.apply(t.pins(4, 512)));
  EXPECT_EQ(t.bridge.points.size(), 512u);
  EXPECT_EQ(t.bridge.revision, 4);
  // A pin that is not three finite numbers keeps its place but is never shown.
  EXPECT_TRUE(t.bridge.apply("[\"points\",5,[[1,2,0],[1,2],\"x\",[3,4,7]]]"));
  ASSERT_EQ(t.bridge.points.size(), 4u);
  EXPECT_TRUE(t.bridge.points[0].shown);
  EXPECT_FALSE(t.bridge.points[1].shown);
  EXPECT_FALSE(t.bridge.points[2].shown);
  EXPECT_FALSE(t.bridge.points[3].shown);
  // The well-formed ones.
  EXPECT_TRUE(t.bridge.apply("[\"centre\",0,[250,-1200,900]]"));
  EXPECT_EQ(t.map.centre, vec2(250.0f, -1200.0f));
  EXPECT_NEAR(t.span(), 900.0f, 0.01f);
  EXPECT_TRUE(t.bridge.apply("[\"rotation\",0,-3.14]"));
  EXPECT_FLOAT_EQ(t.map.sky->orbit, -3.14f);
  EXPECT_TRUE(t.bridge.apply("[\"point\",0,[99999,-1200,\"anything\"]]"));
  EXPECT_EQ(t.map.focus, vec2(vista::HIGH.x, -1200.0f));
  EXPECT_TRUE(t.bridge.apply("[\"light\",0,2]"));
  EXPECT_EQ(t.game.period, 3);
}

TEST(MapTabReports, WaitForPinsAndFollowTheViewOnce) {
  Tab t;
  // A centre before any pins moves the view without a report.
  t.step("[\"centre\",0,[250,-1200,900]]");
  EXPECT_EQ(t.map.centre, vec2(250.0f, -1200.0f));
  t.step();
  EXPECT_TRUE(t.posts().empty());
  // The pins' arrival brings the first report (the test district has no tiles queued in view).
  t.step("[\"points\",7,[]]");
  ASSERT_EQ(t.posts().size(), 1u);
  EXPECT_TRUE(t.bridge.primed);
  EXPECT_EQ(t.posts()[0].text, "[7,250,-1200,900,[],0]");
  // Unchanged: nothing more, and once primed the page is polled only every 0.041 s.
  const int polls = t.bridge.polls;
  t.step({}, 0.02);
  t.step({}, 0.02);
  EXPECT_EQ(t.bridge.polls, polls);
  t.step({}, 0.02);
  EXPECT_EQ(t.bridge.polls, polls + 1);
  EXPECT_EQ(t.posts().size(), 1u);
  // A focus over the sea (the test district's relief is 0 everywhere) is water (-2); outside the
  // world too.
  struct Case {
    vec2 focus;
    int place;
  };
  for (const Case c : {Case{{250.0f, -1200.0f}, -2}, Case{{99999.0f, 0.0f}, -2}}) {
    t.map.focus = c.focus;
    EXPECT_EQ(t.bridge.place_of(c.focus, -1), c.place) << c.focus.x;
  }
  t.map.focus = {250.4f, -1199.6f};
  t.step({}, 0.05);
  ASSERT_EQ(t.posts().size(), 2u);
  EXPECT_EQ(t.posts()[1].text, "[7,250,-1200,900,[250,-1200,-2],0]");
  // A chosen shore place is reported as itself.
  EXPECT_EQ(t.bridge.place_of({0.0f, 0.0f}, 3), 3);
}

// The first report waits for the tiles that show in the canvas's band: 14 for the first 1.45 s,
// then 5; with no queued tile in the band it goes at once.
TEST(MapTabReports, PrimingWaitsForTheTilesInViewOnly) {
  Tab t;
  t.map.move_to({0.0f, -800.0f}, 1.0f);
  city::skyline& sky = *t.map.sky;
  const int in_view = city::skyline::tile_at(t.map.world(t.map.size * 0.5f));
  ASSERT_GE(in_view, 0);
  sky.queue = {in_view};
  t.step("[\"points\",1,[]]");
  EXPECT_TRUE(t.posts().empty());
  t.world.clock.advance_seconds(1.5);
  t.step();
  EXPECT_TRUE(t.posts().empty()) << "fewer than 5 tiles built";
  sky.queue.clear();
  t.step();
  EXPECT_EQ(t.posts().size(), 1u);
  EXPECT_TRUE(t.bridge.primed);
}

TEST(MapTabPins, GroupWithinTheirReachAndATapPostsTheWholeGroup) {
  Tab t;
  t.map.move_to({0.0f, -800.0f}, 1.0f);
  t.step("[\"points\",2,[]]");
  t.bridge.project();
  const float reach = map_tab::GROUP_PX * t.bridge.unit;
  EXPECT_FLOAT_EQ(t.bridge.unit, 1.52f);  // 720 / 410 clamped
  struct Case {
    float gap;  // px between neighbours
    size_t groups;
  };
  for (const Case c : {Case{0.85f * reach, 1}, Case{1.2f * reach, 2}}) {
    ASSERT_TRUE(t.bridge.apply(t.pins(2, 2, c.gap)));
    t.bridge.project();
    EXPECT_EQ(t.bridge.groups.size(), c.groups) << c.gap;
  }
  // Two pins in one group: a tap on it names both and selects nothing on the map.
  ASSERT_TRUE(t.bridge.apply(t.pins(2, 2, 0.5f * reach)));
  t.bridge.project();
  ASSERT_EQ(t.bridge.groups.size(), 1u);
  const vec2 anchor = t.bridge.groups[0].anchor;
  t.map.press(0, anchor + vec2(3.0f, 0.0f));
  t.map.release(0, anchor + vec2(3.0f, 0.0f));
  ASSERT_EQ(t.page().calls_of("cityPin").size(), 1u);
  EXPECT_EQ(t.page().calls_of("cityPin")[0].text, "[2,[0,1]]");
  EXPECT_FALSE(std::isfinite(t.map.focus.x));
  EXPECT_TRUE(t.bridge.hit(anchor + vec2(map_tab::HIT_PX * t.bridge.unit + 1.0f, 0.0f)).empty());
  // Far apart pins make at most 75 groups; the rest are not shown.
  std::string many = "[\"points\",3,[";
  for (int i = 0; i < 200; ++i) {
    const vec2 at = t.map.world(
        vec2(40.0f + 100.0f * static_cast<float>(i % 12), 40.0f + 90.0f * static_cast<float>(i / 12 % 7)));
    if (i > 0) many += ',';
    many += '[';
    many += std::to_string(at.x);
    many += ',';
    many += std::to_string(at.y);
    many += ",1]";
  }
  ASSERT_TRUE(t.bridge.apply(many + "]]"));
  t.bridge.project();
  EXPECT_EQ(t.bridge.groups.size(), map_tab::MOST_GROUPS);
}

// A pin joins the nearest anchor within reach, wherever the anchors lie on the canvas: across
// the cells the grouping files them in, and out to the edges of the grown canvas.
TEST(MapTabPins, JoinTheNearestAnchorAnywhereOnTheGrownCanvas) {
  Tab t;
  t.map.move_to({0.0f, -800.0f}, 1.0f);
  t.step("[\"points\",1,[]]");
  t.bridge.project();
  const float reach = map_tab::GROUP_PX * t.bridge.unit, grow = map_tab::MARGIN_PX * t.bridge.unit;
  const vec2 size = t.map.size;
  struct Case {
    const char* what;
    std::vector<vec2> at;                  // canvas points of the pins, in order
    std::vector<std::vector<int>> groups;  // what they make
  };
  const vec2 a(0.31f * size.x, 0.5f * size.y), b = a + vec2(1.5f * reach, 0.0f);
  const Case cases[] = {
      {"nearer the second anchor than the first", {a, b, b - vec2(0.7f * reach, 0.0f)}, {{0}, {1, 2}}},
      {"nearer the first", {a, b, a + vec2(0.7f * reach, 0.0f)}, {{0, 2}, {1}}},
      {"diagonally just within reach", {a, a + vec2(0.66f * reach, 0.66f * reach)}, {{0, 1}}},
      {"diagonally just beyond", {a, a + vec2(0.74f * reach, 0.74f * reach)}, {{0}, {1}}},
      {"at the grown edges",
       {vec2(1.0f - grow, 1.0f - grow), vec2(size.x + grow - 1.0f, size.y + grow - 1.0f),
        vec2(size.x + grow - 1.0f - 0.5f * reach, size.y + grow - 1.0f), vec2(size.x + grow + 5.0f, 10.0f)},
       {{0}, {1, 2}}},
  };
  for (const Case& c : cases) {
    std::string list;
    for (const vec2 p : c.at) {
      const vec2 w = t.map.world(p);
      if (!list.empty()) list += ',';
      list += '[';
      list += std::to_string(w.x);
      list += ',';
      list += std::to_string(w.y);
      list += ",0]";
    }
    std::string request = "[\"points\",1,[";
    request += list;
    request += "]]";
    ASSERT_TRUE(t.bridge.apply(request)) << c.what;
    t.bridge.project();
    std::vector<std::vector<int>> made;
    for (const map_tab::Group& g : t.bridge.groups) made.push_back(g.pins);
    EXPECT_EQ(made, c.groups) << c.what;
  }
}

TEST(MapTabStreet, ReadinessIsSentWhileTheCloseUpWaitsAndStopsAtTheFirstStreetView) {
  Tab t;
  vista::Blend& b = t.map.blend;
  struct Step {
    bool close;
    float detail;
  };
  // Far, close and waiting, left before the street came, close again, the street view, close again.
  for (const Step s : {Step{false, 0.0f}, Step{true, 0.0f}, Step{false, 0.0f}, Step{true, 0.3f},
                       Step{true, 1.0f}, Step{false, 0.0f}, Step{true, 0.0f}}) {
    b.close = s.close;
    b.detail = s.detail;
    t.step();
  }
  const std::vector<engine::PageValue> sent = t.page().calls_of("cityStreet");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_TRUE(sent[0].is_true());
  EXPECT_TRUE(sent[1].is_false());
  EXPECT_TRUE(sent[2].is_true());
  EXPECT_TRUE(sent[3].is_false());
}

TEST(MapTabDesktop, WithoutAPageTheBridgeNeitherPollsNorTakesTaps) {
  Tab t(false);
  EXPECT_EQ(t.bridge.window, nullptr);
  t.step();
  EXPECT_EQ(t.bridge.polls, 0);
  EXPECT_FALSE(t.bridge.primed);
  EXPECT_FALSE(t.bridge.tap(t.map.size * 0.5f));
}

// ---- the eased zoom and the cross-fade's ranges ---------------------------------------------

TEST(FlightBlend, CloseAndFarKeepTheirStateBetweenTheirSpans) {
  Tab t;
  flight_blend& b = t.map.blend;
  struct Case {
    float span;
    bool close;
  };
  for (const Case c : {Case{300.0f, false}, Case{270.0f, false}, Case{263.0f, true}, Case{290.0f, true},
                       Case{299.0f, false}, Case{263.0f, true}}) {
    b.position(c.span);
    EXPECT_EQ(b.close, c.close) << c.span;
  }
  // Wider than 298 m the view opens and the fade runs back; only past 470 m it resets at once.
  b.detail = 0.4f;
  b.position(470.0f);
  EXPECT_FALSE(b.close);
  EXPECT_EQ(b.detail, 0.4f);
  b.position(471.0f);
  EXPECT_EQ(b.detail, 0.0f);
}

// In the live map tab the aerial model stays and the street actors come into it by the detail.
TEST(FlightBlend, TheLiveMapTabsDetailFollowsTheCloseViewAndTheStreetsReadiness) {
  city_test::World world;
  city::drive& game = world.start({"--arrival", "--map-tab", "--live-city"});
  vista& map = *game.vista;
  map.layout(LANDSCAPE);
  flight_blend& b = map.blend;
  map.move_to({0.0f, -800.0f}, 250.0f / LANDSCAPE.x);
  ASSERT_TRUE(b.close);
  struct Step {
    bool ready;
    float detail;
  };
  for (const Step s : {Step{false, 0.0f}, Step{true, 0.05f / 0.34f}, Step{true, 0.1f / 0.34f}, Step{false, 0.05f / 0.34f}}) {
    b.live_step(0.05, s.ready);
    EXPECT_NEAR(b.detail, s.detail, 1e-6f) << s.ready;
  }
  b.detail = 1.0f;
  map.move_to({0.0f, -800.0f}, 250.0f / LANDSCAPE.x);
  EXPECT_TRUE(map.sky->visible);
  EXPECT_EQ(game.camera->cull_mask, city::skyline::LAYER);
  b.close = false;
  b.live_step(0.5, true);
  EXPECT_NEAR(b.detail, 1.0f - 0.05f / 0.34f, 1e-6f);
}

// A pinch that turns its fingers turns the map tab's view with them; "home" turns it back.
TEST(FlightBlend, APinchTurnsTheViewAndHomeTurnsItBack) {
  Tab t;
  t.map.move_to({0.0f, -800.0f}, 1.0f);
  const vec2 c = t.map.size * 0.5f;
  t.map.press(0, c);
  t.map.press(1, c + vec2(100.0f, 0.0f));
  t.map.drag(1, c + vec2(0.0f, 100.0f));  // a quarter turn, the spread kept
  EXPECT_NEAR(std::fabs(t.map.sky->orbit), engine::PI / 2.0f, 1e-4f);
  t.map.drag(1, c + vec2(0.0f, 20.0f));  // closer than 24 px: no turn
  EXPECT_NEAR(std::fabs(t.map.sky->orbit), engine::PI / 2.0f, 1e-4f);
  t.map.release(1, c);
  t.map.release(0, c);
  t.map.action("home");
  EXPECT_EQ(t.map.sky->orbit, 0.0f);
}

TEST(FlightBlend, APanOfMoreThan240MetresSnapsBackToTheAerialModel) {
  Tab t;
  t.map.move_to({0.0f, -800.0f}, 250.0f / LANDSCAPE.x);
  flight_blend& b = t.map.blend;
  ASSERT_TRUE(b.close);
  b.detail = 1.0f;
  t.map.move_to({200.0f, -800.0f}, 250.0f / LANDSCAPE.x);
  EXPECT_EQ(b.detail, 1.0f);
  EXPECT_FALSE(t.map.sky->visible);
  t.map.move_to({450.0f, -800.0f}, 250.0f / LANDSCAPE.x);
  EXPECT_EQ(b.detail, 0.0f);
  EXPECT_TRUE(t.map.sky->visible);
}

TEST(FlightBlend, ThreePlusWithinTheZoomTimeReachTheirProductInOneMotion) {
  Tab t;
  t.map.move_to({0.0f, -800.0f}, 1.2f);
  const float start = t.map.metres;
  flight_blend& b = t.map.blend;
  t.step("[\"control\",0,\"plus\"]", 0.0);
  t.map.tick(0.1);
  t.step("[\"control\",0,\"plus\"]", 0.0);
  t.map.tick(0.1);
  t.step("[\"control\",0,\"plus\"]", 0.0);
  EXPECT_NEAR(b.destination, start * 0.55f * 0.55f * 0.55f, 1e-5f);
  // The motion only narrows, and ends 0.32 s after the last press exactly at the destination.
  float previous = t.map.metres;
  for (int i = 0; i < 32; ++i) {
    t.map.tick(0.01);
    EXPECT_LE(t.map.metres, previous + 1e-6f) << i;
    previous = t.map.metres;
    if (i < 30) {
      EXPECT_GT(b.remaining, 0.0) << i;
    }
  }
  EXPECT_EQ(b.remaining, 0.0);
  EXPECT_NEAR(t.map.metres, start * 0.55f * 0.55f * 0.55f, 1e-5f);
  // A press cancels it.
  b.zoom(0.55f);
  t.map.press(0, {10.0f, 10.0f});
  EXPECT_EQ(b.remaining, 0.0);
}

TEST(FlightBlend, TheFadeRunsInItsTimeOnceTheStreetIsReadyAndJumpsWhenMemoryIsLow) {
  Tab t;
  flight_blend& b = t.map.blend;
  b.position(250.0f);
  b.tick(0.05, 250.0f, false);
  EXPECT_EQ(b.detail, 0.0f) << "not before the street is ready";
  b.tick(0.05, 250.0f, true);
  EXPECT_NEAR(b.detail, 0.05f / 0.34f, 1e-6f);
  b.tick(0.5, 250.0f, false);  // a long frame counts 0.05 s; once started the fade goes on
  EXPECT_NEAR(b.detail, 0.1f / 0.34f, 1e-6f);
  t.game.low_memory_seconds = 3.0;
  b.tick(0.01, 250.0f, true);
  EXPECT_EQ(b.detail, 1.0f);
  EXPECT_FALSE(t.map.sky->visible);
  t.game.low_memory_seconds = 0.0;
  b.position(300.0f);
  b.tick(0.05, 300.0f, true);
  EXPECT_NEAR(b.detail, 1.0f - 0.05f / 0.34f, 1e-6f);
  EXPECT_TRUE(t.map.sky->visible);
}

}  // namespace
