// Start-up, run modes, the option table and the ambient actor population of the main object.
#include "tests/core/drive_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "vehicles/actor_keys.h"

namespace {

using city_test::World;

// The option's number is cut to a whole number and held between 0 and 5, so 3.9 gives 3, 9 gives 5
// and -3 gives 0. The last option of that name decides even when it can't be used: --paint=4
// followed by --paint=x gives 0, not 4. A value too large for a double, such as 1e999, counts as
// unusable and gives 0 instead of the top paint.
TEST(DriveOptions, PaintFollowsTheLastOptionClampedAndNumbersOnly) {
  struct Case {
    std::vector<std::string> options;
    int paint;
  };
  const Case cases[] = {
      {{}, 0},
      {{"--paint=9"}, 5},
      {{"--paint=2", "--paint=4"}, 4},
      {{"--paint=x"}, 0},
      {{"--paint=4", "--paint=x"}, 0},
      {{"--paint=-3"}, 0},
      {{"--paint=3.9"}, 3},
      {{"--paint="}, 0},
      {{"--paint=1e999"}, 0},
      {{"--painted=4", "paint=4"}, 0},
  };
  for (const Case& c : cases) {
    // The first case has no options, and back() on an empty vector is undefined, so the message
    // falls back to an empty string.
    EXPECT_EQ(city::drive::paint_option(c.options), c.paint) << (c.options.empty() ? "" : c.options.back());
  }
}

// A switch-in throws away the caller's list and writes a new one from the page's window values.
// Tab and drive both true give --map-tab and --live-city, drive alone gives --direct-entry, and
// without a true drive neither is added. Only a real boolean counts: in the third case the number
// 1.0 and the text "true" are both ignored. Paint needs a number too, so the text "3" gives 0.
TEST(DriveOptions, WebSwitchInRebuildsTheListFromThePage) {
  struct Case {
    engine::PageValue paint, tab, drive;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {engine::PageValue::of(2.0), engine::PageValue::of(true), engine::PageValue::of(true),
       {"--arrival", "--paint=2", "--map-tab", "--live-city"}},
      {engine::PageValue::of(7.5), engine::PageValue::of(false), engine::PageValue::of(true),
       {"--arrival", "--paint=5", "--direct-entry"}},
      {engine::PageValue::none(), engine::PageValue::of(1.0), engine::PageValue::of("true"),
       {"--arrival", "--paint=0"}},
      {engine::PageValue::of("3"), engine::PageValue::none(), engine::PageValue::none(), {"--arrival", "--paint=0"}},
  };
  for (const Case& c : cases) {
    engine::RecordingPageBridge page;
    page.window["citySwitching"] = engine::PageValue::of(true);
    page.window["cityPaint"] = c.paint;
    page.window["cityTab"] = c.tab;
    page.window["cityDrive"] = c.drive;
    // --arrival is what lets the switch-in happen. The other three must be gone from the result,
    // or a page could start the game in a test or sampling mode.
    const std::vector<std::string> own{"--arrival", "--verify", "--sample", "--verify-sectors"};
    EXPECT_EQ(city::drive::switch_in(own, page), c.expected);
    EXPECT_EQ(page.calls_of("cityAttach").size(), 1u);
  }
}

// The two conditions are checked in order: without --arrival the page isn't touched at all, and
// with it the flag must be the boolean true.
TEST(DriveOptions, NoSwitchInWithoutArrivalOrAnExactlyTrueFlag) {
  engine::RecordingPageBridge page;
  page.window["citySwitching"] = engine::PageValue::of(true);
  const std::vector<std::string> own{"--verify"};
  EXPECT_EQ(city::drive::switch_in(own, page), own);
  EXPECT_TRUE(page.reads.empty());  // citySwitching is not even read

  // The number 1.0 is not the boolean true, so the list comes back as it was, keeping its own
  // --paint=1, and the page gets no attach call.
  page.window["citySwitching"] = engine::PageValue::of(1.0);
  const std::vector<std::string> arrival{"--arrival", "--paint=1"};
  EXPECT_EQ(city::drive::switch_in(arrival, page), arrival);
  EXPECT_TRUE(page.calls_of("cityAttach").empty());
}

// The first frame is drawn before the first physics step: it already shows the buttons and the
// lamp pool on the car that the first step gives, for the wheel and for the arrow buttons.
TEST(DriveStartup, TheFirstFrameShowsWhatTheFirstStepShows) {
  for (const bool analog : {true, false}) {
    SCOPED_TRACE(analog ? "wheel" : "arrow buttons");
    World world;
    {
      // The file has to exist before start(), which hands the game this same settings folder.
      engine::Settings cfg;
      cfg.set_bool("hud", "analog", analog);
      cfg.save(engine::Settings::path_in(world.settings_dir, "city_controls.cfg"));
    }
    city::drive& game = world.start();
    // Without this check a settings file that was not read would let both passes test the same
    // layout.
    ASSERT_EQ(game.handset->analog, analog);
    // Flattens what is on screen into one string, so a single comparison covers it: a visible
    // button gives its key and text, a hidden one a dash. For the paint only the presence of the
    // parameter counts, not its value.
    const auto look = [&game] {
      std::string out;
      for (const auto& [key, button] : game.buttons) out += key + "=" + (button->visible ? button->text() : "-") + " ";
      // The lamp pool's glints on the car's paint.
      out += game.coupe->paint && game.coupe->paint->params().count("street_glints") != 0 ? "glints" : "no glints";
      return out;
    };
    const std::string first = look();
    game.physics_step(1.0 / 60.0);
    EXPECT_EQ(first, look());
  }
}

TEST(DriveStartup, StreetStartFillsTheStreetAndSpawnsTheCarAtStart) {
  World world;
  city::drive& game = world.start();
  ASSERT_TRUE(game.started);
  // The small district has no quarter files: the start quarter's pass and the respawn's each report
  // the one they tried, and where they looked.
  const std::string folder = city_test::district_folder();
  EXPECT_EQ(world.errors, (std::vector<std::string>{"Missing quarter 12",
                                                    "Looked in " + folder + ": cannot read " + folder + "/quarter_12",
                                                    "Missing quarter 7",
                                                    "Looked in " + folder + ": cannot read " + folder + "/quarter_07"}));
  // The landing fills both lists to their full nine before start() returns, so no frame or step is
  // needed here.
  EXPECT_EQ(game.pedestrians.size(), 9u);
  EXPECT_EQ(game.traffic.size(), 9u);
  EXPECT_EQ(game.boulevard->cars, game.traffic);  // registered on the ring in index order
  for (engine::Node* car : game.traffic) EXPECT_FALSE(car->visible);
  // Vehicles 0 to 8 are the car model's actors: the bus with its door leaves, the taxis, the bike.
  EXPECT_NE(game.traffic[3]->get_meta("coach"), nullptr);
  EXPECT_EQ(city::actor_keys::nodes(*game.traffic[3], "leaves").size(), 2u);
  for (int i : {1, 5}) EXPECT_EQ(city::actor_keys::service(*game.traffic[static_cast<size_t>(i)]), 1);
  EXPECT_EQ(city::actor_keys::service(*game.traffic[8]), 4);
  for (engine::Node* car : game.traffic) EXPECT_NE(city::actor_keys::brake_lights(*car), nullptr);
  // Compares addresses: the person looks at the game's own list, not at a copy that would go stale
  // when the list changes.
  EXPECT_EQ(game.person->pedestrians, &game.pedestrians);

  const engine::vec3 at = game.vehicle->global_position();
  EXPECT_FLOAT_EQ(at.x, -490.25f);
  EXPECT_FLOAT_EQ(at.z, -686.75f);
  EXPECT_FLOAT_EQ(game.heading, 1.30415f);
  // The heading number and the body's rotation are stored separately and must agree. The angle is
  // read back out of a rotation matrix, hence the small tolerance.
  EXPECT_NEAR(engine::euler_from_basis(game.vehicle->transform.basis).y, 1.30415f, 1e-5f);
  EXPECT_TRUE(game.vehicle->visible);
  EXPECT_EQ(game.stream_passes, 2);  // the start quarter's pass, then the respawn's at the start
  EXPECT_FALSE(game.vista->visible);

  // The vehicle body and the climate as start-up leaves them.
  EXPECT_EQ(game.vehicle->collision_mask(), 17u);
  // 17 is 16 + 1, so the mask does not contain the body's own layer bit, 4.
  EXPECT_EQ(game.vehicle->collision_layer(), 4u);
  EXPECT_EQ(game.period, 2);
  EXPECT_EQ(game.climate, 0);
  EXPECT_FLOAT_EQ(game.night_lights, 0.77f);
  EXPECT_EQ(world.tree.current_camera, game.camera.get());
  EXPECT_FLOAT_EQ(game.camera->far, 3700.0f);
  EXPECT_EQ(game.buttons.size(), 10u);
  // The three path points and the two lights are the ones district_folder writes; changing that
  // district changes these counts.
  EXPECT_EQ(game.traffic_path.points().size(), 3u);
  EXPECT_EQ(game.lamp_cells.size(), 2u);

  // The first frame is drawn before any physics step: the camera already stands where the rig puts
  // it, 7.2 m behind the car and 3.3 m above it, with the car in the middle of the picture.
  const engine::vec3 eye = game.camera->global_position();
  // Heading 0 looks along +z, so forward is (sin, 0, cos). At 1.30415 that is about (0.965, 0,
  // 0.263), which puts the eye near x -497.20 and z -688.65 for a car at -490.25 and -686.75.
  const engine::vec3 behind = at - engine::vec3(std::sin(game.heading), 0.0f, std::cos(game.heading)) * 7.2f;
  EXPECT_NEAR(glm::distance(engine::vec2(eye.x, eye.z), engine::vec2(behind.x, behind.z)), 0.0f, 0.05f);
  EXPECT_NEAR(eye.y - at.y, 3.3f, 0.05f);
  const engine::vec2 middle = game.camera->unproject_position(at, engine::vec2(1280.0f, 720.0f));
  // A point behind the camera can also project to the middle of the picture, so the position on
  // screen alone would not prove the view.
  EXPECT_FALSE(game.camera->is_position_behind(at));
  EXPECT_NEAR(middle.x, 640.0f, 5.0f);
  game.physics_step(1.0 / 60.0);
  EXPECT_LT(glm::distance(game.camera->global_position(), eye), 0.05f) << "the first step keeps the view";
}

// Start-up's shared materials and meshes: the tree crown sphere has 7 segments around and 4
// latitude lines between its poles, and the cloud map reaches both the car's paint and its windows.
TEST(DriveStartup, CrownSphereAndCloudMapAsStartUpMakesThem) {
  World world;
  city::drive& game = world.start({}, city_test::textured_folder());
  ASSERT_TRUE(game.started);
  ASSERT_TRUE(game.foliage && game.foliage->surfaces.size() == 1u);
  std::set<int> latitudes;
  std::set<int> around;
  for (const engine::vec3& p : game.foliage->surfaces[0].arrays.positions) {
    EXPECT_NEAR(glm::length(p), 0.5f, 1e-4f);
    // Rounding to thousandths gives all vertices of one ring the same key despite float error.
    // With a radius of 0.5 the poles land on 500 and -500; they are skipped because a pole has no
    // angle around the axis.
    const int y = static_cast<int>(std::lround(p.y * 1000.0f));
    if (std::abs(y) == 500) continue;  // a pole
    latitudes.insert(y);
    // The set counts vertices that share an angle once, so its size is the number of segments, not
    // the number of vertices.
    around.insert(static_cast<int>(std::lround(std::atan2(p.x, p.z) * 1000.0f)));
  }
  EXPECT_EQ(latitudes.size(), 4u);
  EXPECT_EQ(around.size(), 7u);

  const engine::TextureRef clouds = game.town.cloud_texture(city_test::textured_folder() + "/sky_clouds.bin");
  // Stops here on null, since a missing cloud map would otherwise compare equal to an empty
  // parameter below.
  ASSERT_NE(clouds, nullptr);
  for (const engine::ShaderMaterialRef& m : {game.coupe->paint, game.coupe->windows}) {
    ASSERT_NE(m, nullptr);
    const auto* bound = m->param_as<engine::TextureRef>("cloud_map");
    ASSERT_NE(bound, nullptr) << m->program();
    EXPECT_EQ(*bound, clouds) << m->program();
  }
}

TEST(DriveStartup, MapStartMakesNoActorAndStreamsNothing) {
  World world;
  city::drive& game = world.start({"--arrival", "--paint=3"});
  ASSERT_TRUE(game.started);
  EXPECT_TRUE(game.pedestrians.empty());
  EXPECT_TRUE(game.traffic.empty());
  EXPECT_EQ(game.stream_passes, 0);
  EXPECT_EQ(game.paint_id, 3);
  // The car is already placed at the street start although the arrival hides it.
  EXPECT_FLOAT_EQ(game.vehicle->global_position().x, -490.25f);
  EXPECT_FALSE(game.vehicle->visible);  // hidden by the arrival
  EXPECT_TRUE(game.vista->visible);
  EXPECT_TRUE(game.vista->arriving);
  EXPECT_FALSE(game.vista->waiting_for_entry);  // no host link on the desktop
  EXPECT_FALSE(game.vista->tab);
}

// Survey-only needs --arrival, --map-tab and --live-city together; the third case lacks --arrival
// and stays an ordinary map tab. --sample takes the next entry as its output path, but not when
// that entry is itself an option, as with --feed.
TEST(DriveStartup, ModesFollowTheOptions) {
  struct Case {
    std::vector<std::string> options;
    bool map_tab, survey_only, self_test, sampling;
    std::string sample_output;
  };
  const Case cases[] = {
      {{"--arrival", "--map-tab"}, true, false, false, false, ""},
      {{"--arrival", "--map-tab", "--live-city"}, true, true, false, false, ""},
      {{"--map-tab", "--live-city"}, true, false, false, false, ""},
      {{"--verify"}, false, false, true, false, ""},
      {{"--sample", "shot.png"}, false, false, false, true, "shot.png"},
      {{"--sample", "--feed=1234-abcdef"}, false, false, false, true, ""},
      {{"--sample"}, false, false, false, true, ""},
  };
  for (const Case& c : cases) {
    World world;
    city::drive& game = world.start(c.options);
    SCOPED_TRACE(c.options.back());
    EXPECT_EQ(game.map_tab, c.map_tab);
    EXPECT_EQ(game.survey_only, c.survey_only);
    EXPECT_EQ(game.self_test, c.self_test);
    EXPECT_EQ(game.sampling, c.sampling);
    EXPECT_EQ(game.sample_output, c.sample_output);
    EXPECT_EQ(game.bay->map_tab, c.map_tab);
    EXPECT_EQ(static_cast<bool>(game.vista->tab), c.map_tab);
    // Survey-only is the one mode here that leaves the traces and the cabin out of the scene.
    EXPECT_EQ(game.traces.attached(), !c.survey_only);
    EXPECT_EQ(game.cabin.attached(), !c.survey_only);
  }
}

TEST(DriveStartup, TheViewsEdgesAreSmoothedOnlyWhileTheBudgetIsOff) {
  struct Case {
    std::vector<std::string> options;
    bool web;
    bool budget;
  };
  const Case cases[] = {
      {{}, false, false},  // the desktop: no budget
      {{"--mobile-budget"}, false, true},
      {{}, true, true},  // the web page always budgets
  };
  for (const Case& c : cases) {
    World world;
    world.backend.set_multisample(7);  // whatever was there before
    // Seeds the filter with the opposite of the expected result, so a start-up that never sets it
    // fails in every case.
    world.backend.set_edge_filter(c.budget);
    city::drive& game = world.start(c.options, city_test::district_folder(), c.web);
    SCOPED_TRACE(c.web ? "web" : (c.options.empty() ? "desktop" : c.options.front()));
    EXPECT_EQ(game.power.enabled, c.budget);
    EXPECT_EQ(world.loop.edge_filter(), !c.budget);
    EXPECT_EQ(world.loop.multisample(), 0) << "the filter smooths the edges, not samples";
  }
}

TEST(DriveStartup, LiveMapTabMakesEveryMarkerInOneCall) {
  World world;
  city::drive& game = world.start({"--arrival", "--map-tab", "--live-city"});
  EXPECT_TRUE(game.pedestrians.empty());
  // False means nothing is left to add. Here one call makes all eighteen, where an ordinary
  // arrival adds one actor per call.
  EXPECT_FALSE(game.populate());
  EXPECT_EQ(game.pedestrians.size(), 9u);
  EXPECT_EQ(game.traffic.size(), 9u);
  // Bare markers: the keys, no meshes, and no car model behind them.
  for (engine::Node* marker : game.traffic) EXPECT_EQ(marker->child_count(), 0u);
  EXPECT_TRUE(city::actor_keys::coach(*game.traffic[3]));
  EXPECT_TRUE(game.coupe->commercial.empty());
}

TEST(DriveStartup, WebStartTellsThePagePaintAndRenderer) {
  World world;
  world.page.window["citySwitching"] = engine::PageValue::of(true);
  world.page.window["cityPaint"] = engine::PageValue::of(4.0);
  city::drive& game = world.start({"--arrival", "--verify"}, city_test::district_folder(), true);
  // The page's switch-in replaces the list, so --verify is dropped and the self test below stays
  // off.
  EXPECT_EQ(game.options, (std::vector<std::string>{"--arrival", "--paint=4"}));
  EXPECT_FALSE(game.self_test);
  EXPECT_TRUE(game.host_exit);
  EXPECT_EQ(world.page.attribute("data-paint"), "4");
  EXPECT_EQ(world.page.attribute("data-renderer"), "gl_compatibility");
}

TEST(DriveStartup, MissingDistrictStopsWithCodeOneAndTouchesNothing) {
  World world;
  const std::string folder = city_test::empty_folder();
  city::drive& game = world.start({}, folder);
  // The fixed line, then the folder looked in and the reader's reason.
  ASSERT_EQ(world.errors.size(), 2u);
  EXPECT_EQ(world.errors[0], "Bake the district before starting the game");
  EXPECT_EQ(world.errors[1], "Looked in " + folder + ": cannot read " + folder + "/district");
  EXPECT_FALSE(game.started);

  // The frames, steps and input that still arrive before the exit do nothing.
  engine::InputEvent key;
  key.type = engine::EventType::key;
  key.key = engine::Key::r;
  key.pressed = true;
  world.backend.inject_event(key);
  engine::InputEvent warning;
  warning.type = engine::EventType::memory_warning;
  world.backend.inject_event(warning);
  world.loop.on_event = [&](const engine::InputEvent& e) { game.input(e); };
  // Allows up to three passes, but the exit requested during start-up ends the loop after the
  // first, which the iteration count below confirms.
  for (int i = 0; i < 3 && world.loop.iterate(1.0 + i / 60.0); ++i) {
  }
  EXPECT_TRUE(world.loop.exit_requested());
  EXPECT_EQ(world.loop.exit_code(), 1);
  EXPECT_EQ(world.loop.iterations(), 1u);
  // In a started game the R key taps "reset", so an empty set shows that the input was turned
  // away.
  EXPECT_TRUE(game.tapped.empty());
  EXPECT_EQ(game.low_memory_seconds, 0.0);
  EXPECT_EQ(game.frames, 0);
  EXPECT_EQ(game.stream_passes, 0);
  EXPECT_TRUE(game.pedestrians.empty());
  EXPECT_FALSE(game.hud.attached());
  EXPECT_FALSE(game.vehicle_node.attached());
  EXPECT_EQ(world.tree.current_camera, nullptr);
}

TEST(DrivePopulation, FullListsAnswerFalseAndChangeNothing) {
  World world;
  city::drive& game = world.start();
  // The child count also catches a node that is added to the scene without being put in either
  // list.
  const size_t children = game.child_count();
  EXPECT_FALSE(game.populate());
  game.populate_landing();
  EXPECT_EQ(game.pedestrians.size(), 9u);
  EXPECT_EQ(game.traffic.size(), 9u);
  EXPECT_EQ(game.child_count(), children);
}

TEST(DrivePopulation, PedestriansFirstThenVehiclesOneAtATime) {
  World world;
  city::drive& game = world.start({"--arrival"});
  // Nine pedestrians and nine vehicles make 18 calls. Each answers true, including the one that
  // fills the last place; only the next call answers false. After call 12, for example, there are
  // 9 pedestrians and 3 vehicles.
  for (int i = 0; i < 18; ++i) {
    EXPECT_TRUE(game.populate());
    EXPECT_EQ(game.pedestrians.size(), static_cast<size_t>(std::min(i + 1, 9)));
    EXPECT_EQ(game.traffic.size(), static_cast<size_t>(std::max(0, i + 1 - 9)));
  }
  EXPECT_FALSE(game.populate());
}

TEST(DrivePopulation, LandingBatchesFollowTheBudgets) {
  struct Case {
    bool waiting;
    double low_memory;
    int host_level;
    size_t added;
  };
  const Case cases[] = {
      {false, 0.0, 0, 5},   // an ordinary landing batch
      {true, 0.0, 0, 9},    // covered while waiting for the host's entry
      {true, 10.0, 0, 5},   // not while memory is low
      {true, 0.0, 2, 5},    // nor under host pressure
  };
  for (const Case& c : cases) {
    World world;
    city::drive& game = world.start({"--arrival"});
    game.vista->waiting_for_entry = c.waiting;
    game.low_memory_seconds = c.low_memory;
    game.power.system_level = c.host_level;
    // Prefill depends on memory and host pressure alone. The first case may prefill too, yet gets
    // the ordinary five because nothing is waiting for entry.
    EXPECT_EQ(game.can_prefill(), c.low_memory == 0.0 && c.host_level == 0);
    // The world's clock stands still during the call, so the batch ends at its count and not at
    // its time budget.
    game.populate_landing();
    EXPECT_EQ(game.pedestrians.size() + game.traffic.size(), c.added);
  }
}

TEST(DrivePopulation, LandingPastItsDeadlineAddsExactlyOne) {
  World world;
  city::drive& game = world.start({"--arrival"});
  city_test::CreepingClock slow(10000);  // every read is 10 ms later: past any budget at once
  // Installed after start-up, so that only the landing batch sees time running.
  engine::set_clock(&slow);
  game.populate_landing();
  // The world's clock goes back in before the local one is destroyed; the world outlives it and
  // would otherwise be left with a dangling clock.
  engine::set_clock(&world.clock);
  // One actor is still added with the time already spent, so repeated landings make progress on a
  // slow machine.
  EXPECT_EQ(game.pedestrians.size() + game.traffic.size(), 1u);
}

TEST(DriveInput, ActionKeysTapByPhysicalThenLogicalKey) {
  struct Case {
    engine::Key key;
    int32_t logical;
    bool echo;
    std::string action;  // "" = no tap
  };
  // The physical key decides first. The logical one is used when the physical key is unknown, so
  // 'E' boards while 'x' has no action. A repeat from a held key taps nothing, and neither does W,
  // which has no tap action.
  const Case cases[] = {
      {engine::Key::tab, 0, false, "phone"},    {engine::Key::r, 0, false, "reset"},
      {engine::Key::e, 0, false, "board"},      {engine::Key::t, 0, false, "job"},
      {engine::Key::p, 0, false, "weather"},    {engine::Key::c, 0, false, "view"},
      {engine::Key::space, 0, false, "drift"},  {engine::Key::r, 0, true, ""},
      {engine::Key::unknown, 'E', false, "board"}, {engine::Key::unknown, 'x', false, ""},
      {engine::Key::w, 0, false, ""},
  };
  World world;
  city::drive& game = world.start();
  for (const Case& c : cases) {
    // All cases share one game and taps stay in the set, so a leftover from the case before would
    // spoil the next check.
    game.tapped.clear();
    engine::InputEvent e;
    e.type = engine::EventType::key;
    e.key = c.key;
    e.logical = c.logical;
    e.pressed = true;
    e.echo = c.echo;
    game.input(e);
    if (c.action.empty()) {
      EXPECT_TRUE(game.tapped.empty()) << static_cast<int>(c.key);
    } else {
      EXPECT_EQ(game.tapped.count(c.action), 1u) << c.action;
    }
  }
}

}  // namespace
