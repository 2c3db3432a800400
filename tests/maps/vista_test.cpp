// The map screen: the scale laws over the canvas, opening at the player and closing with everything
// given back, the view kinds, the layout with its small-window rule, the gestures (drag, pinch,
// wheel, taps and their thresholds), the ordered tap rules with the stacked marks, and the route
// request with its refusals and the shore place's walk.
#include "maps/vista.h"

#include "core/vlad.h"
#include "engine/physics/static_body.h"
#include "scenery/coast.h"
#include "tests/core/drive_fixture.h"
#include "tests/fixtures/city_archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using city::vista;
using engine::vec2;
using engine::vec3;

constexpr vec2 LANDSCAPE{1280.0f, 720.0f};

// The main object with the map laid out over a landscape window and the player walking at `at`.
struct Map {
  city_test::World world;
  city::drive& game;
  vista& map;

  explicit Map(vec2 at = {-200.0f, -650.0f}) : game(world.start()), map(*game.vista) {
    map.layout(LANDSCAPE);
    game.stand_on_foot(vec3(at.x, 0.0f, at.y), 0.0f);
    game.radar->here = at;
  }

  // The archive's relief and chart rasters as built, one texel each (the world's archive has none).
  void give_rasters() {
    const auto texel = [] { return engine::Texture::from_image(engine::Image{1, 1, engine::ImageFormat::l8, {9}, {}}); };
    game.atlas->overview = texel();
    game.atlas->coast_ink = texel();
    game.atlas->district_ink = texel();
    game.atlas->streets_ink = texel();
  }
  vec2 middle() const { return map.size * 0.5f; }
  float span() const { return map.metres * std::max(map.size.x, map.size.y); }

  static engine::InputEvent touch(engine::EventType type, int index, vec2 p) {
    engine::InputEvent e;
    e.type = type;
    e.index = index;
    e.position = p;
    return e;
  }
  void tap(vec2 p) {
    map.handle(touch(engine::EventType::touch_press, 0, p));
    map.handle(touch(engine::EventType::touch_release, 0, p));
  }
  void key(engine::Key k) {
    engine::InputEvent e;
    e.type = engine::EventType::key;
    e.key = k;
    e.pressed = true;
    map.handle(e);
  }
};

// ---- scale laws -----------------------------------------------------------------------------------

TEST(VistaScale, LawsOverTheCanvas) {
  struct Case {
    vec2 canvas;
    float flight_height;  // the default aerial span across the canvas height
  };
  const Case cases[] = {
      {{1280.0f, 720.0f}, 1550.8f},   // landscape
      {{500.0f, 500.01f}, 1841.1f},   // just portrait
      {{400.0f, 1000.0f}, 2669.6f},   // tall: the range stops at 1.45 x
      {{300.0f, 435.0f}, 2669.6f},    // exactly 1.45
  };
  for (const Case& c : cases) EXPECT_NEAR(vista::flight_span(c.canvas) * c.canvas.y, c.flight_height, 0.2f) << c.canvas.y;

  Map m;
  EXPECT_NEAR(m.map.local_span() * 1280.0f, 480.0f, 1e-3f);
  EXPECT_NEAR(m.map.minimum_resolution() * 1280.0f, 139.2f, 1e-3f);
  EXPECT_NEAR(m.map.limit(), std::max(24000.0f / 1168.0f, 32000.0f / 566.0f), 1e-4f);
  m.map.layout({720.0f, 1280.0f});  // portrait: the canvas is the screen over 1.68
  EXPECT_NEAR(m.map.size.y, 1280.0f / 1.68f, 1e-3f);
  EXPECT_NEAR(m.map.limit(), std::max(24000.0f / (720.0f / 1.68f - 112.0f), 32000.0f / (1280.0f / 1.68f - 154.0f)),
              1e-3f);
}

// ---- open, views, close ---------------------------------------------------------------------------

TEST(VistaView, OpensAtThePlayerLookingDownAndClosingGivesEverythingBack) {
  Map m;
  engine::Camera& eye = *m.game.camera;
  const engine::Transform3D transform = eye.transform;
  const uint32_t mask = eye.cull_mask;
  const float shadow = m.game.sun->shadow_max_distance;
  const bool hud = m.game.hud->visible;
  m.key(engine::Key::m);  // not shown: the map's own keys do nothing
  EXPECT_FALSE(m.map.shown());

  m.map.open();
  ASSERT_TRUE(m.map.shown());
  EXPECT_EQ(m.map.view(), vista::View::local);
  EXPECT_EQ(m.map.centre, vec2(-200.0f, -650.0f));
  EXPECT_NEAR(m.span(), 480.0f, 1e-2f);
  EXPECT_EQ(eye.projection, engine::Camera::Projection::orthographic);
  EXPECT_NEAR(eye.size, 720.0f * m.map.metres, 1e-3f);
  EXPECT_EQ(eye.global_position(), vec3(-200.0f, vista::LOCAL_HEIGHT, -650.0f));
  EXPECT_NEAR(eye.global_transform().basis[2].y, 1.0f, 1e-5f);  // looking straight down
  EXPECT_EQ(eye.cull_mask, mask);
  EXPECT_FALSE(m.game.hud->visible);
  EXPECT_EQ(m.game.sun->shadow_max_distance, vista::CLOSE_SHADOW);
  EXPECT_EQ(m.map.report, "local");

  // Zooming out past 1.55 x the close span shows the chart, with nothing 3D drawn.
  m.give_rasters();
  m.map.action("minus");
  EXPECT_EQ(m.map.view(), vista::View::chart);
  EXPECT_TRUE(m.map.chart_shown);
  EXPECT_TRUE(m.map.chart_bound);
  EXPECT_EQ(eye.cull_mask, 0u);
  EXPECT_EQ(m.map.report, "chart");
  // Its program reads the relief and the rasters, no photo outside an arrival, and the metres the
  // canvas covers around the centre.
  const engine::ShaderInputs& chart = m.map.chart_inputs();
  for (const char* raster : {"terrain", "coast_distance", "district_relief", "streets"})
    EXPECT_NE(chart.find_texture(raster), nullptr) << raster;
  EXPECT_EQ(chart.find_texture("aerial"), nullptr);
  EXPECT_EQ(chart.find("overview_mode")->value.x, 0.0f);
  EXPECT_EQ(vec2(chart.find("focus")->value), m.map.centre);
  EXPECT_EQ(vec2(chart.find("extent")->value), m.map.size * m.map.metres);
  m.map.action("area");  // back to the close view at the centre
  EXPECT_EQ(m.map.view(), vista::View::local);
  EXPECT_EQ(eye.cull_mask, mask);

  m.game.stream_delay = 5.0;
  m.game.radar->last_update = 1.0;
  m.key(engine::Key::escape);
  EXPECT_FALSE(m.map.shown());
  EXPECT_EQ(eye.projection, engine::Camera::Projection::perspective);
  EXPECT_EQ(eye.transform.origin, transform.origin);
  EXPECT_EQ(eye.cull_mask, mask);
  EXPECT_EQ(m.game.hud->visible, hud);
  EXPECT_EQ(m.game.sun->shadow_max_distance, shadow);
  EXPECT_EQ(m.game.stream_delay, 0.0);
  EXPECT_EQ(m.game.radar->last_update, 0.0);
  m.map.frame_drawn();
  EXPECT_EQ(m.map.report, "closed");

  // The M key of the game opens it and M closes it.
  engine::InputEvent e;
  e.type = engine::EventType::key;
  e.key = engine::Key::m;
  e.pressed = true;
  m.game.input(e);
  EXPECT_TRUE(m.map.shown());
  m.game.input(e);
  EXPECT_FALSE(m.map.shown());
}

TEST(VistaView, RefusedOverAnotherScreen) {
  Map m;
  m.game.handset->visible = true;
  m.map.open();
  EXPECT_FALSE(m.map.shown());
  m.game.handset->visible = false;
  m.game.room->active = true;
  m.map.open();
  EXPECT_FALSE(m.map.shown());
}

TEST(VistaView, ZoomStopsAtTheClosestViewAndTheWholeCity) {
  Map m;
  m.map.open();
  m.map.zoom_at(m.middle(), 0.01f);
  EXPECT_NEAR(m.span(), 139.2f, 1e-2f);
  m.map.zoom_at(m.middle(), 1e6f);
  EXPECT_NEAR(m.map.metres, m.map.limit(), 1e-4f);
  // Centres are kept inside the world rectangle.
  m.map.move_to({1e6f, -1e6f}, m.map.local_span());
  EXPECT_EQ(m.map.centre, vec2(vista::HIGH.x, vista::LOW.y));
}

// ---- layout ---------------------------------------------------------------------------------------

TEST(VistaLayout, ResizeKeepsTheWholeCityOrTheSpanAndTinyWindowsChangeNothing) {
  Map m;
  m.map.open();
  m.map.action("area");  // the whole city
  ASSERT_NEAR(m.map.metres, m.map.limit(), 1e-4f);
  m.map.layout({720.0f, 1280.0f});
  EXPECT_NEAR(m.map.metres, m.map.limit(), 1e-4f);

  m.map.move_to({0.0f, 0.0f}, 400.0f / std::max(m.map.size.x, m.map.size.y));
  m.map.layout(LANDSCAPE);
  EXPECT_NEAR(m.span(), 400.0f, 1e-2f);

  const float metres = m.map.metres;
  const vec2 size = m.map.size;
  for (vec2 tiny : {vec2(0.0f), vec2(112.0f, 154.0f), vec2(112.0f, 900.0f), vec2(900.0f, 154.0f),
                    vec2(112.0f * 1.68f - 0.01f, 154.0f * 1.68f), vec2(engine::INF, 600.0f)}) {
    m.map.layout(tiny);
    EXPECT_EQ(m.map.metres, metres) << tiny.x << " x " << tiny.y;
    EXPECT_EQ(m.map.size, size) << tiny.x << " x " << tiny.y;
  }
}

// ---- gestures -------------------------------------------------------------------------------------

TEST(VistaInput, TapsDragsAndFingers) {
  using engine::EventType;
  struct Case {
    const char* name;
    std::vector<engine::InputEvent> events;
    bool selects;
    bool pans;
  };
  const vec2 c(600.0f, 300.0f);
  const Case cases[] = {
      {"a tap", {Map::touch(EventType::touch_press, 0, c), Map::touch(EventType::touch_release, 0, c)}, true, false},
      {"7 px is a drag",
       {Map::touch(EventType::touch_press, 0, c), Map::touch(EventType::touch_drag, 0, c + vec2(7, 0)),
        Map::touch(EventType::touch_release, 0, c + vec2(7, 0))},
       false, true},
      {"6 px is still a tap",
       {Map::touch(EventType::touch_press, 0, c), Map::touch(EventType::touch_drag, 0, c + vec2(6, 0)),
        Map::touch(EventType::touch_release, 0, c + vec2(6, 0))},
       true, false},
      {"released 8.5 px off",
       {Map::touch(EventType::touch_press, 0, c), Map::touch(EventType::touch_release, 0, c + vec2(6, 6))}, false,
       false},
      {"cancelled", {Map::touch(EventType::touch_press, 0, c), Map::touch(EventType::touch_cancel, 0, c)}, false,
       false},
      {"a second finger",
       {Map::touch(EventType::touch_press, 0, c), Map::touch(EventType::touch_press, 1, c + vec2(100, 0)),
        Map::touch(EventType::touch_release, 1, c + vec2(100, 0)), Map::touch(EventType::touch_release, 0, c)},
       false, false},
      {"a non-finite point",
       {Map::touch(EventType::touch_press, 0, vec2(engine::INF, 0.0f)),
        Map::touch(EventType::touch_drag, 0, vec2(NAN, 5.0f)),
        Map::touch(EventType::touch_release, 0, vec2(engine::INF, 0.0f))},
       false, false},
  };
  for (const Case& k : cases) {
    Map m;
    m.map.open();
    const vec2 centre = m.map.centre;
    for (const engine::InputEvent& e : k.events) m.map.handle(e);
    EXPECT_EQ(m.map.caption == vista::POINT_TITLE, k.selects) << k.name << ": " << m.map.caption;
    EXPECT_EQ(m.map.centre != centre, k.pans) << k.name;
    EXPECT_TRUE(m.map.fingers.empty()) << k.name;
    EXPECT_TRUE(engine::finite(m.map.centre.x) && engine::finite(m.map.metres)) << k.name;
  }
}

TEST(VistaInput, DragPansPinchZoomsAndAThirdFingerIsIgnored) {
  using engine::EventType;
  Map m;
  m.map.open();
  const vec2 c = m.middle();
  const vec2 under = m.map.world(c);
  m.map.handle(Map::touch(EventType::touch_press, 0, c));
  m.map.handle(Map::touch(EventType::touch_drag, 0, c + vec2(40.0f, -30.0f)));
  EXPECT_NEAR(glm::length(m.map.world(c + vec2(40.0f, -30.0f)) - under), 0.0f, 1e-2f);  // the ground follows
  m.map.handle(Map::touch(EventType::touch_release, 0, c));

  const float metres = m.map.metres;
  m.map.handle(Map::touch(EventType::touch_press, 0, c - vec2(50.0f, 0.0f)));
  m.map.handle(Map::touch(EventType::touch_press, 1, c + vec2(50.0f, 0.0f)));
  m.map.handle(Map::touch(EventType::touch_press, 2, c + vec2(0.0f, 90.0f)));
  EXPECT_EQ(m.map.fingers.size(), 2u);
  m.map.handle(Map::touch(EventType::touch_drag, 2, c + vec2(0.0f, 10.0f)));
  EXPECT_EQ(m.map.metres, metres);
  m.map.handle(Map::touch(EventType::touch_drag, 1, c + vec2(150.0f, 0.0f)));  // spread: 100 -> 200 px
  EXPECT_NEAR(m.map.metres, metres * 0.5f, 1e-5f);
}

TEST(VistaInput, WheelZoomsAboutThePointer) {
  Map m;
  m.map.open();
  const vec2 p(900.0f, 200.0f);
  const vec2 under = m.map.world(p);
  const float metres = m.map.metres;
  engine::InputEvent e;
  e.type = engine::EventType::mouse_wheel;
  e.position = p;
  e.pressed = true;
  e.wheel = {0.0f, 1.0f};
  m.map.handle(e);
  EXPECT_NEAR(m.map.metres, metres * vista::WHEEL_IN, 1e-6f);
  EXPECT_NEAR(glm::length(m.map.world(p) - under), 0.0f, 1e-2f);
  e.wheel = {0.0f, -1.0f};
  m.map.handle(e);
  EXPECT_NEAR(m.map.metres, metres, 1e-6f);
}

// ---- taps -----------------------------------------------------------------------------------------

TEST(VistaTaps, StackedMarksCycleAndTheChartStacksNone) {
  Map m;
  m.map.open();
  const vec2 a = m.map.centre + vec2(30.0f, 0.0f) * m.map.metres;
  const vec2 b = a + vec2(5.0f, 0.0f) * m.map.metres;  // 5 px apart
  m.game.radar->marks = {{a.x, 1.0f, a.y}, {b.x, 1.0f, b.y}};
  const vec2 at = m.map.screen(a);
  const std::string captions[] = {"Событие  1/2", "Событие  2/2", "Событие  1/2"};
  const vec2 pins[] = {a, b, a};
  for (int i = 0; i < 3; ++i) {
    m.tap(at);
    EXPECT_EQ(m.map.caption, captions[i]) << i;
    EXPECT_EQ(m.map.focus, pins[i]) << i;
  }
  // A withdrawn pin clears the selection; on the chart the badges stand for stacks.
  m.game.radar->marks = {{b.x, 1.0f, b.y}};
  m.map.refresh();
  EXPECT_EQ(m.map.caption, "");
  m.game.radar->marks = {{a.x, 1.0f, a.y}, {b.x, 1.0f, b.y}};
  m.map.move_to(a, 2.0f * vista::CHART_IN_GAME * m.map.local_span());
  ASSERT_EQ(m.map.view(), vista::View::chart);
  m.tap(m.map.screen(a));
  EXPECT_EQ(m.map.caption, "Событие");
}

TEST(VistaTaps, PointsPlacesTheStageAndOutsideTheWorld) {
  Map m;
  m.map.open();
  // A shore place near the tap wins over the point.
  m.map.move_to(city::coast::SPOTS[1], m.map.local_span());
  m.tap(m.middle() + vec2(10.0f, 0.0f));
  EXPECT_EQ(m.map.place_id, 1);
  EXPECT_EQ(m.map.caption, city::coast::TITLES[1]);
  EXPECT_EQ(m.map.focus, city::coast::SPOTS[1]);
  // Exactly between the stage floor and a shore place: the stage.
  m.map.move_to((city::bandstand::FLOOR + city::coast::SPOTS[1]) * 0.5f, m.map.limit());
  const vec2 between = (m.map.screen(city::bandstand::FLOOR) + m.map.screen(city::coast::SPOTS[1])) * 0.5f;
  ASSERT_LT(glm::length(m.map.screen(city::bandstand::FLOOR) - between), vista::MARK_REACH);
  m.tap(between);
  EXPECT_EQ(m.map.caption, vista::STAGE_TITLE);
  EXPECT_EQ(m.map.place_id, -1);
  // The chart's selection opens the close view there.
  EXPECT_EQ(m.map.view(), vista::View::local);
  // Beyond the world's edge nothing is selected.
  m.map.move_to(vista::LOW, m.map.local_span());
  m.tap(vec2(20.0f, 20.0f));
  EXPECT_FALSE(engine::finite(m.map.focus.x));
  EXPECT_EQ(m.map.caption, "");
}

// Over a bridge the arrival's tap selects the deck's point, not the relief below; so do the map
// tab's conversions below its deck span, and above it they keep to the relief.
TEST(VistaTaps, OverABridgeTheAerialTapAndTheMapTabLandOnTheDeck) {
  const vec2 bridge(0.0f, 300.0f);  // inside the first bridge's box
  const float top = 30.0f;
  Map m(bridge);
  auto deck = std::make_unique<engine::StaticBody>(m.world.physics, "deck", city::drive::DECK_MASK);
  engine::TriangleShape t;
  const vec3 a(-50.0f, top, 0.0f), b(50.0f, top, 0.0f), c(-50.0f, top, 600.0f), d(50.0f, top, 600.0f);
  t.faces = {a, c, b, b, c, d};
  deck->add_triangles(t);
  m.game.add_child(std::move(deck));
  m.map.begin(bridge);
  const float street = 400.0f / LANDSCAPE.x;  // the street view, below the deck span
  m.map.move_to(bridge, street);
  ASSERT_EQ(m.map.view(), vista::View::aerial);
  const engine::Camera& eye = *m.game.camera;
  const vec2 p = m.middle() + vec2(20.0f, 90.0f);
  const vec2 ground = m.map.world(p);
  // The deck's point lies on the tapped pixel's ray, well away from the relief's point under it.
  auto on_ray = [&](vec2 point) { return glm::length(eye.unproject_position(vec3(point.x, top, point.y), LANDSCAPE) - p); };
  m.tap(p);
  ASSERT_EQ(m.map.caption, vista::POINT_TITLE);
  const vec2 picked = m.map.focus;
  m.map.move_to(bridge, street);  // the tap descended to the focus: back to the same camera
  EXPECT_LT(on_ray(picked), 0.5f);
  EXPECT_GT(glm::length(picked - ground), 3.0f);

  // The map tab's camera aims at the deck's height below its deck span, so its pixel sees another
  // deck point; world and screen still meet on the deck.
  m.map.tab = std::make_unique<city::map_tab>();
  m.map.move_to(bridge, street);
  const vec2 on_deck = m.map.world(p);
  EXPECT_LT(on_ray(on_deck), 0.5f);
  EXPECT_LT(glm::length(m.map.screen(on_deck) - p), 0.5f);
  EXPECT_GT(glm::length(on_deck - m.map.sky->pick(eye, p, LANDSCAPE)), 3.0f);
  m.map.move_to(bridge, 700.0f / LANDSCAPE.x);  // beyond the deck span: the relief
  const vec2 far = m.map.world(p);
  EXPECT_LT(glm::length(eye.unproject_position(vec3(far.x, m.map.sky->height(far), far.y), LANDSCAPE) - p), 0.5f);
  EXPECT_GT(on_ray(far), 0.5f);
}

// ---- route request --------------------------------------------------------------------------------

// A street from beside the player's point to the parking of shore place 1.
std::string street_to_place(const std::string& dir) {
  const vec2 from(-1500.0f, -700.0f), to = city::coast::PARKING[1];
  std::vector<std::array<float, 3>> nodes;
  std::vector<int32_t> links;
  for (int i = 0; i <= 8; ++i) {
    const vec2 p = from + (to - from) * (static_cast<float>(i) / 8.0f);
    nodes.push_back({p.x, 0.0f, p.y});
    if (i > 0) links.insert(links.end(), {i - 1, i});
  }
  city::fixture::ArchiveBuilder b;
  b.put(4942, city::fixture::graph_block(nodes, links));
  city::fixture::write_file(dir + "/vlad.bin", b.finish());
  return dir;
}

TEST(VistaRoute, GoRefusesDuringAJobAndWithoutARoadAndWalksToTheShorePlace) {
  Map m({-1500.0f, -700.0f});
  m.map.open();
  m.map.choose_place(1);
  m.game.radar->mission = true;
  m.map.action("go");
  EXPECT_EQ(m.map.hint, vista::BUSY_HINT);
  EXPECT_TRUE(m.map.shown());
  m.game.radar->mission = false;
  m.map.action("go");  // the test district has no street graph
  EXPECT_EQ(m.map.hint, vista::NO_ROAD_HINT);
  EXPECT_TRUE(m.map.shown());
  m.map.focus = city::bandstand::FLOOR;
  m.map.place_id = -1;
  m.map.action("go");
  EXPECT_EQ(m.map.hint, vista::NO_STAGE_HINT);

  city::vlad streets(street_to_place(city::fixture::test_folder()));
  m.game.radar->atlas = &streets;
  m.map.choose_place(1);
  m.map.action("go");
  EXPECT_FALSE(m.map.shown());
  EXPECT_FALSE(m.game.radar->route.empty());
  EXPECT_EQ(m.game.radar->promenade, city::coast::SPOTS[1]);
  m.game.radar->cancel_route();
  m.game.radar->atlas = m.game.atlas.get();
}

// ---- the page ------------------------------------------------------------------------------------

TEST(VistaPage, ReportsTheViewOnTheRecordingPage) {
  city_test::World world;
  city::drive& game = world.start({}, city_test::district_folder(), true);
  vista& map = *game.vista;
  map.layout(LANDSCAPE);
  auto log = [&] {
    std::vector<std::string> values;
    for (const auto& [name, value] : world.page.attribute_log) {
      if (name == "data-vista") values.push_back(value);
    }
    return values;
  };
  map.open();
  map.action("minus");
  map.action("plus");
  map.close();
  EXPECT_EQ(log(), (std::vector<std::string>{"local", "chart", "local"}));
  map.frame_drawn();  // once the next frame is drawn, and only while the map stays hidden
  map.open();
  map.close();
  map.open();
  map.frame_drawn();
  EXPECT_EQ(log(), (std::vector<std::string>{"local", "chart", "local", "closed", "local", "local"}));
}

// ---- memory ---------------------------------------------------------------------------------------

TEST(VistaMemory, ALowMemoryCloseReleasesTheChartAndItIsBuiltAgainInOneGo) {
  Map m;
  m.give_rasters();
  m.map.open();
  m.map.action("minus");
  ASSERT_TRUE(m.map.chart_bound);
  m.map.action("area");
  m.game.low_memory_seconds = 45.0;
  m.map.close();
  EXPECT_FALSE(m.map.chart_bound);
  EXPECT_FALSE(m.game.atlas->streets_ink);
  const auto rasters = [&m] {
    int n = 0;
    for (const char* raster : {"coast_distance", "district_relief", "streets"})
      n += m.map.chart_inputs().find_texture(raster) != nullptr ? 1 : 0;
    return n;
  };
  EXPECT_EQ(rasters(), 0);
  m.game.low_memory_seconds = 0.0;
  m.give_rasters();  // as the archive builds them again
  m.map.open();
  m.map.action("minus");
  EXPECT_TRUE(m.map.chart_bound);
  EXPECT_EQ(rasters(), 3);
}

}  // namespace
