// The arrival: the direct entry's wait, the host's entry forms, the landing's gate of street actors,
// and what the teardown gives back to the street world.
#include "core/drive.h"
#include "core/town.h"
#include "maps/skyline.h"
#include "maps/vista.h"
#include "scenery/coast.h"
#include "tests/core/drive_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using city::vista;
using engine::vec2;

constexpr vec2 LANDSCAPE{1280.0f, 720.0f};

std::vector<std::string> options(bool direct) {
  std::vector<std::string> list{"--arrival"};
  if (direct) list.emplace_back("--direct-entry");
  return list;
}

// The main object started with `--arrival` on the web page, a direct entry or not, with no street
// actors yet.
struct Arrival {
  city_test::World world;
  city::drive& game;
  vista& map;

  explicit Arrival(bool direct) : game(world.start(options(direct), city_test::district_folder(), true)), map(*game.vista) {
    map.layout(LANDSCAPE);
  }
  // Fills the street's actors as the frame loop does behind the map.
  bool fill() {
    for (int i = 0; i < 400 && (game.pedestrians.size() < vista::ACTORS || game.traffic.size() < vista::ACTORS); ++i) {
      game.populate_landing();
    }
    return game.pedestrians.size() >= vista::ACTORS && game.traffic.size() >= vista::ACTORS;
  }
};

TEST(VistaArrival, TheDirectEntryIsRevealedAfterItsWaitInStepsOfAtMostATenth) {
  struct Case {
    std::vector<double> frames;
    bool revealed;
  };
  const Case cases[] = {
      {{2.0}, false},  // one long frame counts as 0.1 s
      {std::vector<double>(8, 0.1), false},
      {std::vector<double>(9, 0.1), true},
      {std::vector<double>(9, 0.5), true},
  };
  for (const Case& c : cases) {
    Arrival a(true);
    ASSERT_TRUE(a.map.waiting_for_entry && a.map.arriving);
    ASSERT_EQ(a.game.pedestrians.size(), 0u);
    for (const double dt : c.frames) a.map.tick(dt);
    EXPECT_EQ(a.map.waiting_for_entry, !c.revealed) << c.frames.size() << " x " << c.frames[0];
  }
  // A request stops the clock: the screen stays blank however long it waits.
  Arrival a(true);
  a.map.action("start");
  ASSERT_EQ(a.map.requested, "start");
  for (int i = 0; i < 30; ++i) a.map.tick(0.1);
  EXPECT_TRUE(a.map.waiting_for_entry);
}

TEST(VistaArrival, TheHostsEntryFormsRequestOnceAndBadOnesUseTheApplicationUp) {
  struct Case {
    std::string entry;
    std::string requested;  // "" none
    int place;
    vec2 focus;
  };
  const vec2 start(city::drive::START.x, city::drive::START.z);
  const vec2 point(-300.0f, -650.0f);
  const Case cases[] = {
      {R"([-300, -650, "drive", 2])", "drive", 2, city::coast::SPOTS[2]},
      {R"([-300, -650, "walk", 2])", "walk", 2, city::coast::SPOTS[2]},
      {R"([-300, -650, "home", 3])", "residence", -1, start},
      {R"([-300, -650, "walk", 5])", "", -1, vec2(engine::INF)},
      {R"([-300, -650, "walk", 1.5])", "", -1, vec2(engine::INF)},
      {R"([-300, -650, "fly", 1])", "", -1, vec2(engine::INF)},
  };
  for (const Case& c : cases) {
    Arrival a(true);
    const auto entry = engine::json_parse(c.entry);
    ASSERT_TRUE(entry);
    a.game.feed->open_once(*entry);
    EXPECT_TRUE(a.game.feed->opened) << c.entry;
    EXPECT_EQ(a.map.entry_centre, point) << c.entry;
    EXPECT_EQ(a.map.requested, c.requested) << c.entry;
    EXPECT_EQ(a.map.place_id, c.place) << c.entry;
    EXPECT_EQ(a.map.focus, c.focus) << c.entry;
    // An entry with a request keeps the screen blank; a bad one leaves the wait to reveal it.
    EXPECT_TRUE(a.map.waiting_for_entry) << c.entry;
    // The one application is used up: a good second entry changes nothing.
    a.game.feed->open_once(*engine::json_parse(R"([100, 100, "drive", 0])"));
    EXPECT_EQ(a.map.requested, c.requested) << c.entry;
  }
  // Entries that fail validation are ignored whole: the wait reveals the overview after 0.85 s.
  for (const char* entry : {R"([-300])", R"(["x", -650])", R"([20000, -650])", R"([-300, -650, "walk", 1, [], 6])",
                            R"({"x": -300})"}) {
    Arrival a(true);
    a.game.feed->open_once(*engine::json_parse(entry));
    EXPECT_FALSE(a.game.feed->opened) << entry;
    EXPECT_EQ(a.map.requested, "") << entry;
    for (int i = 0; i < 8; ++i) a.map.tick(0.1);
    EXPECT_TRUE(a.map.waiting_for_entry) << entry;
    a.map.tick(0.1);
    EXPECT_FALSE(a.map.waiting_for_entry) << entry;
  }
}

TEST(VistaArrival, NobodyIsPlacedBeforeTheStreetHasItsActorsAndALongWaitIsSaidOnce) {
  Arrival a(true);
  a.map.action("start");
  a.map.landing_tick(1.0 / 60.0);  // the first step streams at the site
  ASSERT_EQ(a.map.landing_frames, 1);
  for (int i = 0; i < 60 * 12; ++i) a.map.landing_tick(1.0 / 60.0);
  EXPECT_TRUE(a.map.arriving && a.map.waiting_for_entry);
  EXPECT_EQ(a.map.requested, "start");
  EXPECT_FALSE(a.game.vehicle->visible);
  int said = 0;
  for (const std::string& line : a.world.lines) said += line.find("Landing waits for the street") != std::string::npos;
  EXPECT_EQ(said, 1);
  // A withdrawn focus drops the request without a word.
  Arrival b(false);
  b.map.focus = vec2(-300.0f, -650.0f);
  b.map.pin = engine::vec3(-300.0f, 1.0f, -650.0f);  // a mark the minimap does not hold
  b.map.action("walk");
  ASSERT_EQ(b.map.requested, "walk");
  b.map.landing_tick(1.0 / 60.0);
  EXPECT_EQ(b.map.requested, "");
  EXPECT_FALSE(b.map.refused);
  EXPECT_TRUE(b.map.arriving);
}

// A direct entry that requests stays blank through the landing; a refusal shows the overview at the
// entry point with the refusal bar.
TEST(VistaArrival, ARefusedDirectEntryRevealsTheOverviewAtItsPoint) {
  Arrival a(true);
  a.game.feed->open_once(*engine::json_parse(R"([200, 1410, "drive", -1])"));  // in the sea
  ASSERT_EQ(a.map.requested, "drive");
  ASSERT_TRUE(a.fill());
  a.map.landing_tick(1.0 / 60.0);
  EXPECT_TRUE(a.map.waiting_for_entry);  // the first step only streams
  a.map.landing_tick(1.0 / 60.0);
  EXPECT_FALSE(a.map.waiting_for_entry);
  EXPECT_TRUE(a.map.arriving && a.map.refused);
  EXPECT_EQ(a.map.requested, "");
  EXPECT_EQ(a.map.hint, vista::REFUSED_HINT);
  EXPECT_EQ(a.map.entry_centre, vec2(200.0f, 1410.0f));
  EXPECT_FALSE(a.game.vehicle->visible);
  // "Войти в центре" asks again, at the start point.
  a.map.action("walk_default");
  EXPECT_EQ(a.map.requested, "walk");
  EXPECT_EQ(a.map.focus, vec2(city::drive::START.x, city::drive::START.z));
}

// The entries at the start point reset the car there, and all but "start" open the phone on a page.
TEST(VistaArrival, EntriesAtTheStartOpenTheirPhonePages) {
  struct Case {
    std::string entry;
    int page;  // -1: the phone stays closed
  };
  const Case cases[] = {{"start", -1}, {"residence", 16}, {"garage", 1}, {"friends", 8}, {"drift", 22}};
  const engine::vec3 start = city::drive::START;
  for (const Case& c : cases) {
    Arrival a(true);
    a.game.vehicle->transform.origin = start + engine::vec3(40.0f, 0.0f, 0.0f);
    a.map.action(c.entry);
    ASSERT_EQ(a.map.requested, c.entry);
    ASSERT_TRUE(a.fill());
    for (int i = 0; i < 3 && a.map.arriving; ++i) a.map.landing_tick(1.0 / 60.0);
    ASSERT_FALSE(a.map.arriving) << c.entry;
    const engine::vec3 car = a.game.vehicle->global_position();
    EXPECT_NEAR(glm::length(vec2(car.x - start.x, car.z - start.z)), 0.0f, 0.1f) << c.entry;
    EXPECT_FALSE(a.game.walking()) << c.entry;
    EXPECT_EQ(a.game.handset->visible, c.page >= 0) << c.entry;
    if (c.page >= 0) {
      EXPECT_EQ(a.game.handset->page, c.page) << c.entry;
    }
  }
}

// On the web a direct entry with a request draws nothing until it lands: the budget keeps the
// render loop off while the main loop goes on filling the street and running the landing step.
TEST(VistaArrival, AWebDirectEntryFillsTheStreetAndLandsWithNothingDrawn) {
  city_test::World world;
  world.page.window["cityOverview"] = engine::PageValue::of(R"([-300, -650, "start", -1])");
  city::drive& game = world.start(options(true), city_test::district_folder(), true);
  vista& map = *game.vista;
  ASSERT_TRUE(map.waiting_for_entry);
  ASSERT_EQ(map.requested, "start");
  int frames = 0;
  for (; frames < 600 && map.arriving; ++frames) {
    world.clock.advance_usec(16667);
    world.loop.iterate(world.clock.now_seconds());
    if (map.arriving) {
      ASSERT_EQ(world.tree.frames_drawn, 0u) << frames;
      ASSERT_TRUE(game.feed->preparing) << frames;  // the host link holds its polling back
    }
  }
  ASSERT_FALSE(map.arriving) << "no landing in " << frames << " frames";
  EXPECT_GE(game.pedestrians.size(), vista::ACTORS);
  EXPECT_GE(game.traffic.size(), vista::ACTORS);
  EXPECT_TRUE(game.vehicle->visible);
  // The street's first frame is drawn, and the page hears that the map closed.
  for (int i = 0; i < 2; ++i) {
    world.clock.advance_usec(16667);
    world.loop.iterate(world.clock.now_seconds());
  }
  EXPECT_GT(world.tree.frames_drawn, 0u);
  EXPECT_EQ(world.page.attribute("data-vista").value_or(""), "closed");
  // The host link lets go once two street frames have been drawn.
  for (int i = 0; i < 60 && game.feed->preparing; ++i) {
    EXPECT_LT(world.tree.frames_drawn, 2u);
    world.clock.advance_usec(16667);
    world.loop.iterate(world.clock.now_seconds());
  }
  EXPECT_FALSE(game.feed->preparing);
  EXPECT_EQ(game.feed->street_draws, 2);
}

TEST(VistaArrival, LandingGivesTheStreetWorldItsCameraTimeAndShadersBack) {
  float near = 0.0f, far = 0.0f;
  int period = 0;
  {
    city_test::World plain;
    const city::drive& street = plain.start();
    near = street.camera->near;
    far = street.camera->far;
    period = street.period;
  }
  Arrival a(false);
  engine::Camera& eye = *a.game.camera;
  ASSERT_EQ(a.game.period, 1);  // the survey shows by day
  ASSERT_NE(a.map.sky, nullptr);
  ASSERT_NE(eye.far, far);
  // The water and the ferries are drawn in the aerial view, the ferries from anywhere over the bay.
  ASSERT_NE(a.game.bay->water, nullptr);
  EXPECT_NE(a.game.bay->water->layers & city::skyline::LAYER, 0u);
  for (const engine::MeshInstance* boat : a.game.bay->vessels) {
    ASSERT_NE(boat, nullptr);
    EXPECT_NE(boat->layers & city::skyline::LAYER, 0u);
    EXPECT_EQ(boat->visibility_range_end, 0.0f);
  }
  a.map.action("start");
  ASSERT_TRUE(a.fill());
  for (int i = 0; i < 3 && a.map.arriving; ++i) a.map.landing_tick(1.0 / 60.0);
  ASSERT_FALSE(a.map.arriving);
  EXPECT_FALSE(a.map.shown());
  EXPECT_EQ(a.map.sky, nullptr);
  EXPECT_EQ(a.game.period, period);
  EXPECT_NEAR(eye.near, near, 1e-4f);
  EXPECT_NEAR(eye.far, far, 1e-2f);
  EXPECT_TRUE(a.game.vehicle->visible);
  auto flag = [](const engine::ShaderMaterialRef& m, const std::string& name) {
    const bool* v = m ? m->param_as<bool>(name) : nullptr;
    return v != nullptr && *v;
  };
  EXPECT_FALSE(flag(a.game.road_material, "arrival_view"));
  EXPECT_FALSE(flag(a.game.surfaces[city::town::TERRAIN], "arrival_view"));
  EXPECT_FALSE(flag(a.game.bay->shader, "bird_view"));
  for (const engine::MeshInstance* boat : a.game.bay->vessels) EXPECT_EQ(boat->visibility_range_end, 2100.0f);
  // The homes, the block details and the shoreline warm their materials up in front of the camera.
  for (const char* name : {"homes_prime", "detail_prime", "shore_prime"}) {
    bool found = false;
    for (size_t i = 0; i < eye.child_count(); ++i) found = found || eye.child(i)->name() == name;
    EXPECT_TRUE(found) << name;
  }
  // The camera stands behind the car and looks ahead of it.
  const engine::vec3 car = a.game.vehicle->global_position();
  EXPECT_NEAR(glm::length(eye.transform.origin - car), std::sqrt(7.2f * 7.2f + 3.3f * 3.3f), 0.05f);
  // The page hears "closed" once the first street frame is drawn.
  a.map.frame_drawn();
  EXPECT_EQ(a.world.page.attribute("data-vista").value_or(""), "closed");
}

}  // namespace
