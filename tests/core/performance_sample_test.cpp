// The performance sample: its report's numbers from a list of intervals, and the whole run through
// the main loop on flat ground: warm-up, restart at the start, the pedal script, the "SAMPLE " line,
// the web page's copy, and the desktop's picture and exit codes.
#include "tests/core/vehicle_road.h"

#include "engine/data/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using city::drive;
using city_test::Road;
using engine::vec3;

TEST(SampleReport, CompactSortedKeysAndTheNumbersOfTheIntervals) {
  struct Case {
    std::vector<double> intervals;  // ascending, ms
    float distance;
    std::string distance_text;  // rounded to 0.1 m
    std::string numbers;  // the report from "fps" to "p95_ms", in key order
  };
  const Case cases[] = {
      // 1000 x 4 / 70 = 57.14 fps; median at index 2, p95 at index floor(3.8) = 3.
      {{10.0, 10.0, 20.0, 30.0}, 123.456f, "123.5", "\"fps\":57.1,\"frames\":4,\"gpu_bytes\":5000000000,\"median_ms\":20,\"p95_ms\":30"},
      // One interval is both the median and the 95th percentile.
      {{16.667}, 0.04f, "0", "\"fps\":60,\"frames\":1,\"gpu_bytes\":5000000000,\"median_ms\":16.667,\"p95_ms\":16.667"},
      // 20 intervals: p95 at index 19, the slowest.
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 40}, 118.0f, "118",
       "\"fps\":87,\"frames\":20,\"gpu_bytes\":5000000000,\"median_ms\":11,\"p95_ms\":40"},
  };
  drive::SampleFacts facts;
  facts.platform = "Linux";
  facts.viewport = {1280.0f, 720.0f};
  facts.renderer = "gl_compatibility";
  facts.driver = "llvmpipe";
  facts.draw_calls = 42;
  facts.gpu_bytes = 5000000000ull;  // beyond 32 bits
  for (const Case& c : cases) {
    facts.distance = c.distance;
    const std::string report = drive::sample_report(drive::FrameTally::of(c.intervals), facts);
    EXPECT_EQ(report, "{\"distance_m\":" + c.distance_text +
                          ",\"draw_calls\":42,\"driver\":\"llvmpipe\"," + c.numbers +
                          ",\"platform\":\"Linux\",\"renderer\":\"gl_compatibility\","
                          "\"viewport\":\"(1280, 720)\"}")
        << report;
  }
}

// Two million intervals of a fast headless run keep a few hundred entries, and the tally answers the
// places of the ascending list exactly.
TEST(SampleReport, ATallyOfMillionsOfIntervalsStaysSmallAndExact) {
  drive::FrameTally tally;
  std::vector<int64_t> all;
  uint32_t x = 12345;
  for (int i = 0; i < 2'000'000; ++i) {
    x = x * 1664525u + 1013904223u;
    const int64_t usec = 3 + (x >> 24) % 200 + (i % 100000 == 0 ? 40000 : 0);  // a slow frame now and then
    tally.add(usec);
    all.push_back(usec);
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(tally.size(), all.size());
  EXPECT_LE(tally.distinct(), 400u);
  for (const size_t at : {size_t{0}, all.size() / 2, all.size() * 95 / 100, all.size() - 1})
    EXPECT_EQ(tally.at(at), static_cast<double>(all[at]) / 1000.0) << at;
  int64_t sum = 0;
  for (int64_t v : all) sum += v;
  EXPECT_EQ(tally.sum_ms(), static_cast<double>(sum) / 1000.0);
}

// The frames of a run on the simulated 60 Hz clock until the loop ends or `limit` frames passed.
int run(Road& road, int limit) {
  int i = 0;
  for (; i < limit && !road.world.loop.exit_requested(); ++i) {
    road.world.clock.advance_seconds(Road::STEP);
    road.world.loop.iterate(road.world.clock.now_seconds());
  }
  return i;
}

std::vector<std::string> sample_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    if (line.rfind("SAMPLE ", 0) == 0) out.push_back(line.substr(7));
  }
  return out;
}

// The whole sample on flat open ground: 15 frames of warm-up, the car put back at the start with the
// traffic clock at zero, then the script drives it; 13 s later one report, and the desktop ends.
TEST(PerformanceSample, WarmsUpRestartsDrivesAndReportsOnce) {
  Road road(1.0f, {"--sample"});
  drive& game = road.game;
  ASSERT_TRUE(game.sampling);
  game.reset_drive(drive::START + vec3(30.0f, 0.0f, 0.0f), drive::HEADING);
  game.road_time = 50.0;
  run(road, 15);
  EXPECT_EQ(game.warm_frames, drive::WARM_FRAMES);
  EXPECT_EQ(game.sample_time, 0.0);
  run(road, 1);
  EXPECT_GT(game.sample_time, 0.0);
  const vec3 at = game.vehicle->global_position();
  EXPECT_NEAR(at.x, drive::START.x, 0.01f);
  EXPECT_NEAR(at.z, drive::START.z, 0.01f);
  EXPECT_LT(game.road_time, 0.05);
  // Standing until 3 s, gas until 8.4 s, brake until 9.8 s.
  run(road, 170);
  EXPECT_NEAR(game.speed, 0.0f, 0.01f);
  EXPECT_TRUE(game.sample_frames.empty()) << "nothing recorded before 3 s";
  run(road, 60);
  EXPECT_GT(game.speed, 3.0f);
  const int left = run(road, 2000);
  ASSERT_TRUE(road.world.loop.exit_requested());
  EXPECT_EQ(road.world.loop.exit_code(), 0);
  EXPECT_NEAR(left, 60 * 13 - 230, 3) << "the report comes 13 s after the start";
  EXPECT_FALSE(game.sampling);

  const std::vector<std::string> reports = sample_lines(road.world.lines);
  ASSERT_EQ(reports.size(), 1u);
  const std::optional<engine::Json> report = engine::json_parse(reports[0]);
  ASSERT_TRUE(report && report->is_object()) << reports[0];
  std::set<std::string> keys;
  for (const auto& [key, value] : report->items()) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"distance_m", "draw_calls", "driver", "fps", "frames", "gpu_bytes",
                                         "median_ms", "p95_ms", "platform", "renderer", "viewport"}));
  // 10 s of frames at 60 Hz.
  EXPECT_NEAR((*report)["frames"].get<double>(), 600.0, 2.0);
  EXPECT_NEAR((*report)["fps"].get<double>(), 60.0, 0.05);
  EXPECT_NEAR((*report)["median_ms"].get<double>(), 16.667, 0.001);
  EXPECT_LE((*report)["median_ms"].get<double>(), (*report)["p95_ms"].get<double>());
  EXPECT_EQ((*report)["viewport"], "(1280, 720)");
  EXPECT_EQ((*report)["renderer"], "gl_compatibility");
  // 5.4 s of gas and 1.4 s of brake by the driving law on dry flat ground.
  const double distance = (*report)["distance_m"].get<double>();
  EXPECT_GE(distance, 110.0);
  EXPECT_LE(distance, 140.0);
  // Measured along the ground: the street lies 1 m above START's height of 0.
  const vec3 end = game.vehicle->global_position();
  EXPECT_GT(end.y, 0.5f);
  EXPECT_NEAR(distance, glm::length(engine::vec2(end.x - drive::START.x, end.z - drive::START.z)), 0.06);
}

// The web page gets the report as "data-sample", the same text as the line, and the game goes on
// with the player's pedals.
TEST(PerformanceSample, TheWebPageKeepsTheReportAndTheGameCarriesOn) {
  Road road(1.0f, {"--sample"}, true);
  run(road, 60 * 14);
  EXPECT_FALSE(road.world.loop.exit_requested());
  EXPECT_FALSE(road.game.sampling);
  const std::vector<std::string> reports = sample_lines(road.world.lines);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(road.world.page.attribute("data-sample"), reports[0]);
  run(road, 120);
  EXPECT_FALSE(road.world.loop.exit_requested());
  EXPECT_EQ(sample_lines(road.world.lines).size(), 1u);
  drive::Controls c;
  road.game.test_pedals(c);
  EXPECT_FALSE(c.throttle || c.brake) << "the script let go of the pedals";
}

// The desktop's picture is the frame drawn after the report; a picture that is not written ends
// the process with 9 and one error line, never 0.
TEST(PerformanceSample, ThePictureOfTheNextFrameAndItsExitCode) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int service;  // 0 none, 1 saves, 2 fails
    int code;
    int saves;
  };
  const Case cases[] = {
      {"saved", {"--sample", "out.png"}, 1, 0, 1},
      {"not writable", {"--sample", "/nowhere/out.png"}, 2, drive::PICTURE_NOT_SAVED, 1},
      {"no renderer", {"--sample", "out.png"}, 0, drive::PICTURE_NOT_SAVED, 0},
      {"no picture named", {"--sample"}, 1, 0, 0},
      {"an option is no picture name", {"--sample", "--mobile-budget"}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> saved;
    uint64_t drawn_at_report = 0;
    Road* road_ptr = nullptr;
    auto save = [&](const std::string& path) {
      saved.push_back(path);
      // Drawn and not yet presented: the frame after the report's.
      if (road_ptr != nullptr) {
        EXPECT_EQ(road_ptr->world.backend.frames_presented(), drawn_at_report) << c.what;
      }
      return c.service == 1;
    };
    Road road(1.0f, c.args, false, c.service == 0 ? std::function<bool(const std::string&)>() : save);
    road_ptr = &road;
    int frames = 0;
    while (frames < 60 * 15 && !road.world.loop.exit_requested() && sample_lines(road.world.lines).empty()) {
      frames += run(road, 1);
      drawn_at_report = road.world.backend.frames_presented();
    }
    ASSERT_EQ(sample_lines(road.world.lines).size(), 1u) << c.what;
    if (c.args.size() == 1 || c.args[1].rfind("--", 0) == 0) {
      EXPECT_TRUE(road.world.loop.exit_requested()) << c.what << ": ends right after the line";
    }
    run(road, 5);
    ASSERT_TRUE(road.world.loop.exit_requested()) << c.what;
    EXPECT_EQ(road.world.loop.exit_code(), c.code) << c.what;
    EXPECT_EQ(static_cast<int>(saved.size()), c.saves) << c.what;
    if (c.saves > 0) {
      EXPECT_EQ(saved[0], c.args[1]) << c.what;
    }
    // The small district has no quarter files: streaming reports those; the picture's line is ours.
    std::vector<std::string> picture_lines;
    for (const std::string& line : road.world.errors) {
      if (line.rfind("Cannot save", 0) == 0) picture_lines.push_back(line);
    }
    if (c.code == drive::PICTURE_NOT_SAVED) {
      EXPECT_EQ(picture_lines, std::vector<std::string>{"Cannot save the sample picture to " + c.args[1]}) << c.what;
    } else {
      EXPECT_TRUE(picture_lines.empty()) << c.what;
    }
  }
}

// A map start measures nothing while the map screen shows: those frames end before the sample.
TEST(PerformanceSample, AMapStartWaitsForTheLanding) {
  city_test::World world;
  drive& game = world.start({"--arrival", "--sample"});
  ASSERT_TRUE(game.started);
  for (int i = 0; i < 40; ++i) world.frame(1.0 / 60.0);
  EXPECT_EQ(game.warm_frames, 0);
  EXPECT_EQ(game.sample_time, 0.0);
}

}  // namespace
