// The minimap of the heads-up layer: a heading-up disc of the streets around the car or the walker,
// and everything that guides the player over the road network. It plans routes on the city's street
// graph (`vlad::directions`), re-plans when the player strays, writes the one-line status texts,
// takes over on foot for the last stretch after parking (`promenade`), prepares the route to the
// host's event while the street graph is built in 1600 µs slices, keeps the host's map marks with
// their tags above the street, and points the road shader at the next route point ("beacon").
//
// The work of `tick` runs at most every UPDATE seconds; only the result countdown and the graph
// slices run on every step. Marks arrive as JSON text (the desktop's state frame through the host
// link, the page's `cityMarkers` on the web): a mark is kept only when every number is finite, it
// lies in the world rectangle and its kind is a whole number 0..3; at most MARKS are kept and
// anything else is skipped, so no text can make the minimap do unbounded work.
//
// The two jobs live here too. The courier run follows `line`, 61 points 8 m apart and 4 m to the
// right of the traffic ring from its point nearest the start (offsets wrap round the closed ring),
// past four checkpoints; it is stepped on every physics step, points the road shader's beacon at the
// next checkpoint and ends with `completed(0)`. The walk job (`walk`, maps/stroll.h) is stepped with
// the other update work and ends with `completed(1)`; while it has a target within 60 m in plain
// view, the door pin (`entrance`) stands over the 3D door. The stage's floor carries its glyph;
// the race's next gate (`race`) gets a line and a ring; the friends layer waits for the room.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/heads_up.h"
#include "engine/core/page_bridge.h"
#include "engine/data/curve.h"
#include "engine/render/canvas.h"
#include "engine/scene/camera.h"
#include "engine/scene/shader_material.h"
#include "maps/stroll.h"

namespace city {

class vlad;
class competition;

class radar : public engine::CanvasItem {
 public:
  static constexpr float RADIUS = 71.0f;              // the disc, in minimap units before the layout's scale
  static constexpr float RANGE = 195.0f;              // metres from the centre to the rim
  static constexpr std::string_view MINT = "71f4da";  // route and guidance ink, the status text
  static constexpr std::string_view GOLD = "ffda82";  // job and trip-stop ink
  static constexpr float CELL = 240.0f;               // street index cells
  static constexpr float ROAD_REACH = 275.0f;         // streamed roads drawn within this of `here`
  static constexpr int ROUTE_SEGMENTS = 58;           // drawn from the current node on
  static constexpr double UPDATE = 0.083;             // seconds between updates
  static constexpr float ARRIVAL = 13.0f;             // metres from the goal that count as there
  static constexpr float WALK_ARRIVAL = 9.0f;         // ... from the walking destination on foot
  static constexpr float OFF_ROUTE = 52.0f;           // metres from the current node before a re-plan
  static constexpr double REPLAN_WAIT = 1.5;          // seconds after a plan before a re-plan
  static constexpr double REPLAN_RETRY = 4.0;         // ... after a failed re-plan
  static constexpr double RESULT_SECONDS = 3.0;       // a route result stays this long
  static constexpr int64_t EVENT_BUDGET_USEC = 1600;  // street graph work a step for the event route
  static constexpr size_t MARKS = 512;
  static constexpr size_t MARKS_TEXT_LIMIT = size_t(1) << 20;  // longer marks texts are malformed
  static constexpr double X_MIN = -9900.0, X_MAX = 13900.0;    // the world rectangle of marks
  static constexpr double Z_MIN = -19900.0, Z_MAX = 11900.0;
  static constexpr float TAG_REACH = 180.0f;  // metres: farther marks get no tag
  // The heights the ground query can answer (its ray runs from 650 m down to -5 m).
  static constexpr float LOWEST_GROUND = -5.0f, HIGHEST_GROUND = 650.0f;
  static constexpr size_t TAGS = 4;

  struct Kind {
    std::string_view tag;     // the tag's name
    std::string_view colour;  // `tint`
  };
  static constexpr std::array<Kind, 4> KINDS{
      {{"Метка", "cbb4ff"}, {"Событие", "ffb955"}, {"Друг", "68ecff"}, {"Эфир", "ff6289"}}};

  // One street of the index: its ends (x, z) and its road kind 1..3.
  struct Segment {
    engine::vec2 a{0.0f}, b{0.0f};
    int kind = 1;
  };

  radar();

  // ---- set by the main object before `setup` ----
  vlad* atlas = nullptr;                // the street graph and the streamed sectors' roads
  engine::PageBridge* page = nullptr;   // the web page (marks); none on the desktop
  engine::CanvasItem* phone = nullptr;  // redrawn when the page's marks change (its map page)
  const competition* race = nullptr;    // the friends room's race: its next gate is drawn
  // The bridge deck height under a point, minus infinity off the decks (`deck_at` of the main object).
  std::function<float(const engine::vec3&)> deck_at;

  // ---- courier run and walk job ----
  static constexpr float RING_LIFT = 36.6f;      // the start point is raised this much to find the ring
  static constexpr float LINE_STEP = 8.0f;       // metres between courier line points
  static constexpr int LINE_POINTS = 61;
  static constexpr float LINE_SIDE = 4.0f;       // metres right of the ring
  static constexpr int CHECKPOINT_EVERY = 15;    // line points between checkpoints
  static constexpr int CHECKPOINTS = 4;
  static constexpr float CHECKPOINT_REACH = 11.0f;
  static constexpr double JOB_RESULT_SECONDS = 5.0;
  static constexpr float PIN_REACH = 60.0f;      // metres: a farther target gets no door pin
  static constexpr float PIN_LIFT = 2.08f;       // the pin stands this far above the goal
  static constexpr float STILL_SPEED = 0.3f;     // m/s of the body that count as standing still
  std::vector<engine::vec2> line;          // the courier line (x, z)
  std::vector<engine::vec3> checkpoints;   // line points 15, 30, 45 and 60 in 3D
  bool mission = false;
  double elapsed = 0.0;                    // s since the run started
  float remaining = 0.0f;                  // horizontal metres from the car to the next checkpoint
  int checkpoint = 0;                      // the next checkpoint, 0..3
  double record = engine::INF;             // the best run of this game, s
  city::stroll walk;
  engine::vec2 entrance{engine::INF};      // the door pin in minimap units, or unset
  // Whether nothing solid (collision layer 1) lies between two points; unset: always clear.
  std::function<bool(const engine::vec3& from, const engine::vec3& to)> clear_sight;
  std::function<void(int task)> completed;

  // ---- marks ----
  std::vector<engine::vec3> marks;        // (x, kind, z), in the host's order
  engine::vec3 entry_event{engine::INF};  // the event mark the player entered for, or unset
  std::string sources;                    // the last marks text applied
  std::function<void()> marks_changed;

  // ---- routing ----
  std::vector<engine::vec2> route;  // street graph node positions; empty: no route
  std::vector<float> distances;     // metres from each node along the rest of the route to the goal
  engine::vec2 goal{engine::INF};
  int leg = 0;                               // the route node steered for
  double reroute = 0.0;                      // seconds until a re-plan is allowed
  engine::vec2 promenade{engine::INF};       // the walk after the drive to `goal`, or unset
  engine::vec3 tracked{engine::INF};         // the mark the route leads to, or unset
  bool guiding_event = false;                // the route goes, or is being prepared, to `entry_event`
  int64_t friend_id = 0;                     // the friend followed (the friends room's peer id), 0 none
  engine::vec2 passenger_stop{engine::INF};  // the trip stop shown to a passenger, or unset
  bool on_deck = false;                      // the subject stands on a bridge deck
  int replans = 0;                           // re-plans made by the guidance (the run harness reports them)

  // ---- position, refreshed by each update ----
  engine::vec2 here{0.0f};
  engine::vec2 nose{0.0f, 1.0f};     // the subject's forward axis, horizontal part, not normalised
  engine::vec2 parked{engine::INF};  // the player's car while it is shown, else unset
  bool foot = false;
  double last_update = 0.0;  // seconds until the next update; 0 forces one

  // ---- heads-up elements, beside the minimap in its layer from `setup` on ----
  speed_line* status = nullptr;            // the status line (never null)
  std::array<speed_line*, TAGS> events{};  // the mark tags (never null), hidden until placed
  double result_time = 0.0;                // seconds before a result text is cleared

  // The district's street list (point pairs, the first point's height the road kind), the traffic
  // ring, the start point, the road material (its "beacon"), the 3D camera and the ground height
  // query. Call once, after the minimap is in the heads-up layer.
  void setup(const std::vector<engine::vec3>& streets, const engine::Curve3D& path, const engine::vec3& start,
             const engine::ShaderMaterialRef& road, engine::Camera& camera,
             std::function<float(const engine::vec3&)> height_at);
  // `factor` scales the heads-up layer, `top` is its top margin.
  void layout(engine::vec2 screen, float factor, float top);
  // `subject` the player's body on foot or boarding, else the vehicle; `car` the vehicle; `walking`
  // on foot or boarding; `can_visit` standing on foot, not boarding, seated or in the air; `still`
  // the body's step speed is below STILL_SPEED.
  void tick(double dt, engine::Node* subject, engine::Node* car, bool walking, bool can_visit, bool still = false);

  // Plans a route from `here` to `end`, leading to the mark `mark` (unset: none) and following the
  // friend `friend_of` (0: none). False, changing nothing, while a job runs or without a road path.
  bool navigate(engine::vec2 end, engine::vec3 mark = engine::vec3(engine::INF), int64_t friend_of = 0);
  void cancel_route();
  // Guidance to the host's entry event on foot (after a walking landing).
  void begin_event_route();
  bool preparing_event() const;
  float route_metres() const;

  void replace_marks(const std::string& text);
  // Web: applies the page's marks text when it changed.
  void symbols();
  static engine::Color tint(int kind);

  // Heading-up projection of a world point (x, z) to minimap units.
  engine::vec2 project(engine::vec2 world) const;

  // Starts or stops the courier run (a walk job stops).
  void toggle();
  // Starts or stops the walk job, guided or free; nothing while the courier run is on.
  void toggle_walk(bool guided = false);
  // The courier run's work of one physics step: checkpoints, delivery, beacon and status.
  void courier_step(double dt, const engine::Node* car, bool walking);

  void draw(engine::Canvas& canvas) override;

  // The street index: 240 m cell -> the segments whose midpoint lies in it.
  std::map<std::pair<int, int>, std::vector<Segment>> streets;

 private:
  void say(const std::string& text, double seconds = 0.0);
  void set_beacon(engine::vec4 value);
  void guide();
  void place_tags();
  void walk_step(const engine::vec3& at, bool can_visit, bool still);
  void place_pin();
  void draw_courier(engine::Canvas& canvas) const;
  void draw_walk(engine::Canvas& canvas) const;
  bool could_show(const engine::vec3& mark, float distance) const;
  void strip(engine::Canvas& canvas, engine::vec2 a, engine::vec2 b, engine::Color colour, float width) const;

  engine::ShaderMaterialRef road_;
  engine::Camera* camera_ = nullptr;
  std::function<float(const engine::vec3&)> height_at_;
  engine::vec2 screen_{0.0f};
  float scale_ = 1.0f;
  // The status line and the tags until `setup` hands them to the heads-up layer.
  std::vector<std::unique_ptr<engine::Node>> unplaced_;
};

}  // namespace city
