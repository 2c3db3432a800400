// A headless world around the main object for the core tests: backend, scene tree, main loop,
// physics, a recording page and a hand-driven clock, with a small district written by code.
#pragma once

#include "core/drive.h"
#include "engine/core/clock.h"
#include "engine/core/headless_backend.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/data/resource.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/audio_mixer.h"
#include "engine/scene/scene_tree.h"
#include "support/scratch.h"
#include "tests/support/ticking_clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace city_test {

// A folder with a district that holds only the main-road path, a few lamps and street segments.
inline std::string district_folder() {
  static const std::string folder = [] {
    // ctest runs the cases as parallel processes: each process writes a folder of its own.
    const std::string dir = testing::TempDir() + "/drive_district." + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    engine::Resource district;
    district.set("path", std::vector<engine::vec3>{{-600.0f, 0.0f, -700.0f}, {-400.0f, 0.0f, -680.0f},
                                                  {-300.0f, 0.0f, -500.0f}});
    district.set("lights", std::vector<engine::vec3>{{-480.0f, 6.0f, -690.0f}, {-400.0f, 66.0f, -640.0f}});
    district.set("streets", std::vector<engine::vec3>{{-500.0f, 1.0f, -700.0f}, {-450.0f, 0.0f, -700.0f}});
    engine::save_resource(district, dir + "/district");
    return dir;
  }();
  return folder;
}

// A folder with a district that also stores a material atlas, and a cloud map beside it: the
// textures the district builds once and the car's materials take.
inline std::string textured_folder() {
  static const std::string folder = [] {
    const std::string dir = testing::TempDir() + "/drive_textured." + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    engine::Resource district;
    district.set("path", std::vector<engine::vec3>{{-600.0f, 0.0f, -700.0f}, {-400.0f, 0.0f, -680.0f}});
    auto atlas = std::make_shared<engine::Image>();
    atlas->width = atlas->height = 4;
    atlas->pixels.assign(4 * 4 * 4, 200);
    district.set("materials", engine::ImageRef(atlas));
    engine::save_resource(district, dir + "/district");
    const std::vector<char> clouds(512 * 512, 90);
    std::ofstream(dir + "/sky_clouds.bin", std::ios::binary).write(clouds.data(), static_cast<std::streamsize>(clouds.size()));
    return dir;
  }();
  return folder;
}

inline std::string empty_folder() {
  const std::string dir = testing::TempDir() + "/drive_nothing." + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  return dir;
}

// Streams the city at `at` until nothing is left to stream. Quarters may come from the loader's
// thread, so the passes run for up to two minutes of real time: a stream that never settles fails
// the test instead of hanging it.
inline bool stream_until_done(city::drive& game, const engine::vec3& at) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (game.stream_city(at, engine::vec3(0.0f))) {
    if (std::chrono::steady_clock::now() > give_up) return false;
  }
  return true;
}

// A clock that moves by `step_usec` each time it is read (time that passes while work runs).
using CreepingClock = ticking_clock;

struct World {
  engine::AudioMixer mixer;  // the game's sounds, mixed only when a test pulls them
  engine::HeadlessBackend backend{1280, 720};
  engine::SceneTree tree;
  engine::MainLoop loop{backend, tree};
  engine::PhysicsWorld physics;
  engine::RecordingPageBridge page;  // the web page
  engine::DesktopPageBridge desktop;
  engine::ManualClock clock{1000000};
  city::drive* game = nullptr;
  std::vector<std::string> lines;
  std::vector<std::string> errors;
  // The settings file's folder: the test's own, so that a game started twice in one test reads
  // what the first one wrote.
  std::string settings_dir = test::scratch_dir();
  // The desktop's picture of a drawn frame, handed to the game as its service (none by default).
  std::function<bool(const std::string& path)> save_frame;
  // The read-back of a drawn frame handed to the game (none by default, as on the headless backend).
  std::function<std::optional<engine::Image>()> read_frame;

  explicit World(std::function<bool(const std::string& path)> save = {}) : save_frame(std::move(save)) {
    engine::set_clock(&clock);
  }
  ~World() {
    tree.set_current_scene(nullptr);
    engine::set_clock(nullptr);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  city::drive& start(std::vector<std::string> args = {}, std::string data = district_folder(), bool web = false) {
    engine::PageBridge& bridge = web ? static_cast<engine::PageBridge&>(page) : desktop;
    city::drive_services services{loop, physics, bridge, std::move(args), std::move(data), web, {}};
    services.settings_dir = settings_dir;
    services.save_frame = save_frame;
    services.read_frame = read_frame;
    services.mixer = &mixer;
    auto world = std::make_unique<city::drive>(services);
    game = world.get();
    game->print = [this](const std::string& line) { lines.push_back(line); };
    game->report_error = [this](const std::string& line) { errors.push_back(line); };
    tree.set_current_scene(std::move(world));
    return *game;
  }

  // One frame of `dt` seconds on the clock, straight to the frame update.
  void frame(double dt) {
    clock.advance_seconds(dt);
    game->frame(dt);
  }
};

// The main object on a real backend, for the picture tests: its own scene tree, loop, physics and
// a hand-driven clock, with its diagnostic lines silenced and no settings file.
struct BackendWorld {
  engine::ManualClock clock{1000000};
  engine::SceneTree tree;
  engine::MainLoop loop;
  engine::PhysicsWorld physics;
  engine::DesktopPageBridge page;
  city::drive* game = nullptr;

  BackendWorld(engine::Backend& backend, std::string data) : loop(backend, tree) {
    engine::set_clock(&clock);
    city::drive_services services{loop, physics, page, {}, std::move(data), false, {}};
    auto world = std::make_unique<city::drive>(services);
    game = world.get();
    game->print = [](const std::string&) {};
    tree.set_current_scene(std::move(world));
  }
  ~BackendWorld() {
    tree.set_current_scene(nullptr);
    engine::set_clock(nullptr);
  }
  BackendWorld(const BackendWorld&) = delete;
  BackendWorld& operator=(const BackendWorld&) = delete;
};

}  // namespace city_test
