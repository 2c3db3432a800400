// The map screen's drawing: the scale bar and the length rule, the chart's cluster badges (lifted
// near the player, tapped to zoom), the controls each view draws for the next tap, the landmarks'
// limits, building labels across tiles (one name a draw, names before house numbers), the shore
// callouts' columns, the region names' candidates, the compass against the drawn view, and doctored
// labels, 512 marks on one spot and a player with no direction drawn without a NaN.
#include "maps/vista.h"

#include "engine/data/json.h"
#include "scenery/coast.h"
#include "tests/core/drive_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using city::vista;
using engine::CanvasCommand;
using engine::CanvasOp;
using engine::Rect2;
using engine::vec2;
using engine::vec3;

constexpr vec2 LANDSCAPE{1280.0f, 720.0f};
constexpr vec2 HERE{-200.0f, -650.0f};

bool finite2(vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Every number a command carries is finite.
bool all_finite(const std::vector<CanvasCommand>& commands) {
  for (const CanvasCommand& c : commands) {
    for (const vec2& p : c.points)
      if (!finite2(p)) return false;
    if (!finite2(c.center) || !finite2(c.baseline) || !finite2(c.rect.position) || !finite2(c.rect.size) ||
        !std::isfinite(c.radius) || !std::isfinite(c.width)) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> texts(const std::vector<CanvasCommand>& commands) {
  std::vector<std::string> out;
  for (const CanvasCommand& c : commands)
    if (c.op == CanvasOp::text) out.push_back(c.text);
  return out;
}

bool has_text(const std::vector<CanvasCommand>& commands, const std::string& text) {
  const std::vector<std::string> all = texts(commands);
  return std::find(all.begin(), all.end(), text) != all.end();
}

// The game with its map over a window, the player walking at HERE.
struct Drawn {
  city_test::World world;
  city::drive& game;
  vista& map;

  explicit Drawn(std::vector<std::string> args = {}, vec2 window = LANDSCAPE)
      : game(world.start(std::move(args))), map(*game.vista) {
    map.layout(window);
    if (!map.arriving) {
      game.stand_on_foot(vec3(HERE.x, 0.0f, HERE.y), 0.0f);
      map.open();
    }
  }
  const std::vector<CanvasCommand>& draw() {
    map.update(true);
    return map.commands();
  }
  void tap(vec2 p) {
    engine::InputEvent e;
    e.type = engine::EventType::touch_press;
    e.position = p * map.ui_scale;
    map.handle(e);
    e.type = engine::EventType::touch_release;
    map.handle(e);
  }
  // The chart at `metres` per pixel with the world point `at` under the canvas point `p`.
  void chart(float metres, vec2 at, vec2 p) {
    map.move_to(at - (p - map.size * 0.5f) * metres, metres);
    ASSERT_TRUE(map.chart_shown);
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& [key, area] : map.hits) out.push_back(key);
    return out;
  }
};

// ---- numbers ---------------------------------------------------------------------------------------

TEST(VistaDrawNumbers, ScaleBarAndLengths) {
  struct Scale {
    float metres_per_pixel, shown, pixels;
  };
  const Scale scales[] = {{0.3f, 25.0f, 83.3f}, {5.0f, 500.0f, 100.0f}, {100.0f, 10000.0f, 100.0f},
                          {25.0f / 115.0f, 20.0f, 92.0f}, {0.2f, 20.0f, 100.0f}};
  for (const Scale& s : scales) {
    EXPECT_EQ(vista::scale_metres(s.metres_per_pixel), s.shown) << s.metres_per_pixel;
    EXPECT_NEAR(vista::scale_metres(s.metres_per_pixel) / s.metres_per_pixel, s.pixels, 0.1f) << s.metres_per_pixel;
  }
  struct Length {
    float metres;
    const char* text;
  };
  const Length lengths[] = {{0.0f, "0 м"},        {12.5f, "13 м"},      {999.4f, "999 м"},
                            {1000.0f, "1.0 км"}, {1549.0f, "1.5 км"}, {23456.0f, "23.5 км"},
                            {NAN, "—"}};
  for (const Length& l : lengths) EXPECT_EQ(vista::length_label(l.metres), l.text) << l.metres;
}

TEST(VistaDrawNumbers, CompassTurnsWithTheDrawnView) {
  struct Turn {
    float bearing, span, turn;
  };
  const Turn turns[] = {{0.91f, 200.0f, 0.5915f}, {0.59f, 260.0f, 0.3835f}, {0.91f, 1400.0f, 0.91f},
                        {0.59f, 5000.0f, 0.59f}};
  for (const Turn& t : turns) EXPECT_NEAR(vista::compass_turn(t.bearing, t.span), t.turn, 1e-4f) << t.span;

  // The needle points where north lies on the drawn aerial view, close up and far out.
  Drawn d({"--arrival"});
  ASSERT_TRUE(d.map.arriving && d.map.sky != nullptr);
  const vec2 middle(-500.0f, -700.0f);
  for (const float span : {150.0f, 300.0f, 900.0f, 2700.0f}) {
    d.map.move_to(middle, span / d.map.size.x);
    ASSERT_EQ(d.map.view(), vista::View::aerial);
    const vec2 north = glm::normalize(d.map.screen(middle - vec2(0.0f, 20.0f)) - d.map.screen(middle));
    const float rise = d.game.camera->global_transform().basis[2].y;
    const vec2 n = vista::needle(vista::compass_turn(d.map.sky->bearing, d.map.metres * d.map.size.x), rise);
    EXPECT_GT(glm::dot(n, north), std::cos(0.002f)) << span;
    d.draw();
    EXPECT_TRUE(d.map.drawn.compass) << span;
  }
}

// ---- controls --------------------------------------------------------------------------------------

TEST(VistaDrawControls, EachViewDrawsItsControlsForTheNextTap) {
  Drawn d;
  d.draw();
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"area", "back", "home", "minus", "plus"}));
  const std::vector<CanvasCommand>& legend = d.draw();
  for (const std::string_view name : vista::NAMES) EXPECT_TRUE(has_text(legend, std::string(name))) << name;

  // A tap on the map: the selection's bar with its distance, "Маршрут" and "×".
  d.tap(d.map.size * 0.5f + vec2(40.0f, 0.0f));
  ASSERT_EQ(d.map.caption, vista::POINT_TITLE);
  const std::vector<CanvasCommand>& selection = d.draw();
  const float metres = glm::length(d.map.focus - HERE);
  EXPECT_TRUE(has_text(selection, std::string(vista::POINT_TITLE) + "  ·  " + vista::length_label(metres)));
  EXPECT_TRUE(d.map.hits.count("go") == 1 && d.map.hits.count("clear") == 1);
  d.tap(d.map.hits.at("clear").position + vec2(5.0f));
  EXPECT_FALSE(finite2(d.map.focus));

  // A route set and nothing selected: "Снять маршрут", which cancels it.
  d.game.radar->goal = HERE + vec2(300.0f, 0.0f);
  d.game.radar->route = {HERE, HERE + vec2(150.0f, 0.0f)};
  d.draw();
  ASSERT_EQ(d.map.hits.count("stop"), 1u);
  d.tap(d.map.hits.at("stop").position + vec2(5.0f));
  EXPECT_FALSE(finite2(d.game.radar->goal));

  // The player far off the view: the locator, which brings the view back.
  d.map.move_to(HERE + vec2(2000.0f, 0.0f), d.map.local_span());
  d.draw();
  ASSERT_EQ(d.map.hits.count("locate"), 1u);
  d.tap(d.map.hits.at("locate").position + vec2(5.0f));
  EXPECT_EQ(d.map.centre, HERE);
  d.draw();
  EXPECT_EQ(d.map.hits.count("locate"), 0u);

  // The arrival overview: its own controls and the hint, then "Войти здесь" with a selection,
  // which does nothing yet.
  Drawn a({"--arrival"});
  const std::vector<CanvasCommand>& overview = a.draw();
  EXPECT_EQ(a.keys(), (std::vector<std::string>{"area", "home", "minus", "plus"}));
  EXPECT_TRUE(has_text(overview, std::string(vista::PICK_HINT)));
  EXPECT_TRUE(has_text(overview, "Владивосток"));
  a.map.choose_place(2);
  a.draw();
  ASSERT_EQ(a.map.hits.count("walk"), 1u);
  a.tap(a.map.hits.at("walk").position + vec2(5.0f));
  EXPECT_TRUE(a.map.shown() && a.map.arriving);
}

// On the web page's upright phone (540 x 1170) every bar and button of each state stays on the canvas and
// clear of the others (a bar too wide for one row wraps its buttons under its text), and the
// wrapped buttons still act.
TEST(VistaDrawControls, UprightPhonesKeepEveryControlOnTheCanvas) {
  struct Case {
    const char* state;
    bool arrival;
  };
  const Case cases[] = {{"plain", false}, {"selected", false}, {"routed", false},
                        {"plain", true},  {"selected", true},  {"refused", true}};
  for (const vec2 window : {vec2(540.0f, 1170.0f), vec2(360.0f, 780.0f)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.arrival ? "arrival " : "game ") + c.state + " at " +
                   std::to_string(int(window.x)) + "x" + std::to_string(int(window.y)));
      Drawn d(c.arrival ? std::vector<std::string>{"--arrival"} : std::vector<std::string>{}, window);
      const std::string state = c.state;
      if (state != "plain") d.map.choose_place(2);
      if (state == "routed") {
        d.map.clear_selection();
        d.game.radar->goal = HERE + vec2(300.0f, 0.0f);
        d.game.radar->route = {HERE, HERE + vec2(150.0f, 0.0f)};
      }
      if (state == "refused") {
        d.map.refused = true;
        d.map.hint = "Отсюда войти нельзя";
      }
      std::vector<Rect2> boxes;
      for (const CanvasCommand& cmd : d.draw())
        if (cmd.op == CanvasOp::box) boxes.push_back(cmd.rect);
      ASSERT_GE(boxes.size(), 4u);
      for (size_t i = 0; i < boxes.size(); ++i) {
        const Rect2& b = boxes[i];
        EXPECT_TRUE(b.position.x >= 0.0f && b.position.y >= 0.0f && b.position.x + b.size.x <= d.map.size.x &&
                    b.position.y + b.size.y <= d.map.size.y)
            << "box " << i << " at " << b.position.x << "," << b.position.y << " size " << b.size.x;
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(b.intersects(boxes[j])) << "boxes " << j << " and " << i;
      }
    }
  }
  // A wrapped "×" still clears the selection.
  Drawn d({}, vec2(540.0f, 1170.0f));
  d.map.choose_place(2);
  d.draw();
  ASSERT_EQ(d.map.hits.count("clear"), 1u);
  d.tap(d.map.hits.at("clear").position + vec2(5.0f));
  EXPECT_FALSE(finite2(d.map.focus));
}

// ---- marks -----------------------------------------------------------------------------------------

TEST(VistaDrawMarks, TwoMarksInACellMakeABadgeLiftedNearThePlayerThatZoomsThere) {
  struct Case {
    const char* name;
    vec2 from_player;  // canvas offset of the pair from the player's point
    bool lifted;
  };
  const Case cases[] = {{"beside the player", {0.0f, 0.0f}, true}, {"far from him", {320.0f, 0.0f}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawn d;
    d.chart(2.0f, HERE, {640.0f, 360.0f});  // the player at the canvas point (640, 360), in cell (20, 11)
    const float m = d.map.metres;
    const vec2 a = HERE + (vec2(5.0f, 2.0f) + c.from_player) * m, b = HERE + (vec2(15.0f, 10.0f) + c.from_player) * m;
    d.game.radar->marks = {{a.x, 0.0f, a.y}, {b.x, 3.0f, b.y}};
    const std::vector<CanvasCommand>& drawn = d.draw();
    ASSERT_EQ(d.map.clusters.size(), 1u);
    const auto [badge, centroid] = d.map.clusters[0];
    EXPECT_NEAR(glm::length(centroid - (vec2(650.0f, 366.0f) + c.from_player)), 0.0f, 0.01f);
    EXPECT_NEAR(centroid.y - badge.y, c.lifted ? vista::LIFT : 0.0f, 0.01f);
    EXPECT_TRUE(has_text(drawn, "2"));
    EXPECT_EQ(d.map.drawn.symbols, 0);
    // A tap within 23 px of the badge zooms to the marks.
    d.tap(badge + vec2(15.0f, 15.0f));
    EXPECT_EQ(d.map.view(), vista::View::local);
    EXPECT_NEAR(glm::length(d.map.centre - (a + b) * 0.5f), 0.0f, 0.05f);
  }
}

TEST(VistaDrawMarks, FiveHundredTwelveMarksOnOneSpotAndAPlayerWithNoDirection) {
  Drawn d;
  const vec2 spot = HERE + vec2(60.0f, 20.0f);
  d.game.radar->marks.assign(city::radar::MARKS, vec3(spot.x, 1.0f, spot.y));
  d.game.radar->nose = vec2(0.0f);
  const std::vector<CanvasCommand>& local = d.draw();
  EXPECT_TRUE(all_finite(local));
  EXPECT_EQ(d.map.drawn.symbols, 512);
  EXPECT_TRUE(std::none_of(local.begin(), local.end(), [](const CanvasCommand& c) { return c.op == CanvasOp::polygon; }))
      << "no arrow without a direction";
  d.tap(d.map.screen(spot));
  EXPECT_EQ(d.map.caption, "Событие");  // one stack of identical marks is one mark
  d.map.clear_selection();
  d.chart(10.0f, spot, {400.0f, 300.0f});
  const std::vector<CanvasCommand>& chart = d.draw();
  EXPECT_TRUE(all_finite(chart));
  EXPECT_EQ(d.map.clusters.size(), 1u);
  EXPECT_TRUE(has_text(chart, "512"));
}

// Friends of the room show at their map points in its colour; one riding in somebody's car does not,
// nor one out of the view.
TEST(VistaDrawMarks, FriendsShowAtTheirPointsButNotWhileRiding) {
  Drawn d;
  auto put = [&](int64_t id, vec2 spot, bool riding) {
    city::person p;
    p.id = id;
    p.spot = spot;
    p.riding = riding;
    d.game.party.peers.put(p);
  };
  put(1, HERE + vec2(40.0f, 10.0f), false);
  put(2, HERE + vec2(-30.0f, 20.0f), true);
  put(3, HERE + vec2(90000.0f, 0.0f), false);
  const std::vector<CanvasCommand>& drawn = d.draw();
  EXPECT_TRUE(all_finite(drawn));
  EXPECT_EQ(d.map.drawn.friends, 1);
}

// ---- labels ----------------------------------------------------------------------------------------

TEST(VistaDrawLabels, LandmarksStopAtFiveInLandscapeAndThreeUpright) {
  for (const bool upright : {false, true}) {
    SCOPED_TRACE(upright);
    Drawn d({}, upright ? vec2(1440.0f, 2560.0f) : LANDSCAPE);
    d.chart(3.5f, {-400.0f, -800.0f}, d.map.size * 0.5f);
    d.draw();
    EXPECT_EQ(d.map.drawn.landmarks, upright ? 3 : 5);
    EXPECT_EQ(d.map.labels.size(), static_cast<size_t>(d.map.drawn.landmarks));
    // Nothing labels a selection's chart.
    d.map.focus = {-400.0f, -800.0f};
    d.draw();
    EXPECT_EQ(d.map.drawn.landmarks, 0);
  }
}

TEST(VistaDrawLabels, BuildingLabelsOncePerDrawNamesBeforeNumbersAndATapSelectsOne) {
  Drawn d({"--arrival"});
  ASSERT_TRUE(d.map.sky != nullptr);
  const vec2 c(-500.0f, -700.0f);
  d.map.move_to(c, 600.0f / d.map.size.x);
  ASSERT_EQ(d.map.view(), vista::View::aerial);
  const int first = city::skyline::tile_at(c), second = city::skyline::tile_at(c + vec2(800.0f, 0.0f));
  auto entry = [&](vec2 offset, const char* text, const char* kind) {
    return engine::Json::array({c.x + offset.x, c.y + offset.y, 0.0, text, kind});
  };
  d.map.sky->names[first] = engine::Json::array({entry({-110.0f, 0.0f}, "12", "number"),
                                                 entry({110.0f, 0.0f}, "Кафе «Лето»", "cafe")});
  d.map.sky->names[second] = engine::Json::array({entry({110.0f, 70.0f}, "Кафе «Лето»", "cafe"),
                                                  entry({-110.0f, 70.0f}, "Почта", "office")});
  d.map.sky->built = {first, second};
  d.draw();
  std::vector<std::string> titles;
  for (const auto& [area, label] : d.map.labels) titles.push_back(label.second);
  EXPECT_EQ(titles, (std::vector<std::string>{"Кафе «Лето»", "Почта", "12"}));
  EXPECT_EQ(d.map.drawn.names, 3);
  const Rect2 post = d.map.labels[1].first;
  d.tap(post.position + post.size * 0.5f);
  EXPECT_EQ(d.map.caption, "Почта");
  EXPECT_EQ(d.map.focus, c + vec2(-110.0f, 70.0f));
}

TEST(VistaDrawLabels, DoctoredLabelsAreSkippedWithoutANaN) {
  Drawn d({"--arrival"});
  const vec2 c(-500.0f, -700.0f);
  d.map.move_to(c, 600.0f / d.map.size.x);
  const int id = city::skyline::tile_at(c);
  std::string endless;
  for (int i = 0; i < 100000; ++i) endless += "Я";
  engine::Json list = engine::Json::array();
  list.push_back(engine::Json::array({std::numeric_limits<double>::infinity(), c.y, 0.0, "Бесконечность", "x"}));
  list.push_back(engine::Json::array({c.x, 1e300, 0.0, "Далеко", "x"}));
  list.push_back(engine::Json::array({c.x + 100.0, c.y, 0.0, "", "x"}));
  list.push_back(engine::Json::array({c.x - 100.0, c.y, 0.0, endless, "x"}));
  list.push_back(engine::Json::array({c.x, c.y + 90.0, 0.0, 7, "x"}));
  list.push_back("не запись");
  list.push_back(engine::Json::array({c.x, c.y}));
  list.push_back(engine::Json::array({c.x + 120.0, c.y + 20.0, 0.0, "Аптека \xef\xbf\xbd", 5}));
  d.map.sky->names[id] = list;
  d.map.sky->built = {id};
  const std::vector<CanvasCommand>& drawn = d.draw();
  EXPECT_TRUE(all_finite(drawn));
  ASSERT_EQ(d.map.labels.size(), 1u);
  EXPECT_EQ(d.map.labels[0].second.second, "Аптека \xef\xbf\xbd");
}

TEST(VistaDrawLabels, ASkippedCalloutStillTakesItsRoom) {
  const vec2 canvas = LANDSCAPE;
  const Rect2 locator(canvas.x / 2.0f - 92.0f, canvas.y - 66.0f - 70.0f, 184.0f, 52.0f);
  const vec2 away(-1000.0f);
  struct Case {
    const char* name;
    vec2 lighthouse;  // place 3, the first of the left column
    bool locator;
    bool third;
    float second_top;  // place 1's box
  };
  const Case cases[] = {{"place 3 over the locator", {700.0f, 570.0f}, true, false, 598.0f},
                        {"place 3 drawn", {700.0f, 570.0f}, false, true, 598.0f},
                        {"place 3 out of view", away, true, false, 541.0f}};
  for (const Case& c : cases) {
    const std::array<vec2, 5> points{away, vec2(400.0f, 560.0f), away, c.lighthouse, away};
    const std::map<int, Rect2> boxes = vista::callout_boxes(points, canvas, c.locator ? &locator : nullptr);
    EXPECT_EQ(boxes.count(3) == 1, c.third) << c.name;
    ASSERT_EQ(boxes.count(1), 1u) << c.name;
    EXPECT_EQ(boxes.at(1).position, vec2(132.0f, c.second_top)) << c.name;
  }
  // On the whole city's chart the callouts are drawn and recorded, and a tap on one chooses its place.
  Drawn d;
  d.map.action("area");
  d.draw();
  EXPECT_EQ(d.map.drawn.bridges, 2);
  ASSERT_FALSE(d.map.callouts.empty());
  const auto [index, box] = *d.map.callouts.begin();
  d.tap(box.position + box.size * 0.5f);
  EXPECT_EQ(d.map.place_id, index);
  EXPECT_EQ(d.map.caption, city::coast::TITLES[static_cast<size_t>(index)]);
}

TEST(VistaDrawLabels, RegionNamesTakeTheFirstFreeCandidate) {
  const vec2 canvas = LANDSCAPE, anchor(400.0f, 300.0f);
  const Rect2 right(405.0f, 280.0f, 10.0f, 10.0f), left(380.0f, 290.0f, 5.0f, 5.0f), above(400.0f, 250.0f, 5.0f, 5.0f),
      below(400.0f, 330.0f, 5.0f, 5.0f);
  struct Case {
    std::vector<Rect2> busy;
    vec2 at;
    int spot;
    Rect2 area;
  };
  const Case cases[] = {
      {{}, anchor, 0, {408.0f, 283.0f, 112.0f, 34.0f}},
      {{right}, anchor, 1, {280.0f, 283.0f, 112.0f, 34.0f}},
      {{right, left}, anchor, 2, {344.0f, 242.0f, 112.0f, 34.0f}},
      {{right, left, above}, anchor, 3, {344.0f, 323.0f, 112.0f, 34.0f}},
      {{right, left, above, below}, anchor, -1, {}},
      {{}, {1250.0f, 300.0f}, 1, {1130.0f, 283.0f, 112.0f, 34.0f}},  // no room to the right of the canvas
  };
  for (const Case& c : cases) {
    Rect2 area;
    EXPECT_EQ(vista::region_spot(c.at, 100.0f, c.busy, canvas, area), c.spot) << c.busy.size();
    if (c.spot >= 0) {
      EXPECT_EQ(area, c.area) << c.busy.size();
    }
  }
}

// In the map tab the labels keep clear of the host's pin groups, which are grouped before them:
// a region name whose place a group takes moves to another side or is left out.
TEST(VistaDrawLabels, MapTabLabelsKeepClearOfThePinGroups) {
  Drawn d({"--arrival", "--map-tab"});
  ASSERT_TRUE(d.map.tab);
  const auto region = [&]() -> std::optional<Rect2> {
    for (const auto& [area, label] : d.map.labels) {
      if (label.second == vista::REGIONS[0].title) return area;
    }
    return std::nullopt;
  };
  d.map.move_to(vista::REGIONS[0].at, 3.0f * vista::flight_span(d.map.size));
  d.draw();
  const std::optional<Rect2> before = region();
  ASSERT_TRUE(before) << "the wide view names the region";
  const vec2 at = d.map.world(before->position + before->size * 0.5f);
  std::string request = "[\"points\",1,[[";
  request += std::to_string(at.x);
  request += ',';
  request += std::to_string(at.y);
  request += ",0]]]";
  ASSERT_TRUE(d.map.tab->apply(request));
  d.draw();
  ASSERT_EQ(d.map.tab->groups.size(), 1u);
  const Rect2 covered(d.map.tab->groups[0].anchor - vec2(56.0f, 38.0f), vec2(112.0f, 97.0f));
  for (const auto& [area, label] : d.map.labels) EXPECT_FALSE(area.intersects(covered)) << label.second;
  const std::optional<Rect2> after = region();
  EXPECT_TRUE(!after || !(*after == *before));
}

// ---- the page --------------------------------------------------------------------------------------

TEST(VistaDrawPage, SelectedIsReportedOnceTheSelectionIsDrawn) {
  city_test::World world;
  city::drive& game = world.start({"--arrival"}, city_test::district_folder(), true);
  vista& map = *game.vista;
  map.layout(LANDSCAPE);
  map.choose_place(2);
  auto tap = [&](vec2 p) {
    engine::InputEvent e;
    e.type = engine::EventType::touch_press;
    e.position = p;
    map.handle(e);
    e.type = engine::EventType::touch_release;
    map.handle(e);
  };
  tap(map.size * 0.5f);
  ASSERT_TRUE(finite2(map.focus));
  EXPECT_NE(map.report, "selected");
  world.tree.run_after_frame_callbacks();
  EXPECT_EQ(map.report, "selected");
  // A selection cleared before its frame is drawn is not reported.
  map.report.clear();
  tap(map.size * 0.5f + vec2(30.0f, 0.0f));
  map.clear_selection();
  world.tree.run_after_frame_callbacks();
  EXPECT_NE(map.report, "selected");
}

}  // namespace
