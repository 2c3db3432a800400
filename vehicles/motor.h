// Engine and tyre sound of the player's vehicle: two one-second loops synthesised on first use and
// played through the game's mixer, their pitch and volume set on every physics step from the engine
// revolutions, the gear change, the wheel slip, the speed and the rain. Off until the player switches
// it on. The same component carries the car's base drive acceleration by body style.
#pragma once

#include <array>
#include <memory>

#include "engine/scene/audio_mixer.h"

namespace city {

class powertrain;

class motor {
 public:
  // Samples per second of both loops, and the length of each loop in samples (one second).
  static constexpr int RATE = 16000;
  // Engine pitch factor by vehicle style: the six car body styles, then the motorcycle as 6.
  static constexpr std::array<float, 7> PITCH{1.0f, 0.91f, 1.26f, 0.78f, 0.86f, 1.13f, 1.48f};
  // The car's base drive acceleration by body style, m/s² (the motorcycle's is the physics step's).
  static constexpr std::array<float, 6> POWER{8.0f, 7.45f, 9.55f, 7.15f, 6.6f, 8.75f};
  // The volume both loops start from the first time they play, dB.
  static constexpr float START_DB = -64.0f;
  // Seed of the noise generator at the start of each loop: both loops share one noise sequence.
  static constexpr unsigned SEED = 55031;

  bool enabled = false;  // "sound" of the settings file; the phone switches it
  // Two non-positional players: loop, volume in dB and pitch factor each.
  engine::AudioPlayer engine;
  engine::AudioPlayer tyres;

  // The mixer both players play through; none keeps the component silent.
  void setup(engine::AudioMixer* mixer);

  // One loop of RATE mono 16-bit samples: the engine's harmonics or, with `tyre`, the tyres' hiss and
  // whine. Every tone has a whole number of cycles a second, so the loop joins without a click.
  static std::shared_ptr<const engine::AudioStream> sample(bool tyre);

  // One step of sound: dt in seconds, the signed forward speed and the sideways slide speed in m/s,
  // style 0..5 the car's body or 6 the motorcycle, the throttle held, rain, and the gearbox's revs,
  // spin and shift cut. Silent (and quiet) while not enabled.
  void tick(float dt, float speed, float slip, int style, bool gas, bool wet, const powertrain& box);

  // Stops both players if they play; the loops and the last volumes stay.
  void quiet();
  bool playing() const;
  bool built() const { return built_; }

 private:
  bool built_ = false;
};

}  // namespace city
