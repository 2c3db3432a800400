// The map screen on the overlay layer: the arrival overview that opens a game and the in-game map.
// For now it draws no chart and no controls; it keeps its state, so an arrival begins (hiding the
// vehicle) and the in-game map opens and closes, and a landing never completes. An arrival makes
// the aerial model (`sky`) under the main object, loads its survey, places it over the entry centre
// at the default aerial span and builds its tiles each frame, so the city shows from the air.
#pragma once

#include "engine/core/input.h"
#include "engine/render/canvas.h"
#include "maps/arrival.h"
#include "maps/map_tab.h"
#include "maps/skyline.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace city {

class drive;

class vista : public engine::CanvasItem {
 public:
  // Whether the map screen draws anything yet. An open screen takes every input, so until it draws,
  // the player's ways into it (the M key, a touch on the minimap's disc) leave it closed; building
  // the screen lifts this. The arrival overview of a map start opens it regardless.
  static constexpr bool DRAWS = false;
  // Aerial tile budgets of a frame: while nothing is touched and no zoom eases, and otherwise.
  static constexpr int64_t PREPARING_BUDGET_US = 5600;
  static constexpr int64_t TILE_BUDGET_US = 2350;
  static constexpr int PREPARING_TICKS = 3;  // tile ticks a frame at most while preparing
  static constexpr float SHOWN_SPAN = 580.0f;  // the aerial model shows beyond this span

  struct Blend {
    double remaining = 0.0;  // seconds left of an eased zoom
  };

  vista();

  bool continuous_city = false;  // live street traffic in the aerial view
  bool arriving = false;
  bool waiting_for_entry = false;
  std::string requested;  // the pending landing request, "" none
  std::unique_ptr<city::map_tab> tab;
  std::map<int, engine::vec2> fingers;
  Blend blend;
  float metres = 1.0f;
  engine::vec2 size{0.0f};
  engine::vec2 focus{engine::INF, engine::INF};
  engine::vec2 entry_centre{0.0f};
  skyline* sky = nullptr;
  city::arrival launch;
  int place_id = -1;  // the shore place chosen on the map, -1 none

  void setup(drive& game, bool map_tab_mode = false);
  void layout(engine::vec2 screen);
  void begin(engine::vec2 point, bool hand_off = false);
  void open(engine::vec2 point = {engine::INF, engine::INF});
  void close();
  bool shown() const { return visible; }
  void handle(const engine::InputEvent& event);
  void action(const std::string& key);
  void choose_place(int index);
  void move_to(engine::vec2 centre, float metres_per_pixel);
  // The survey of the arrival: the aerial model's rasters, cover and materials; daylight.
  void load_survey();
  void reveal_survey();
  // Metres per canvas pixel of the default aerial view for a canvas of `canvas` pixels.
  static float flight_span(engine::vec2 canvas);
  void tick(double dt);
  void landing_tick();
  void trim_memory();

 private:
  // The aerial view over `where` at the default span.
  void fly_to(engine::vec2 where);
  void build_tiles();

  drive* game_ = nullptr;
  bool heads_up_shown_ = true;  // the heads-up layer's visibility before the map opened
};

}  // namespace city
