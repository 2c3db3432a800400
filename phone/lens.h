// Photo mode (the main object's `lens`): a full-screen overlay on the overlay layer that stops the
// game, lets the player fly the main camera around the spot where the walker or the car stands and
// take pictures into an album of four shots, kept in memory until the game ends.
//
// While it is shown it takes every input (the main object's dispatcher hands it each event through
// `handle`), the physics step only calls `move` (and refreshes the lamp pool now and then) and the
// frame loop stops after the friends room. The camera flies at 6.6 m/s, never more than 48 m from
// `anchor` nor lower than 0.42 m above the ground; its rotation is always (pitch, yaw, 0). Opening
// saves the camera's transform and field of view and the visibility of the car body, the avatar,
// the cockpit, the heads-up layer and the weather particles; closing gives all of them back.
//
// Drawing and hit tests are in units scaled by `factor` (1.59 on an upright screen, else 1): a
// press at screen point p hits the key whose rectangle (`hits`, rebuilt at every drawing) holds
// p / factor. While a capture waits for its frame, or the controls are hidden for a clean view,
// nothing is drawn and no key can be hit.
//
// A capture reads back the next drawn frame through the main object (`read_next_frame`): a frame
// whose longer side exceeds 1440 px is scaled down to 1440, converted to 8-bit RGB and appended to
// the album, the oldest of four dropping out. `serial` counts openings and closings, so a capture
// still waiting when photo mode closes is dropped without a word.
#pragma once

#include "engine/core/input.h"
#include "engine/core/math.h"
#include "engine/data/image.h"
#include "engine/render/canvas.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace city {

class drive;

class lens : public engine::CanvasItem {
 public:
  static constexpr const char* MINT = "78f5d6";  // "Снять" and "Камера"
  static constexpr const char* BACKDROP = "081525";  // behind a shot in the album view
  static constexpr size_t ALBUM = 4;
  static constexpr int LONGEST = 1440;         // px: a shot's longer side at most
  static constexpr float REACH = 48.0f;        // m from the anchor
  static constexpr float CLEARANCE = 0.42f;    // m above the ground at least
  static constexpr float SPEED = 6.6f;         // m/s
  static constexpr float MOST_STEP = 0.5f;     // m a physics step at most
  static constexpr float TILT = 1.47f;         // rad either way
  static constexpr float WIDEST = 84.0f, NARROWEST = 18.0f, ZOOM_STEP = 6.0f;  // degrees
  static constexpr float START_FOV = 46.0f;
  static constexpr float TURN_PIXELS = 460.0f;  // scaled px of drag for one radian
  static constexpr float PORTRAIT = 1.59f;
  static constexpr float ANCHOR_RISE = 1.12f;
  static constexpr float BACK_ON_FOOT = 3.52f, BACK_IN_CAR = 6.61f, RISE = 1.14f, ASIDE = 2.61f;
  static constexpr float KEY_WIDTH = 54.0f, KEY_HEIGHT = 49.0f;
  static constexpr const char* HINT = "Проведи по экрану, чтобы повернуть камеру";
  static constexpr const char* STORED = "Снимок в альбоме до выхода из игры";
  static constexpr const char* UNAVAILABLE = "Снимок недоступен";
  static constexpr const char* AIM = "aim";

  // Movement keys and their directions in the camera's frame.
  struct Step {
    std::string_view key;
    engine::vec3 direction;
  };
  static constexpr std::array<Step, 6> STEPS{{{"left", {-1.0f, 0.0f, 0.0f}},
                                              {"right", {1.0f, 0.0f, 0.0f}},
                                              {"ahead", {0.0f, 0.0f, -1.0f}},
                                              {"back", {0.0f, 0.0f, 1.0f}},
                                              {"up", {0.0f, 1.0f, 0.0f}},
                                              {"down", {0.0f, -1.0f, 0.0f}}}};

  struct Finger {
    std::string key;  // a movement key held down, or "aim"
    engine::vec2 last{0.0f};
    bool operator==(const Finger&) const = default;
  };

  lens();

  // ---- state read elsewhere (the performance budget, the run harness) ----
  std::map<int, Finger> fingers;  // pointer id (a touch's finger index, the mouse -1) -> its key
  bool capturing = false;         // a capture waits for its frame
  bool moving = false;            // the camera moved on this step
  bool clean = false;             // the controls are hidden for a clean view
  int index = -1;                 // the shot shown, -1 the live camera
  std::vector<engine::ImageRef> shots;  // the album, oldest first, RGB8
  std::string note;               // the line under the top row; empty shows the hint
  uint64_t serial = 0;            // openings and closings
  engine::vec3 anchor{0.0f};
  float yaw = 0.0f, pitch = 0.0f;
  float factor = 1.0f;
  engine::vec2 screen{0.0f};
  std::vector<std::pair<std::string, engine::Rect2>> hits;  // key -> rectangle, unscaled units
  engine::BoxStyle panel;

  void setup(drive& game);
  void layout(engine::vec2 screen_size);
  void open();
  void close();
  void forget();
  void handle(const engine::InputEvent& event);
  void move(double dt);
  void capture();
  void press(int id, engine::vec2 point);
  void drag(int id, engine::vec2 point);

  void draw(engine::Canvas& canvas) override;

  // A read-back frame as the album keeps it: scaled down by its longer side / 1440 when that side
  // exceeds 1440 px (sizes to the nearest pixel), then 8-bit RGB.
  static engine::Image develop(const engine::Image& frame);
  // The keys shown, in table order, with their labels and rectangles (unscaled units).
  struct Key {
    std::string id;
    std::string label;
    engine::Rect2 rect;
  };
  std::vector<Key> keys() const;

 private:
  struct Saved {
    engine::Transform3D transform;
    float fov = 75.0f;
    bool body = false, avatar = false, dashboard = false, heads_up = false, particles = false;
  };
  void finish_capture(uint64_t taken, std::optional<engine::Image> frame);
  void turn_to(float new_pitch, float new_yaw);
  bool held(engine::Key key) const;

  drive* game_ = nullptr;
  Saved saved_;
};

}  // namespace city
