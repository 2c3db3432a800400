// The engine sound through the main object: the vehicle integration ticks it only while it is on and
// someone drives, the frame loop silences it behind every overlay, on foot, in a friend's car and
// when it is switched off, the focus loss silences it, and the phone's rows switch it.
#include "tests/core/vehicle_road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using city::drive;
using city::motor;
using city_test::Road;

bool mixes_sound(engine::AudioMixer& mixer) {
  std::vector<int16_t> out(4800);
  mixer.mix(out.data(), static_cast<int>(out.size()), 48000);
  return std::any_of(out.begin(), out.end(), [](int16_t v) { return v != 0; });
}

TEST(EngineSound, DrivingPlaysBothLoopsOnlyOnceSwitchedOnWithTheVehiclesRow) {
  Road road;
  drive& game = road.game;
  road.drive(1.0, Road::gas());
  EXPECT_FALSE(game.motor.built());  // off by default: nothing made, nothing played
  EXPECT_EQ(road.world.mixer.active_voices(), 0);
  EXPECT_FALSE(mixes_sound(road.world.mixer));

  game.motor.enabled = true;
  road.drive(1.0, Road::gas());
  EXPECT_TRUE(game.motor.engine.playing());
  EXPECT_TRUE(game.motor.tyres.playing());
  EXPECT_TRUE(mixes_sound(road.world.mixer));
  const auto pitch_of = [&game](int row) {
    return std::clamp((0.83f + 3.48f * game.powertrain.revs) * motor::PITCH[static_cast<size_t>(row)], 0.57f, 5.6f);
  };
  EXPECT_NEAR(game.motor.engine.pitch(), pitch_of(game.coupe->body_style), 1e-5f);
  EXPECT_NEAR(game.motor.tyres.pitch(), 0.68f + 0.016f * std::fabs(game.speed), 1e-5f);

  // The motorcycle plays its own row (the swap waits for a standstill).
  game.speed = 0.0f;
  ASSERT_TRUE(game.motorcycle(true));
  road.drive(0.5, Road::gas());
  EXPECT_NEAR(game.motor.engine.pitch(), pitch_of(6), 1e-5f);

  // Boarding or on foot the integration leaves it alone.
  const float volume = game.motor.engine.volume_db();
  drive::Controls free = Road::gas();
  free.free = true;
  game.integrate(Road::STEP, free);
  EXPECT_EQ(game.motor.engine.volume_db(), volume);
}

TEST(EngineSound, FrameLoopSilencesItBehindOverlaysOnFootOffAndOnFocusLoss) {
  Road road;
  drive& game = road.game;
  game.motor.enabled = true;
  struct Case {
    const char* what;
    bool* flag;
  };
  const Case cases[] = {
      {"phone", &game.handset->visible}, {"map", &game.vista->visible},     {"photo", &game.lens->visible},
      {"layout", &game.editor->visible}, {"suspended", &game.suspended},     {"interior", &game.room->active},
      {"walking", &game.person->walking}, {"switched off", &game.motor.enabled},
  };
  for (const Case& c : cases) {
    road.drive(0.1, Road::gas());
    ASSERT_TRUE(game.motor.playing()) << c.what;
    road.world.frame(0.016);
    EXPECT_TRUE(game.motor.playing()) << c.what;  // driving on, it plays on
    *c.flag = !*c.flag;
    road.world.frame(0.016);
    EXPECT_FALSE(game.motor.playing()) << c.what;
    EXPECT_FALSE(mixes_sound(road.world.mixer)) << c.what;
    *c.flag = !*c.flag;
  }

  // Riding in a friend's car.
  road.drive(0.1, Road::gas());
  game.party.driver = 7;
  road.world.frame(0.016);
  EXPECT_FALSE(game.motor.playing());
  game.party.driver = 0;

  // The next drive restarts both loops at the volumes they had.
  road.drive(0.1, Road::gas());
  const float engine_db = game.motor.engine.volume_db();
  engine::InputEvent lost;
  lost.type = engine::EventType::focus_lost;
  game.input(lost);
  EXPECT_FALSE(game.motor.playing());
  EXPECT_FALSE(mixes_sound(road.world.mixer));
  game.suspended = false;
  road.drive(Road::STEP, Road::gas());
  EXPECT_TRUE(game.motor.playing());
  EXPECT_NEAR(game.motor.engine.volume_db(), engine_db, 1.0f);  // one step on from where it stopped
  EXPECT_GT(game.motor.engine.volume_db(), -30.0f);              // not from -64 dB
}

TEST(EngineSound, ThePhonesSoundRowsFlipTheSwitchAndMarkTheSettings) {
  Road road;
  drive& game = road.game;
  city::handset& phone = *game.handset;
  struct Case {
    int page;
    bool flips;
  };
  const Case cases[] = {{city::handset::GARAGE, true}, {city::handset::TUNING, true}, {4, false}};
  for (const Case& c : cases) {
    phone.open();
    phone.page = c.page;
    phone.dirty = false;
    const bool before = game.motor.enabled;
    phone.trigger("sound");
    EXPECT_EQ(game.motor.enabled, c.flips ? !before : before) << c.page;
    EXPECT_EQ(phone.dirty, c.flips) << c.page;
    phone.visible = false;
  }
}

}  // namespace
