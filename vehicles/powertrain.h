// The automatic gearbox of the player's vehicle: reverse and four forward gears chosen by road speed
// with a downshift hysteresis, a torque cut while a shift is under way, wheelspin on loose surfaces,
// and the engine speed that the rev dial, the readout and the engine sound follow.
#pragma once

#include <array>

namespace city {

class powertrain {
 public:
  // Rows 0..5 are the car's body styles, row 6 the motorcycle.
  static constexpr int ROWS = 7;
  static constexpr int MOTORCYCLE = 6;
  // Road speeds of the upshifts 1→2, 2→3 and 3→4, m/s.
  static constexpr std::array<std::array<float, 3>, ROWS> UPSHIFT{{{6.6f, 13.0f, 20.0f},
                                                                   {6.1f, 12.2f, 19.2f},
                                                                   {8.1f, 15.2f, 22.3f},
                                                                   {5.5f, 11.8f, 18.0f},
                                                                   {5.8f, 12.0f, 18.5f},
                                                                   {7.5f, 14.4f, 21.5f},
                                                                   {7.0f, 14.0f, 21.0f}}};
  static constexpr std::array<float, ROWS> DURATION{0.16f, 0.19f, 0.095f, 0.21f, 0.205f, 0.117f, 0.09f};  // s
  static constexpr std::array<float, ROWS> REDLINE{6500.0f, 6200.0f, 7600.0f, 5500.0f,
                                                   5950.0f, 6900.0f, 9600.0f};  // rpm
  static constexpr float IDLE = 830.0f;                                         // rpm
  static constexpr int REVERSE = 0;
  static constexpr int TOP = 4;

  int gear = 1;             // 0 is reverse ("R"), 1..4 the forward gears
  float rpm = IDLE;         // engine speed
  float revs = 0.0f;        // (rpm - IDLE) / (REDLINE - IDLE)
  float shift_left = 0.0f;  // seconds left of the current shift
  float shift_cut = 0.0f;   // 0..1, depth of the torque cut now
  float torque = 1.0f;      // drive multiplier, 1 - 0.49 shift_cut
  float spin = 0.0f;        // wheelspin, m/s of extra wheel surface speed
  int last_style = -1;      // the row used last; -1 makes the next tick choose a gear afresh

  void reset();

  // One physics step. style 0..6 (6 the motorcycle); speed is the signed forward speed; gas, braking
  // and locked (handbrake) are this step's controls; grip is the value the steering receives.
  void tick(float dt, int style, float speed, bool gas, bool braking, float grip, bool locked);
};

}  // namespace city
