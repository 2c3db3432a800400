// The walk job of the minimap (its `walk`): on foot, visit a "Кофейня", a "Книжный" and a "Цветы"
// shop window, either by free search among the shop doors of the resident quarters or along a
// guided trail with a one-second stop at each door.
//
// The door index `blocks` holds, for each resident quarter in the order the quarters were
// assembled, the shop doors of its shop window rows; the main object drops a quarter's doors when
// the quarter is streamed out, so a free search only ever sees resident doors. A row gives no door
// when a number it uses is not finite, its theme does not round to 0..2 or its landing point lies
// outside the district square. The interiors' door finder reads the same index.
//
// `track` runs once per minimap update (0.083 s): it visits a door whose zone the player stands in
// (free) or that he stood still at for a second (guided), and picks the next target; `guide` writes
// the guided arrow text and `caption` the status line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"

namespace city {

class stroll {
 public:
  static constexpr std::array<std::string_view, 3> NAMES{"Кофейня", "Книжный", "Цветы"};
  static constexpr engine::vec2 ORIGIN{-491.0f, -684.0f};
  static constexpr std::array<float, 3> HEIGHTS{46.78f, 39.63f, 35.99f};
  // One trail per theme, relative to ORIGIN; the last point is the door's landing point.
  struct Trail {
    std::array<engine::vec2, 5> points;
    size_t count;
  };
  static constexpr std::array<Trail, 3> TRAIL{{
      {{{{28.0f, -5.0f}, {95.0f, -53.0f}, {108.44f, -54.23f}}}, 3},
      {{{{122.0f, -58.0f}, {150.0f, -60.0f}, {155.0f, -58.0f}, {160.0f, -52.0f}, {169.31f, -41.39f}}}, 5},
      {{{{165.0f, -33.0f}, {163.0f, -28.0f}, {163.0f, -23.0f}, {149.2f, -5.64f}}}, 4},
  }};
  static constexpr size_t ROW = 16;               // floats of a shop window row
  static constexpr float DOOR_DROP = 1.7f;        // the door stands this far below the window's origin
  static constexpr float LANDING = 1.6f;          // metres along the facing to the standing point
  static constexpr engine::vec2 SQUARE_CENTRE{-500.0f, -675.0f};
  static constexpr float SQUARE_HALF = 960.0f;    // doors are kept with their landing point inside
  static constexpr float ZONE_DEPTH = 3.35f, ZONE_SIDE = 1.85f, ZONE_HEIGHT = 1.55f;
  static constexpr double FREE_FLASH = 1.4, GUIDED_FLASH = 1.15;  // s a visit text stays
  static constexpr double HOLD = 1.0;             // s to stand still at a guided door
  static constexpr float NEAR_GOAL = 3.0f;        // m from the guided goal that count as there
  static constexpr float LEG_REACH = 3.0f;        // m from a trail point that count as passed
  static constexpr float DOOR_MATCH = 0.4f;       // m between a trail end and its baked door
  static constexpr int SHOPS = 3;

  struct Door {
    engine::vec3 position{0.0f};
    engine::vec3 facing{0.0f};  // (x, 0, z), not normalised
    int theme = 0;
    engine::vec3 landing() const { return position + facing * LANDING; }
    // Whether `p` stands in the door zone: in front of the door, within its width and height.
    bool holds(const engine::vec3& p) const;
  };

  // The doors of the resident quarters, in the order the quarters were added.
  class door_index {
   public:
    using entry = std::pair<int, std::vector<Door>>;
    void erase(int id);
    // The quarter's list replaced (kept in its place), or added at the end.
    void put(int id, std::vector<Door> doors);
    const std::vector<Door>* find(int id) const;
    size_t count(int id) const { return find(id) != nullptr ? 1 : 0; }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    std::vector<entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<entry>::const_iterator end() const { return entries_.end(); }

   private:
    std::vector<entry> entries_;
  };

  bool active = false;
  bool course = false;  // the guided trail
  uint32_t visited = 0;  // bit per theme
  int count = 0;         // shops visited, 0..3
  int kind = -1;         // the current target's theme, -1 none
  engine::vec3 goal{engine::INF};
  float metres = 0.0f;   // to the target
  bool at_door = false;  // the player stands in the target's door zone
  double hold = 0.0;     // s stood still in the door zone (guided)
  int leg = 0;           // the trail point walked to
  std::string directions;
  std::string flash;     // a visit text ...
  double flash_time = 0.0;  // ... and its seconds left
  door_index blocks;

  // The quarter's shop window rows (16 floats each) become its door list.
  void include_block(int id, const std::vector<float>& shops);
  void start(bool guided);
  void stop();
  // One update: `point` the player, `can_visit` on foot and not boarding, seated or in the air,
  // `still` the body's step speed is below 0.3 m/s. Stops the walk after the third visit.
  void track(const engine::vec3& point, bool can_visit, double dt, bool still);
  // The guided arrow text from the camera's horizontal forward direction and the player's (x, z).
  void guide(engine::vec2 forward, engine::vec2 here);
  std::string caption() const;
  // The trail point `i` of theme `theme` in world (x, z).
  static engine::vec2 trail_point(int theme, size_t i);

 private:
  void search(const engine::vec3& p, bool visiting);
  void follow(const engine::vec3& p, bool standing, double dt);
  void visit(int theme, double seconds);
};

}  // namespace city
