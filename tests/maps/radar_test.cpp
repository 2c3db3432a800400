// The minimap: the host's marks (kept, cut, dropped), the web page's marks text, routes on a small
// street graph (a deck start, arrival, refusals, re-plan timing, the walking leg, the beacon), the
// event route built in slices on a hand-driven clock, the heading-up drawing, the tags and the
// layout.
#include "maps/radar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/vlad.h"
#include "engine/core/page_bridge.h"
#include "engine/data/number_text.h"
#include "engine/scene/shader_material.h"
#include "friends/bandstand.h"
#include "tests/fixtures/city_archive.h"
#include "tests/support/ticking_clock.h"
#include "vehicles/cockpit.h"

namespace city {
namespace {

using engine::vec2;
using engine::vec3;
using engine::vec4;

constexpr float INF = engine::INF;

// A ground street along x from (0, 0) to (400, 0), nodes every 40 m (0..10); a deck street at
// z = 30, 6 m up, from (0, 30) to (200, 30) (nodes 11..13) that comes down onto node 5; a lone
// node far away with no link (14).
std::string street_archive(const std::string& dir) {
  std::vector<std::array<float, 3>> nodes;
  std::vector<int32_t> links;
  for (int i = 0; i <= 10; ++i) {
    nodes.push_back({40.0f * static_cast<float>(i), 0.0f, 0.0f});
    if (i > 0) links.insert(links.end(), {i - 1, i});
  }
  nodes.push_back({0.0f, 6.0f, 30.0f});
  nodes.push_back({100.0f, 6.0f, 30.0f});
  nodes.push_back({200.0f, 6.0f, 30.0f});
  links.insert(links.end(), {11, 12, 12, 13, 13, 5});
  nodes.push_back({5000.0f, 0.0f, 5000.0f});
  fixture::ArchiveBuilder b;
  b.put(4942, fixture::graph_block(nodes, links));
  fixture::write_file(dir + "/vlad.bin", b.finish());
  return dir;
}

// The minimap in a heads-up layer, with a camera, the road material, a walker and a car.
struct Minimap {
  engine::Node root;
  engine::CanvasLayer* layer = root.add<engine::CanvasLayer>(1);
  engine::Camera* camera = root.add<engine::Camera>();
  engine::Node* body = root.add<engine::Node>();
  engine::Node* car = root.add<engine::Node>();
  engine::ShaderMaterialRef road = std::make_shared<engine::ShaderMaterial>("road");
  std::unique_ptr<vlad> atlas;
  radar* map = nullptr;
  float deck_height = -INF;  // the deck under every point, or none
  bool walking = false;

  explicit Minimap(const std::string& archive, std::vector<vec3> streets = {}) {
    atlas = std::make_unique<vlad>(archive);
    map = static_cast<radar*>(layer->add_child(std::make_unique<radar>()));
    map->atlas = atlas.get();
    map->deck_at = [this](const vec3&) { return deck_height; };
    camera->set_perspective(70.0f, 0.05f, 3000.0f);
    map->setup(streets, engine::Curve3D(), vec3(0.0f), road, *camera, [](const vec3&) { return 0.0f; });
    map->layout(vec2(1280, 720), 1.0f, 24.0f);
  }

  // The subject (the walker on foot, else the car) at `p` facing `yaw`, and one update at once.
  void stand(vec3 p, float yaw = engine::PI * 0.5f) {
    engine::Node* subject = walking ? body : car;
    subject->set_position(p);
    subject->set_rotation_scale(vec3(0.0f, yaw, 0.0f));
    map->last_update = 0.0;
    map->tick(0.0, subject, car, walking, walking);
  }
  // `seconds` of physics steps where the subject stands.
  void wait(double seconds) {
    for (double t = 0.0; t < seconds - 1e-9; t += 1.0 / 60.0)
      map->tick(1.0 / 60.0, walking ? body : car, car, walking, walking);
  }
  std::string status() const { return map->status->text(); }
  vec4 beacon() const {
    const vec4* b = road->param_as<vec4>("beacon");
    return b ? *b : vec4(-1.0f);
  }
};

std::string marks_text(int count, float x0 = -100.0f) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += "[";
    text += std::to_string(x0 + static_cast<float>(i));
    text += ",-200,0]";
  }
  return text + "]";
}

// ---- marks ----------------------------------------------------------------------------------------

TEST(RadarMarks, KeepsOnlyWhatTheHostMayMark) {
  Minimap m(street_archive(fixture::test_folder()));
  struct Case {
    const char* text;
    std::vector<vec3> marks;  // (x, kind, z)
    vec3 event;
  };
  const vec3 none(INF);
  const std::vector<Case> cases = {
      {"[[10,20,0],[30,40,2],[50,60,3]]", {{10, 0, 20}, {30, 2, 40}, {50, 3, 60}}, none},
      {"[[10,20,1,1]]", {{10, 1, 20}}, {10, 1, 20}},
      {"[[10,20,1,1],[30,40,1,1]]", {{10, 1, 20}, {30, 1, 40}}, {30, 1, 40}},  // a later event wins
      {"[[10,20,2,1],[10,20,1,0],[10,20,1,1,1],[10,20]]", {}, none},
      {"[[10,20,1.5],[10,20,4],[10,20,-1],[10,20,\"1\"],[10,20,true],[10,20,null]]", {}, none},
      {"[[13900,20,0],[13900.5,20,0],[-9900,20,0],[-9900.5,20,0]]", {{13900, 0, 20}, {-9900, 0, 20}}, none},
      {"[[0,11900,0],[0,11900.5,0],[0,-19900,0],[0,-19900.5,0]]", {{0, 0, 11900}, {0, 0, -19900}}, none},
      {"[{\"x\":1},\"mark\",7,null,[[1,2,0]],[10,20,0]]", {{10, 0, 20}}, none},
      {"{\"marks\":[[10,20,0]]}", {}, none},  // not an array: no marks
      {"[[10,20,0]", {}, none},
      {"", {}, none},
  };
  for (const Case& c : cases) {
    m.map->replace_marks("[[1,2,1,1]]");  // an event before each case, which every text replaces
    m.map->replace_marks(c.text);
    EXPECT_EQ(m.map->marks, c.marks) << c.text;
    EXPECT_EQ(m.map->entry_event, c.event) << c.text;
    EXPECT_EQ(m.map->sources, c.text);
  }
}

TEST(RadarMarks, HugeBrokenAndNonFiniteTextsStayBounded) {
  Minimap m(street_archive(fixture::test_folder()));
  // More than the minimap keeps: the first 512, however many come.
  for (int count : {600, 40000}) {
    const std::string text = marks_text(count);
    m.map->replace_marks(text);
    ASSERT_EQ(m.map->marks.size(), radar::MARKS) << count;
    EXPECT_EQ(m.map->marks.back(), vec3(-100.0f + 511.0f, 0.0f, -200.0f));
  }
  // A text past the size limit is malformed: no marks at all.
  std::string huge = marks_text(10);
  huge.insert(huge.size() - 1, std::string(radar::MARKS_TEXT_LIMIT, ' '));
  m.map->replace_marks(huge);
  EXPECT_TRUE(m.map->marks.empty());
  // A name of 300 letters with broken UTF-8 where a number belongs drops that mark only.
  std::string name;
  for (int i = 0; i < 300; ++i) name += i % 50 == 7 ? "\xc3" : "\xd0\xb6";
  m.map->replace_marks("[[\"" + name + "\xe2\x82\",20,0],[5,6,2],[\"" + name + "\",7,1,1]]");
  EXPECT_EQ(m.map->marks, (std::vector<vec3>{{5, 2, 6}}));
  EXPECT_EQ(m.map->entry_event, vec3(INF));
  // Numbers the JSON cannot hold never become marks; nesting deeper than the parser allows is
  // malformed.
  m.map->replace_marks("[[1e999,20,0],[10,-1e999,0],[10,20,1e999],[3,4,0]]");
  for (const vec3& k : m.map->marks) EXPECT_TRUE(engine::finite(k)) << k.x << "," << k.z;
  m.map->replace_marks(std::string(5000, '[') + std::string(5000, ']'));
  EXPECT_TRUE(m.map->marks.empty());
}

TEST(RadarMarks, PageMarksAgreeWithTheDesktopsAndAreTakenOnce) {
  engine::RecordingPageBridge page;
  Minimap web(street_archive(fixture::test_folder()));
  Minimap desktop(street_archive(fixture::test_folder("_desktop")));
  engine::CanvasItem phone;
  web.map->page = &page;
  web.map->phone = &phone;
  int changes = 0;
  web.map->marks_changed = [&changes] { ++changes; };
  const std::string text = marks_text(600) + " ";
  page.window["cityMarkers"] = engine::PageValue::of(text);
  phone.update(true);
  web.stand(vec3(0.0f));
  desktop.map->replace_marks(text);
  EXPECT_EQ(page.attribute("data-symbols"), "512");
  EXPECT_EQ(web.map->marks, desktop.map->marks);
  EXPECT_TRUE(phone.redraw_pending());
  EXPECT_EQ(changes, 1);
  // The same text again, or something that is not a text, changes nothing.
  for (const engine::PageValue& v :
       {engine::PageValue::of(text), engine::PageValue::of(4.0), engine::PageValue::none()}) {
    page.window["cityMarkers"] = v;
    web.map->symbols();
  }
  EXPECT_EQ(page.attribute_log.size(), 1u);
  EXPECT_EQ(changes, 1);
  page.window["cityMarkers"] = engine::PageValue::of("[[1,2,1,1],[3,4]]");
  web.map->symbols();
  EXPECT_EQ(page.attribute("data-symbols"), "1");
  // The desktop has no page to read.
  engine::DesktopPageBridge none;
  desktop.map->page = &none;
  desktop.map->symbols();
  EXPECT_EQ(desktop.map->marks.size(), 512u);
}

TEST(RadarMarks, ChangedMarksEndTheRoutesThatLeadToThem) {
  Minimap m(street_archive(fixture::test_folder()));
  m.stand(vec3(0.0f, 0.0f, 2.0f));
  // A route to an ordinary mark lives on while the mark does, in any text.
  m.map->replace_marks("[[300,5,0],[120,3,2]]");
  ASSERT_TRUE(m.map->navigate(vec2(300, 5), vec3(300, 0, 5)));
  m.wait(0.1);
  ASSERT_EQ(m.status(), "Маршрут  ·  303 м");  // 2 m to node 0, 280 m on, 20.6 m to the mark
  m.map->replace_marks("[[120,3,2], [300,5,0]]");
  EXPECT_TRUE(engine::finite(m.map->goal.x));
  // Moved by any amount, it ends the route without a word.
  m.map->replace_marks("[[300,5.25,0],[120,3,2]]");
  EXPECT_FALSE(engine::finite(m.map->goal.x));
  EXPECT_TRUE(m.map->route.empty());
  EXPECT_EQ(m.status(), "");
  EXPECT_EQ(m.beacon(), vec4(0.0f));
  // The event's guidance ends with a word when the event moves, and the word goes after 3 s.
  m.walking = true;
  m.map->replace_marks("[[300,5,1,1]]");
  m.stand(vec3(0.0f, 0.0f, 2.0f));
  m.map->begin_event_route();
  m.wait(0.1);
  std::string guiding = "К событию  ·  ";
  guiding += std::to_string(static_cast<int>(std::lround(m.map->route_metres())));
  ASSERT_EQ(m.status(), guiding + " м");
  m.map->replace_marks("[[300,6,1,1]]");
  EXPECT_EQ(m.status(), "Событие недоступно");
  EXPECT_FALSE(m.map->guiding_event);
  m.wait(2.9);
  EXPECT_EQ(m.status(), "Событие недоступно");
  m.wait(0.2);
  EXPECT_EQ(m.status(), "");
}

// ---- routes ---------------------------------------------------------------------------------------

TEST(RadarRoute, StartsOnTheDeckAndArrivesOnlyOffIt) {
  Minimap m(street_archive(fixture::test_folder()));
  m.deck_height = 6.0f;
  m.stand(vec3(3.0f, 6.5f, 29.0f));
  ASSERT_TRUE(m.map->on_deck);
  ASSERT_TRUE(m.map->navigate(vec2(240, 2)));
  EXPECT_EQ(m.map->route,
            (std::vector<vec2>{{0, 30}, {100, 30}, {200, 30}, {200, 0}, {240, 0}}));  // from the deck
  EXPECT_FLOAT_EQ(m.map->distances.front(), 100.0f + 100.0f + 30.0f + 40.0f + 2.0f);
  EXPECT_EQ(m.map->reroute, radar::REPLAN_WAIT);
  // 12 m from the goal on a deck is not there; on the ground it is.
  m.stand(vec3(100.0f, 6.0f, 30.0f));
  ASSERT_TRUE(m.map->navigate(vec2(100, 18)));
  m.stand(vec3(100.0f, 6.0f, 30.0f));
  EXPECT_TRUE(engine::finite(m.map->goal.x));
  m.deck_height = -INF;
  m.stand(vec3(100.0f, 0.0f, 30.0f));
  EXPECT_FALSE(engine::finite(m.map->goal.x));
  EXPECT_EQ(m.status(), "На месте");
  m.wait(3.05);
  EXPECT_EQ(m.status(), "");
}

TEST(RadarRoute, RefusesDuringAJobAndOffEveryRoad) {
  Minimap m(street_archive(fixture::test_folder()));
  m.stand(vec3(0.0f));
  m.map->mission = true;
  EXPECT_FALSE(m.map->navigate(vec2(200, 0)));
  m.map->mission = false;
  m.map->walk.active = true;
  EXPECT_FALSE(m.map->navigate(vec2(200, 0)));
  m.map->walk.active = false;
  // No linked ground node within 240 m of the end (the lone node has no link), nor of a start out
  // there; no finite end at all.
  EXPECT_FALSE(m.map->navigate(vec2(5000, 5000)));
  EXPECT_FALSE(m.map->navigate(vec2(-900, 0)));
  EXPECT_FALSE(m.map->navigate(vec2(std::numeric_limits<float>::quiet_NaN(), 0)));
  EXPECT_FALSE(m.map->navigate(vec2(INF, 0)));
  m.stand(vec3(2000.0f, 0.0f, 0.0f));
  EXPECT_FALSE(m.map->navigate(vec2(200, 0)));
  EXPECT_TRUE(m.map->route.empty());
  EXPECT_FALSE(engine::finite(m.map->goal.x));
  EXPECT_EQ(m.status(), "");
}

TEST(RadarRoute, ReplansOffTheRouteNoSoonerThanAllowed) {
  Minimap m(street_archive(fixture::test_folder()));
  m.stand(vec3(0.0f, 0.0f, 1.0f));
  ASSERT_TRUE(m.map->navigate(vec2(400, 0)));
  m.wait(0.1);
  ASSERT_EQ(m.status(), "Маршрут  ·  401 м");
  // 60 m off the route right after the plan: no re-plan for 1.5 s, then one.
  m.car->set_position(vec3(0.0f, 0.0f, -60.0f));
  m.wait(1.3);
  EXPECT_EQ(m.map->replans, 0);
  m.wait(0.35);
  EXPECT_EQ(m.map->replans, 1);
  EXPECT_EQ(m.map->route.front(), vec2(0, 0));
  // Within 52 m of the current node no re-plan comes, however long.
  m.car->set_position(vec3(40.0f, 0.0f, -50.0f));
  m.wait(5.0);
  EXPECT_EQ(m.map->replans, 1);
  // A failed re-plan (no road within 240 m) keeps the route and waits 4 s for the next try.
  const std::vector<vec2> kept = m.map->route;
  m.car->set_position(vec3(40.0f, 0.0f, -400.0f));
  m.wait(0.1);
  EXPECT_EQ(m.map->route, kept);
  EXPECT_NEAR(m.map->reroute, radar::REPLAN_RETRY, 0.1);
  m.car->set_position(vec3(40.0f, 0.0f, -70.0f));
  m.wait(3.7);
  EXPECT_EQ(m.map->replans, 1);
  m.wait(0.5);
  EXPECT_EQ(m.map->replans, 2);
}

TEST(RadarRoute, WalksTheLastStretchAfterParking) {
  Minimap m(street_archive(fixture::test_folder()));
  m.stand(vec3(0.0f, 0.0f, 1.0f));
  ASSERT_TRUE(m.map->navigate(vec2(200, 0)));
  m.map->promenade = vec2(200, 60);
  m.wait(0.1);
  EXPECT_EQ(m.status(), "Маршрут  ·  201 м");
  EXPECT_NE(m.beacon(), vec4(0.0f));
  // At the goal in the car: park and get out; the beacon goes off.
  m.stand(vec3(192.0f, 0.0f, 0.0f));
  EXPECT_EQ(m.status(), "Припаркуйся и выйди");
  EXPECT_EQ(m.beacon(), vec4(0.0f));
  // On foot the walk counts down, and ends within 9 m.
  m.walking = true;
  m.stand(vec3(195.0f, 0.0f, 10.0f));
  EXPECT_EQ(m.status(), "Пешком  ·  50 м");
  m.stand(vec3(200.0f, 0.0f, 51.5f));
  EXPECT_EQ(m.status(), "На месте");
  EXPECT_FALSE(engine::finite(m.map->promenade.x));
}

TEST(RadarRoute, BeaconAndCockpitFollowTheRoute) {
  Minimap m(street_archive(fixture::test_folder()));
  m.stand(vec3(1.0f, 0.0f, 1.0f));
  ASSERT_TRUE(m.map->navigate(vec2(120, 3)));
  m.stand(vec3(50.0f, 0.0f, 1.0f));
  EXPECT_EQ(m.map->leg, 1);  // node 1 at 40 m is nearer than node 2 at 80 m
  EXPECT_EQ(m.beacon(), vec4(80, 0, 1, 0));
  const cockpit::Guidance g = cockpit::navigation(cockpit::course_of(*m.map), m.map->here);
  EXPECT_EQ(g.title, "Маршрут");
  EXPECT_EQ(g.distance, std::to_string(static_cast<int>(std::lround(m.map->route_metres()))) + " м");
  // At the last node the way is zero, never NaN, and the caption is the walk's.
  m.stand(vec3(117.0f, 0.0f, 20.0f));
  EXPECT_EQ(m.map->leg, 3);
  EXPECT_EQ(m.beacon(), vec4(120, 0, 0, 0));
  EXPECT_EQ(m.status(), "Пешком  ·  23 м");
  m.map->cancel_route();
  EXPECT_EQ(m.beacon(), vec4(0.0f));
  EXPECT_EQ(m.status(), "");
}

// ---- the event route --------------------------------------------------------------------------------

TEST(RadarEvent, BuildsTheStreetGraphInSlicesThenGuides) {
  // A grid large enough to take many slices: 3000 nodes 50 m apart.
  std::vector<std::array<float, 3>> nodes;
  std::vector<int32_t> links;
  for (int i = 0; i < 3000; ++i) {
    nodes.push_back({static_cast<float>((i % 60) * 50), 0.0f, static_cast<float>((i / 60) * 50)});
    if (i % 60 != 59) links.insert(links.end(), {i, i + 1});
    if (i + 60 < 3000) links.insert(links.end(), {i, i + 60});
  }
  const std::string dir = fixture::test_folder();
  fixture::ArchiveBuilder b;
  b.put(4942, fixture::graph_block(nodes, links));
  fixture::write_file(dir + "/vlad.bin", b.finish());
  Minimap m(dir);
  // Not without an event, nor in the car; on foot it starts.
  m.stand(vec3(2.0f, 0.0f, 2.0f));
  m.map->begin_event_route();
  m.map->replace_marks("[[1000,1000,1,1]]");
  m.map->begin_event_route();
  EXPECT_FALSE(m.map->preparing_event());
  m.walking = true;
  m.stand(vec3(2.0f, 0.0f, 2.0f));
  m.map->begin_event_route();
  EXPECT_TRUE(m.map->preparing_event());
  EXPECT_EQ(m.status(), "Строим маршрут к событию");

  // Every read of the clock moves it 400 µs on: a 1600 µs slice sees its deadline pass after a few
  // chunks, on any machine.
  city_test::ticking_clock clock(400);
  city_test::clock_scope scope(&clock);
  int steps = 0;
  while (m.map->preparing_event() && steps < 1000) {
    m.map->tick(1.0 / 60.0, m.body, m.car, true, true);
    ++steps;
  }
  EXPECT_GE(steps, 5);
  EXPECT_LT(steps, 1000);
  ASSERT_NE(m.atlas->graph(), nullptr);
  EXPECT_TRUE(m.map->guiding_event);
  EXPECT_EQ(m.map->route.back(), vec2(1000, 1000));
  EXPECT_EQ(m.status().rfind("К событию  ·  ", 0), 0u) << m.status();

  // An event no road reaches: the route is given up with a word.
  m.map->cancel_route();
  m.map->replace_marks("[[9000,9000,1,1]]");
  m.map->begin_event_route();
  m.map->tick(1.0 / 60.0, m.body, m.car, true, true);
  EXPECT_FALSE(m.map->guiding_event);
  EXPECT_EQ(m.status(), "Нет маршрута к событию");
}

// ---- drawing, tags and layout ---------------------------------------------------------------------

TEST(RadarDrawing, HeadingUpLayersInsideTheDisc) {
  // Streets: one crossing the disc, one beyond it, one of no known kind.
  Minimap m(street_archive(fixture::test_folder()),
            {{-300, 2, 50}, {300, 0, 50}, {-300, 1, 400}, {300, 0, 400}, {-10, 7, 10}, {10, 0, 10}});
  m.stand(vec3(0.0f), 0.0f);  // facing +z
  // 195 m ahead lands on the rim's top, 195 m to the driver's right on its right.
  EXPECT_EQ(m.map->project(vec2(0, 195)), vec2(0, -radar::RADIUS));
  EXPECT_NEAR(m.map->project(vec2(-195, 0)).x, radar::RADIUS, 1e-4f);
  m.map->replace_marks("[[0,100,0],[0,190,2]]");  // one inside, one beyond RADIUS - 4
  ASSERT_TRUE(m.map->navigate(vec2(400, 0)));
  m.walking = true;
  m.stand(vec3(0.0f, 0.0f, 5.0f), 0.0f);
  m.map->update(true);
  const engine::Color mint = engine::Color::hex(radar::MINT);
  int roads = 0, route = 0, dots = 0, car = 0;
  for (const engine::CanvasCommand& c : m.map->commands()) {
    if (c.op == engine::CanvasOp::polyline && c.color == engine::Color::hex("afccdc78")) {
      ++roads;
      EXPECT_FLOAT_EQ(c.width, 2.0f * 1.17f);
      for (const vec2& p : c.points) EXPECT_LE(glm::length(p), radar::RADIUS + 1e-3f);
    }
    if (c.op == engine::CanvasOp::polyline && c.color == mint && c.width == 3.0f) ++route;
    if (c.op == engine::CanvasOp::disc && c.radius == 4.0f) ++dots;
    if (c.op == engine::CanvasOp::rect && c.color == mint) {
      ++car;
      EXPECT_GE(glm::length(c.rect.position + vec2(5, 3)), 16.0f - 1e-3f);
    }
  }
  EXPECT_EQ(roads, 1);
  EXPECT_GE(route, 1);
  EXPECT_EQ(dots, 1);
  EXPECT_EQ(car, 1);  // 5 m behind the walker: drawn 16 units out, clear of the arrow
  // With the car on the centre exactly, or in the car, no car is drawn.
  for (bool on_foot : {true, false}) {
    m.walking = on_foot;
    m.stand(vec3(0.0f), 0.0f);
    m.map->update(true);
    for (const engine::CanvasCommand& c : m.map->commands())
      EXPECT_NE(c.op, engine::CanvasOp::rect) << on_foot;
  }
}

TEST(RadarDrawing, TheStageFloorShowsItsNoteBetweenNineUnitsAndTheRim) {
  Minimap m(street_archive(fixture::test_folder()));
  struct Case {
    float metres;  // east of the floor point
    bool drawn;
  };
  // 71/195 units a metre: 13.7 m is 5 units, 30 m about 11, 170 m about 62 and 190 m beyond the rim.
  for (const Case k : {Case{13.7f, false}, Case{30.0f, true}, Case{170.0f, true}, Case{190.0f, false}}) {
    m.stand(vec3(city::bandstand::FLOOR.x + k.metres, 0.0f, city::bandstand::FLOOR.y), 0.0f);
    m.map->update(true);
    int dots = 0;
    for (const engine::CanvasCommand& c : m.map->commands()) {
      const bool dot = c.op == engine::CanvasOp::disc && c.radius == 6.0f;
      dots += dot && c.color == engine::Color::hex("182533") ? 1 : 0;
    }
    EXPECT_EQ(dots, k.drawn ? 1 : 0) << k.metres;
  }
}

TEST(RadarTags, AtMostFourNearOnesInTheMiddleWithoutOverlap) {
  Minimap m(street_archive(fixture::test_folder()));
  // The camera 3 m up at the origin looking along +z.
  m.camera->set_position(vec3(0.0f, 3.0f, 0.0f));
  m.camera->look_at(vec3(0.0f, 3.0f, 100.0f));
  // In list order: one behind, one too far, two at one spot (only the first gets a tag), then four
  // well apart, of which the first three get tags (four in all), and one in line with the first.
  m.map->replace_marks(
      "[[0,-50,0],[0,185,0],[0,60,2],[1,60,3],[-30,80,0],[30,80,1],[-54.5,80,3],[54.5,80,0],[0,120,1]]");
  m.stand(vec3(0.0f), 0.0f);
  std::vector<std::string> shown;
  for (const speed_line* tag : m.map->events) {
    if (tag->visible) shown.push_back(tag->text());
  }
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Друг · 60 м", "Метка · 85 м", "Событие · 85 м", "Эфир · 97 м"}));
  // Each tag stands centred on its anchor, in the kind's colour.
  EXPECT_EQ(m.map->events[0]->color, radar::tint(2));
  const vec2 centre = m.map->events[0]->position2d + m.map->events[0]->size * 0.5f;
  EXPECT_NEAR(centre.x, 640.0f, 0.5f);
  // New marks hide them until the next update places them again.
  m.map->replace_marks("[]");
  for (const speed_line* tag : m.map->events) EXPECT_FALSE(tag->visible);
}

TEST(RadarLayout, StatusLineAndTagsScaleWithTheLayer) {
  Minimap m(street_archive(fixture::test_folder()));
  struct Case {
    vec2 screen;
    float factor, top;
    vec2 centre;
    engine::Rect2 status;
    float status_font, tag_font;
  };
  for (const Case& c :
       {Case{{1280, 720}, 1.0f, 24.0f, {102, 154}, {432, 65, 416, 51}, 16, 15},
        Case{{1080, 2340}, 1.66f, 172.0f, {169.32f, 432.62f}, {194.72f, 240.06f, 690.56f, 84.66f}, 27, 25}}) {
    m.map->layout(c.screen, c.factor, c.top);
    EXPECT_NEAR(m.map->position2d.x, c.centre.x, 0.01f);
    EXPECT_NEAR(m.map->position2d.y, c.centre.y, 0.01f);
    EXPECT_NEAR(m.map->status->position2d.x, c.status.position.x, 0.01f);
    EXPECT_NEAR(m.map->status->position2d.y, c.status.position.y, 0.01f);
    EXPECT_NEAR(m.map->status->size.x, c.status.size.x, 0.01f);
    EXPECT_NEAR(m.map->status->size.y, c.status.size.y, 0.01f);
    EXPECT_EQ(m.map->status->font_size, c.status_font);
    EXPECT_EQ(m.map->events[3]->font_size, c.tag_font);
    EXPECT_NEAR(m.map->events[3]->size.x, 202.0f * c.factor, 0.01f);
  }
  // The status line and the tags stand beside the minimap in its layer, letting touches through.
  EXPECT_EQ(m.map->status->parent(), m.layer);
  EXPECT_EQ(m.map->events[0]->mouse_filter, engine::MouseFilter::ignore);
}

// ---- courier run and walk job ------------------------------------------------------------------------

// A closed ring: a 600 m square at the ground from the origin, whose last side climbs to 36.6 m
// 30 m before it closes and comes down to the origin again. The start point is the origin.
engine::Curve3D square_ring() {
  engine::Curve3D ring(0.48f);
  for (const vec3& p : {vec3(0, 0, 0), vec3(600, 0, 0), vec3(600, 0, 600), vec3(0, 0, 600), vec3(0, 36.6f, 30),
                        vec3(0, 0, 0)}) {
    ring.add_point(p);
  }
  return ring;
}

int count_of(const radar& map, engine::CanvasOp op, float size, std::string_view colour) {
  int n = 0;
  for (const engine::CanvasCommand& c : map.commands()) {
    const float s = op == engine::CanvasOp::polyline ? c.width : c.radius;
    if (c.op == op && s == size && c.color == engine::Color::hex(colour)) ++n;
  }
  return n;
}

TEST(RadarCourier, TheLineStartsAtTheRingPointNearestTheRaisedStartAndWrapsRoundTheRing) {
  Minimap m(street_archive(fixture::test_folder()));
  m.map->setup({}, square_ring(), vec3(0.0f), m.road, *m.camera, [](const vec3&) { return 0.0f; });
  ASSERT_EQ(m.map->line.size(), 61u);
  ASSERT_EQ(m.map->checkpoints.size(), 4u);
  // Nearest the raised start is the climb's point 23.2 m from it (0, 21.9, 17.9), not the origin;
  // 4 m to the right of the way down (towards -z, falling) is towards +x, shortened by the slope.
  EXPECT_NEAR(m.map->line[0].x, 2.53f, 0.05f);
  EXPECT_NEAR(m.map->line[0].y, 17.94f, 0.05f);
  // 28.3 m on, the ring closes and the line goes on along its first side, 4 m to its right (+z).
  EXPECT_NEAR(m.map->line[10].x, 80.0f - 28.3f, 0.3f);
  EXPECT_NEAR(m.map->line[10].y, 4.0f, 1e-3f);
  for (int i = 0; i < 4; ++i) {
    const vec3& c = m.map->checkpoints[static_cast<size_t>(i)];
    EXPECT_EQ(vec2(c.x, c.z), m.map->line[static_cast<size_t>(15 * (i + 1))]) << i;
  }
  // No ring: no line, and a run counts nothing.
  m.map->setup({}, engine::Curve3D(), vec3(0.0f), m.road, *m.camera, [](const vec3&) { return 0.0f; });
  EXPECT_TRUE(m.map->line.empty());
}

TEST(RadarCourier, CountsCheckpointsFromTheCarAndReadsRecordThenDelivered) {
  Minimap m(street_archive(fixture::test_folder()));
  m.map->setup({}, square_ring(), vec3(0.0f), m.road, *m.camera, [](const vec3&) { return 0.0f; });
  std::vector<int> done;
  m.map->completed = [&done](int task) { done.push_back(task); };
  const auto run = [&m](double step) {
    m.map->toggle();
    EXPECT_TRUE(m.map->mission);
    for (int i = 0; i < 4; ++i) {
      const vec3 c = m.map->checkpoints[static_cast<size_t>(i)];
      // 5 m away on foot and 11.02 m away in the car it does not count; at 10.9 m in the car it does.
      m.walking = true;
      m.body->set_position(c + vec3(5, 0, 0));
      m.car->set_position(c + vec3(5, 0, 0));
      m.map->tick(step, m.body, m.car, true, true);
      m.walking = false;
      m.car->set_position(c + vec3(0, 0, 11.02f));
      m.map->tick(step, m.car, m.car, false, false);
      EXPECT_EQ(m.map->checkpoint, i) << i;
      if (i == 0) {
        EXPECT_EQ(m.status(), "Курьер  1/4   ·   11 м   ·   " + engine::format_fixed(2 * step, 1) + " с");
        // The beacon: the checkpoint and the line's way into it.
        const vec2 into = glm::normalize(m.map->line[15] - m.map->line[14]);
        EXPECT_EQ(m.beacon(), vec4(c.x, c.z, into.x, into.y));
        m.map->update(true);
        EXPECT_GE(count_of(*m.map, engine::CanvasOp::polyline, 3.0f, radar::MINT), 1);
        EXPECT_EQ(count_of(*m.map, engine::CanvasOp::arc, 5.0f, radar::MINT), 1);  // the ring
      }
      m.car->set_position(c + vec3(0, 0, 10.9f));
      m.map->tick(step, m.car, m.car, false, false);
    }
    EXPECT_FALSE(m.map->mission);
  };
  run(1.0 / 60.0);
  EXPECT_EQ(done, std::vector<int>{0});
  EXPECT_EQ(m.status(), "Рекорд · 0.2 с");  // 12 steps
  EXPECT_EQ(m.beacon(), vec4(0.0f));
  EXPECT_EQ(m.map->result_time, radar::JOB_RESULT_SECONDS);
  run(0.5);
  EXPECT_EQ(done, (std::vector<int>{0, 0}));
  EXPECT_EQ(m.status(), "Доставлено · 6.0 с");
  EXPECT_NEAR(m.map->record, 0.2, 1e-9);
  // Cancelled: no notification.
  m.map->toggle();
  m.map->toggle();
  EXPECT_EQ(done.size(), 2u);
  EXPECT_EQ(m.status(), "");
}

TEST(RadarWalk, TheGuidedWalkHoldsAtTheDoorUnderItsPinAndEndsWithCompletedOne) {
  Minimap m(street_archive(fixture::test_folder()));
  std::vector<int> done;
  m.map->completed = [&done](int task) { done.push_back(task); };
  for (int theme = 0; theme < 3; ++theme) {
    const vec2 end = stroll::trail_point(theme, stroll::TRAIL[static_cast<size_t>(theme)].count - 1);
    std::vector<float> row(stroll::ROW, 0.0f);
    row[2] = 1.0f;  // facing +x
    row[3] = end.x - stroll::LANDING;
    row[7] = stroll::HEIGHTS[static_cast<size_t>(theme)] + stroll::DOOR_DROP;
    row[11] = end.y;
    row[12] = static_cast<float>(theme) * 0.5f;
    m.map->walk.include_block(theme, row);
  }
  m.map->toggle_walk(true);
  EXPECT_EQ(m.map->status->color, engine::Color::hex(radar::GOLD));
  m.map->toggle();  // the courier run stops the walk ...
  EXPECT_FALSE(m.map->walk.active);
  m.map->toggle_walk(true);  // ... and while it runs, no walk starts
  EXPECT_FALSE(m.map->walk.active);
  m.map->toggle();
  m.map->toggle_walk(true);
  ASSERT_TRUE(m.map->walk.active);
  m.walking = true;
  for (int theme = 0; theme < 3; ++theme) {
    const vec2 end = stroll::trail_point(theme, stroll::TRAIL[static_cast<size_t>(theme)].count - 1);
    const vec3 door(end.x, stroll::HEIGHTS[static_cast<size_t>(theme)], end.y);
    // The camera behind the player, looking at the door.
    m.camera->set_position(door + vec3(-8, 3, 0));
    m.camera->look_at(door + vec3(0, 1.5f, 0));
    m.body->set_position(door);
    for (int i = 0; i < 12; ++i) {
      m.map->last_update = 0.0;
      m.map->tick(0.0, m.body, m.car, true, true, true);
    }
    if (theme == 0) {
      EXPECT_EQ(m.status(), "1 из 3  ·  Кофейня");
      EXPECT_EQ(m.map->walk.directions, "Заказ  ·  100%");
      ASSERT_TRUE(engine::finite(m.map->entrance.x));
      m.map->update(true);
      EXPECT_EQ(count_of(*m.map, engine::CanvasOp::disc, 9.0f, "332114ac"), 1);
      EXPECT_EQ(count_of(*m.map, engine::CanvasOp::arc, 13.0f, radar::MINT), 1);  // the hold
      // Something solid between the camera and the door hides the pin.
      m.map->clear_sight = [](const vec3&, const vec3&) { return false; };
      m.map->last_update = 0.0;
      m.map->tick(0.0, m.body, m.car, true, true, false);
      EXPECT_FALSE(engine::finite(m.map->entrance.x));
      m.map->clear_sight = nullptr;
      for (int i = 0; i < 12; ++i) {
        m.map->last_update = 0.0;
        m.map->tick(0.0, m.body, m.car, true, true, true);
      }
    }
    m.map->last_update = 0.0;
    m.map->tick(0.0, m.body, m.car, true, true, true);
  }
  EXPECT_FALSE(m.map->walk.active);
  EXPECT_EQ(done, std::vector<int>{1});
  EXPECT_EQ(m.status(), "Прогулка завершена  ·  3/3");
  EXPECT_EQ(m.map->status->color, engine::Color::hex(radar::MINT));
  EXPECT_EQ(m.map->result_time, radar::JOB_RESULT_SECONDS);
}

}  // namespace
}  // namespace city
