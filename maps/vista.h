// The map screen on the overlay layer: the arrival overview that opens a game and the in-game map.
//
// It shows one of three views under its canvas: the aerial view (the camera placed by the aerial
// model above the centre, the streamed city through the same camera below SHOWN_SPAN: the street
// view), the chart (the relief drawn over the whole canvas, no 3D at all) and the local view (the
// camera straight down, orthographic, over the streamed city; in-game map only). The view kind
// follows from the scale (`view`). Opening saves what the map takes over (camera, heads-up layer,
// shadows, fog) and closing gives it back and streams the city at the player at once.
//
// While shown it takes every input: drags pan, two fingers pinch, the wheel zooms about the
// pointer, and a tap selects by ordered rules (a control, a label, a cluster, a shore place's
// callout, the nearest map mark with its stack, else the point, the stage floor or the nearest
// shore place). "go" hands the selection to the minimap's `navigate`.
//
// Over the view it draws (vista_draw.cpp) the route line, the marks (32 px cluster badges on the
// chart), the shore places, the stage, the parked car and the player's arrow, the selection ring,
// the controls, the compass or the north mark, the scale bar, the locator and the bottom bar, and
// places four kinds of label (vista_labels.cpp). What a draw places is what the next tap tests:
// `hits`, `labels`, `callouts` and `clusters` are rewritten by every draw.
//
// The arrival (vista_landing.cpp): `begin` makes the aerial model (`sky`) under the main object,
// remembers the time of day and the camera's planes, and either loads the survey at once or, for a
// direct entry, keeps the screen blank until an entry is requested, the host sends only a point or
// 0.85 s pass. An entry ("walk", "drive", "start", "residence", ...) is requested by the overview's
// controls or the host's entry array; `landing_tick`, in the physics step, streams the city at the
// site, waits for 9 pedestrians and 9 vehicles, places car and player (the start point or the
// roadside placement `launch`, refused with "Отсюда войти нельзя"), tears the aerial model down,
// gives the street world its camera, shaders and time of day back and tells the minimap.
#pragma once

#include "engine/core/input.h"
#include "engine/render/canvas.h"
#include "engine/scene/camera.h"
#include "maps/arrival.h"
#include "maps/flight_blend.h"
#include "maps/map_tab.h"
#include "maps/skyline.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace city {

class drive;

class vista : public engine::CanvasItem {
 public:
  // Aerial tile budgets of a frame: while nothing is touched and no zoom eases, and otherwise.
  static constexpr int64_t PREPARING_BUDGET_US = 5600;
  static constexpr int64_t TILE_BUDGET_US = 2350;
  static constexpr int PREPARING_TICKS = 3;  // tile ticks a frame at most while preparing
  static constexpr float SHOWN_SPAN = 580.0f;  // the aerial model shows beyond this span
  static constexpr int64_t STREET_BUDGET_US = 2400;  // street streaming under the aerial view

  // The world rectangle: every view centre is clamped into it, a selection outside it is refused.
  static constexpr engine::vec2 LOW{-9900.0f, -19900.0f};
  static constexpr engine::vec2 HIGH{13900.0f, 11900.0f};
  static constexpr std::array<std::string_view, 4> NAMES{"Метка", "Событие", "Друг", "Эфир"};
  // Spans in metres across the longer canvas side.
  static constexpr float LOCAL_SPAN = 480.0f;      // the close view
  static constexpr float TAB_LOCAL_SPAN = 2180.0f;  // ... in the map tab
  static constexpr float CLOSEST_SHARE = 0.29f;    // the closest view, of the close view
  static constexpr float TAB_CLOSEST = 49.0f, SURVEY_CLOSEST = 500.0f;
  // The chart shows beyond these multiples of the default aerial scale and of the close view.
  static constexpr float CHART_IN_ARRIVAL = 1.85f, CHART_IN_GAME = 1.55f;
  // The margins the whole city leaves on the canvas; a canvas no larger keeps its previous scale.
  static constexpr float MARGIN_W = 112.0f, MARGIN_H = 154.0f;
  static constexpr float PORTRAIT_SCALE = 1.68f;  // canvas pixels are this many screen pixels upright
  static constexpr float CLOSE_SHADOW = 880.0f, AERIAL_SHADOW = 3200.0f, STREET_SHADOW = 940.0f;
  // Below this span the map tab finds points on the bridge decks: `world` meets a deck, `screen`
  // lifts a point onto a deck that stands higher than DECK_RISE.
  static constexpr float DECK_SPAN = 680.0f, DECK_RISE = 0.35f;
  static constexpr float CANOPY_RANGE = 210.0f;  // tree crowns' visibility range in the street game
  static constexpr float LOCAL_HEIGHT = 610.0f;  // the local view's camera height
  // Gestures, in canvas pixels.
  static constexpr float DRAG_START = 6.0f, TAP_REACH = 8.0f, MARK_REACH = 25.0f, STACK_PX = 11.0f;
  static constexpr float CLUSTER_REACH = 23.0f, PINCH_FLOOR = 8.0f;
  static constexpr float TURN_FLOOR = 24.0f;  // a pinch turns the map tab's view beyond this spread
  static constexpr float TIE_PX = 1e-3f;  // distances this close count as equal
  static constexpr float WHEEL_IN = 0.68f, PLUS = 0.55f, MINUS = 1.82f;
  static constexpr engine::vec2 WHOLE_CENTRE{2000.0f, -4000.0f};  // the middle of LOW..HIGH
  static constexpr std::string_view POINT_TITLE = "Точка на карте";
  static constexpr std::string_view STAGE_TITLE = "Сцена «Прибой»";
  static constexpr std::string_view BUSY_HINT = "Сначала заверши задание";
  static constexpr std::string_view NO_ROAD_HINT = "Нет пути по дорогам";
  static constexpr std::string_view NO_STAGE_HINT = "Нет пути к сцене";

  // ---- drawing ----
  static constexpr std::string_view INK = "081929ed";  // panels, outlines and dark text
  static constexpr std::string_view MINT = "70ffdb";   // the accent
  static constexpr std::string_view TEXT = "f6fbff";   // light text and symbols
  // A named point of the map: its world point, its title and, where the map tab writes it in
  // capitals, that form ("" otherwise).
  struct Place {
    engine::vec2 at;
    std::string_view title;
    std::string_view capitals;
  };
  // Landmarks, in the order they are placed.
  static constexpr std::array<Place, 11> PLACES{{{{-882.0f, -769.0f}, "Центр", "ЦЕНТР"},
                                                 {{-1198.0f, -280.0f}, "Железнодорожный вокзал", ""},
                                                 {{632.0f, -483.0f}, "Набережная Цесаревича", ""},
                                                 {{339.0f, -874.0f}, "Фуникулёр", ""},
                                                 {{-351.0f, -1900.0f}, "Покровский парк", ""},
                                                 {{-1936.0f, -956.0f}, "Спортивная гавань", ""},
                                                 {{660.0f, -6171.0f}, "Вторая Речка", "ВТОРАЯ РЕЧКА"},
                                                 {{-1031.0f, 1920.0f}, "Мыс Чуркин", "МЫС ЧУРКИН"},
                                                 {{3904.0f, 4730.0f}, "Бухта Патрокл", ""},
                                                 {{127.0f, 9251.0f}, "Аякс", "АЯКС"},
                                                 {{4518.0f, -12184.0f}, "Седанка", "СЕДАНКА"}}};
  // Region names of the map tab's wide view.
  static constexpr std::array<Place, 7> REGIONS{{{{-882.0f, -769.0f}, "Центр", ""},
                                                 {{660.0f, -6171.0f}, "Вторая Речка", ""},
                                                 {{-1031.0f, 1920.0f}, "Чуркин", ""},
                                                 {{4518.0f, -12184.0f}, "Седанка", ""},
                                                 {{127.0f, 9251.0f}, "Аякс", ""},
                                                 {{3904.0f, 4730.0f}, "Патрокл", ""},
                                                 {{-1936.0f, -956.0f}, "Спортивная гавань", ""}}};
  // Bridge decks drawn on the chart: middle, axis and half length.
  struct Deck {
    engine::vec2 middle, axis;
    float half;
  };
  static constexpr std::array<Deck, 2> DECKS{{{{0.0f, 0.0f}, {0.015f, -0.99989f}, 690.0f},
                                              {{960.0f, 5036.0f}, {0.745f, -0.667f}, 885.0f}}};
  // The scale bar's lengths, shortest first, and the room it has.
  static constexpr std::array<float, 9> SCALE_STEPS{25.0f, 50.0f, 100.0f, 200.0f, 500.0f,
                                                    1000.0f, 2000.0f, 5000.0f, 10000.0f};
  static constexpr float SCALE_ROOM = 115.0f, SCALE_FALLBACK = 20.0f;
  static constexpr float CELL_PX = 32.0f;  // chart marks are binned in cells this large
  static constexpr float LIFT_REACH = 36.0f, LIFT = 42.0f;  // a badge this near the player moves up
  static constexpr float LABEL_SPAN = 975.0f;       // building labels below this span
  static constexpr float LABEL_TILE_REACH = 1400.0f;  // ... of tiles whose middle is this near
  static constexpr float LANDMARK_REACH = 2650.0f;
  static constexpr float CHART_LANDMARKS = 4.0f;  // in-game chart: landmarks below, callouts from here
  static constexpr size_t LONGEST_LABEL = 512;    // bytes: no longer name fits any screen
  static constexpr size_t TILE_LABELS = 4096;     // entries a tile is searched for at most
  static constexpr std::string_view HOLD_ON = "Ищем свободное место…";
  static constexpr std::string_view PICK_HINT = "Коснись карты, чтобы выбрать место";
  static constexpr std::string_view REFUSED_HINT = "Отсюда войти нельзя";
  // The arrival: a direct entry is revealed after REVEAL_AFTER s of frames counted at most
  // WAIT_STEP s each; the landing waits for ACTORS pedestrians and as many vehicles and says so once
  // after GATE_NOTICE s.
  static constexpr double REVEAL_AFTER = 0.85, WAIT_STEP = 0.1, GATE_NOTICE = 10.0;
  static constexpr size_t ACTORS = 9;
  static constexpr float START_HEADING = 1.30415f;
  // The camera behind the landed subject: back along its forward axis and up, walking and driving.
  static constexpr float BEHIND_WALKING = 3.79f, BEHIND_DRIVING = 7.2f, UP_WALKING = 2.35f, UP_DRIVING = 3.3f;
  static constexpr float LOOK_RISE = 1.25f;
  static constexpr float VESSEL_RANGE = 2100.0f;  // the sea's vessels' visibility in the street world

  // Frame metrics of one draw, in canvas pixels.
  struct Frame {
    bool portrait = false;
    float top = 20.0f, bottom = 0.0f;
    engine::Rect2 view;   // the canvas grown by 18 px: items outside are not drawn
    engine::Rect2 free;   // where the player's arrow needs no locator
  };
  // What the last draw placed, for the run harness's summary of the map.
  struct Tally {
    int landmarks = 0, names = 0, regions = 0, bridges = 0, symbols = 0, friends = 0;
    bool compass = false;
    std::string bar;  // the text of the bottom bar's panel
  };

  enum class View { aerial, chart, local };

  using Blend = flight_blend;
  // The map tab: a jump farther than this resets the cross-fade; the street under it is stepped
  // in slices of at most STREET_SLICE s, with at most STREET_STEP s gathered.
  static constexpr float FADE_JUMP = 240.0f;
  static constexpr double STREET_SLICE = 0.09, STREET_STEP = 0.2;

  vista();

  bool continuous_city = false;  // live street traffic in the aerial view
  bool arriving = false;
  bool waiting_for_entry = false;
  std::string requested;  // the pending landing request, "" none
  bool refused = false;   // the last landing request was refused
  int landing_frames = 0;
  double wait_time = 0.0;    // seconds a direct entry waited with nothing requested
  int original_period = 2;   // the time of day before the arrival
  double gate_waited = 0.0;  // seconds the landing waited for the street's actors
  std::unique_ptr<city::map_tab> tab;
  double traffic_time = 0.0;  // seconds of aerial traffic not yet stepped (the map tab), at most 0.2
  double street_time = 0.0;   // seconds of the street under the map tab not yet stepped, at most 0.2
  bool street_ready = false;   // the streaming of the street under the map tab rests
  bool street_filled = false;  // ... and every one of its actors exists
  std::map<int, engine::vec2> fingers;
  Blend blend;
  float metres = 1.0f;           // metres per canvas pixel
  engine::vec2 size{0.0f};       // the canvas, in canvas pixels
  float ui_scale = 1.0f;         // screen pixels per canvas pixel
  engine::vec2 centre{0.0f};     // the world point (x, z) at the canvas centre
  double delay = 0.0;            // seconds until the next streaming pass
  bool chart_shown = false;      // the chart is drawn behind the canvas
  bool chart_bound = false;      // its rasters are built and bound
  const engine::ShaderInputs& chart_inputs() const { return chart_; }
  bool aerial_zoom_only = false;  // the map tab's closest view is SURVEY_CLOSEST
  std::string report;            // the last page report ("flight", "chart", "local", "closed")
  // Canvas rectangles drawn in the last frame: controls by key, labels with their point and title,
  // shore place callouts by index, cluster badges with the canvas point of their marks' centroid.
  std::map<std::string, engine::Rect2> hits;
  std::vector<std::pair<engine::Rect2, std::pair<engine::vec2, std::string>>> labels;
  std::map<int, engine::Rect2> callouts;
  std::vector<std::pair<engine::vec2, engine::vec2>> clusters;
  // Gestures.
  engine::vec2 start{0.0f};  // where the first finger went down
  bool dragged = false;
  // Selection.
  engine::vec2 focus{engine::INF, engine::INF};
  engine::vec3 pin{engine::INF};  // the selected map mark (x, kind, z), or unset
  std::string caption;            // the selection's title
  std::string hint;               // a notice shown in place of the caption, "" none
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
  void draw(engine::Canvas& canvas) override;
  Tally drawn;  // of the last draw
  static Frame frame_of(engine::vec2 canvas);
  Frame frame() const { return frame_of(size); }
  // Callout boxes of the shore places at canvas points `points` (by place index) on a canvas of
  // `canvas`, stacked in two columns; a box that meets `locator` (when given) is left out but keeps
  // its room in its column.
  static std::map<int, engine::Rect2> callout_boxes(const std::array<engine::vec2, 5>& points, engine::vec2 canvas,
                                                    const engine::Rect2* locator);
  // Where a region name `w` wide stands beside `anchor`: the first of right, left, above and below
  // (0..3) whose area lies in the canvas clear of `busy`, with that area; -1 when none does.
  static int region_spot(engine::vec2 anchor, float w, const std::vector<engine::Rect2>& busy, engine::vec2 canvas,
                         engine::Rect2& area);
  // Drawing operations (also the map-tab bridge's): a panel of the map's style filled with `fill`;
  // a title centred in `width` from its baseline point; a 46 px high control registered in `hits`;
  // an outlined dot; the length rule of distances ("%.1f км" from 1000 m on, else "%d м").
  void panel(engine::Canvas& canvas, const engine::Rect2& area, engine::Color fill) const;
  void label(engine::Canvas& canvas, engine::vec2 baseline, float width, std::string_view title,
             engine::Color colour = engine::Color::rgba8(0xf6, 0xfb, 0xff), float font = 16.0f) const;
  void button(engine::Canvas& canvas, const std::string& key, std::string_view title, float x, float y, float width,
              bool accent = false, float font = 16.0f);
  static void dot(engine::Canvas& canvas, engine::vec2 point, engine::Color colour, float radius);
  static std::string length_label(float metres);
  engine::Rect2 locator_rect() const;
  // The scale bar's length in metres at `metres_per_pixel`.
  static float scale_metres(float metres_per_pixel);
  // The compass needle's screen direction for an aerial camera turned by `turn` whose backward axis
  // rises by `rise` (its vertical component: the sine of the camera's elevation), and the turn the
  // overview gives `bearing` at `span`. North on the screen foreshortens with that sine; the cosine
  // (the up axis's vertical component) would tilt the needle by up to 9 degrees off the view's
  // north at wide spans.
  static engine::vec2 needle(float turn, float rise);
  static float compass_turn(float bearing, float span);
  void action(const std::string& key);
  // The map tab's light: day, sunset or night for phase 0, 1 or 2.
  void set_light(int phase);
  drive* game() const { return game_; }
  void choose_place(int index);
  void move_to(engine::vec2 where, float metres_per_pixel, bool easing = false);
  void clear_selection();
  void refresh();  // the minimap's marks were replaced
  // World point (x, z) -> canvas point, and back.
  engine::vec2 screen(engine::vec2 point) const;
  // `screen` for many points of one view: the camera's projection is made once.
  struct Screener {
    const vista* map = nullptr;
    bool aerial = false;  // through the aerial camera, else the flat chart's scale
    bool decks = false;   // points on bridge decks are lifted onto them
    engine::CameraProjector eye;
    engine::vec2 operator()(engine::vec2 point) const;
  };
  Screener screener() const;
  engine::vec2 world(engine::vec2 point) const;
  // The view kind the current scale gives.
  View view() const;
  // Scale laws in metres per canvas pixel for the current canvas.
  float local_span() const;
  float minimum_resolution() const;
  float limit() const;
  float clamp_resolution(float m) const;
  // Gestures, in canvas points.
  void press(int id, engine::vec2 p);
  void drag(int id, engine::vec2 p);
  void release(int id, engine::vec2 p, bool cancelled = false);
  void zoom_at(engine::vec2 p, float factor, engine::vec2 shift = engine::vec2(0.0f), float turn = 0.0f);
  // The player's body when walking, else the car.
  engine::Node* subject() const;
  // The frame after a close was drawn: the page hears "closed" if the map stayed hidden.
  void frame_drawn();
  // The survey of the arrival: the aerial model's rasters, cover and materials; daylight.
  void load_survey();
  void reveal_survey();
  // Metres per canvas pixel of the default aerial view for a canvas of `canvas` pixels.
  static float flight_span(engine::vec2 canvas);
  void tick(double dt);
  // The map tab's aerial traffic: the frame's time gathers (at most 0.2 s) and is stepped on a
  // drawn frame once the tab is past its opening, with the street detail 0.
  void step_traffic(double dt);
  // The map tab under the close view: the street city streamed at the aim, its actors filled and
  // stepped on drawn frames, the cross-fade's detail.
  void step_street(double dt);
  // The direct entry's wait at the start of `tick`: reveals the survey once REVEAL_AFTER s passed.
  void wait_tick(double dt);
  // One fixed physics step of the landing, `dt` seconds long.
  void landing_tick(double dt = 1.0 / 60.0);
  // The arrival's state for the run harness: state, request, focus, place, refusal, seconds waited,
  // actors, car and player.
  std::string arrival_line() const;
  void trim_memory();

 private:
  friend class flight_blend;  // places the camera's layers and the shadows of the cross-fade
  // The aerial view over `where` at the default span.
  void fly_to(engine::vec2 where);
  void build_tiles();
  void page_report(const std::string& value);
  void route_request();
  // An entry key of the arrival: true when `key` is one (whatever came of the request).
  bool request_entry(const std::string& key);
  // The landing's placement and the aerial model's teardown.
  bool place_entry();
  void tear_down();
  void settle_street();
  void tap(engine::vec2 p);
  void bind_chart();
  void go_home();
  void draw_chart(engine::Canvas& canvas);
  // The chart's focus, extent, arrival inputs and time of day for the current view.
  void aim_chart();
  // "selected" for the page once the frame that shows the selection has been drawn.
  void report_selection();
  // Parts of the drawing, in the order they are drawn.
  void draw_route(engine::Canvas& canvas) const;
  void draw_bridges(engine::Canvas& canvas, const Frame& f);
  void draw_symbols(engine::Canvas& canvas, const Frame& f);
  void draw_player(engine::Canvas& canvas, const Frame& f) const;
  void draw_ring(engine::Canvas& canvas) const;
  void draw_top(engine::Canvas& canvas, const Frame& f);
  void draw_column(engine::Canvas& canvas, const Frame& f);
  void draw_compass(engine::Canvas& canvas, engine::vec2 corner);
  void draw_scale(engine::Canvas& canvas, const Frame& f);
  void draw_locator(engine::Canvas& canvas);
  void draw_bottom(engine::Canvas& canvas, const Frame& f);
  // The canvas is too narrow for a bottom bar's text and buttons on one row (a portrait phone).
  bool bars_wrap() const;
  // Label placement (vista_labels.cpp).
  void landmarks(engine::Canvas& canvas, const Frame& f);
  void building_labels(engine::Canvas& canvas, const Frame& f);
  void place_names(engine::Canvas& canvas, const Frame& f);
  void region_names(engine::Canvas& canvas, const Frame& f);
  std::vector<engine::Rect2> host_areas() const;  // what the host page covers in the map tab
  bool selected() const;  // a focus exists
  engine::vec2 player() const;  // the player's point as the minimap knows it
  float span() const { return metres * std::max(size.x, size.y); }

  drive* game_ = nullptr;
  // Saved when the map opens.
  bool heads_up_shown_ = true;  // the heads-up layer's visibility before the map opened
  engine::Transform3D old_transform_;
  engine::Camera::Projection old_projection_ = engine::Camera::Projection::perspective;
  float old_near_ = 0.05f, old_far_ = 4000.0f, old_fov_ = 75.0f;
  // The chart program's inputs: its relief and rasters from their binding, focus and extent from
  // the last move.
  engine::ShaderInputs chart_;
  float old_size_ = 1.0f;
  uint32_t old_mask_ = 0xFFFFF;
  float old_fog_ = 0.0f;
  float old_shadow_ = 100.0f;
  bool controls_drawn_ = false;  // a control was drawn since the map opened
  bool closed_pending_ = false;  // "closed" waits for the next drawn frame
  bool selected_pending_ = false;  // so does "selected"
  float arrival_near_ = 0.05f, arrival_far_ = 4000.0f, arrival_fov_ = 75.0f;  // before the arrival
  bool gate_said_ = false;  // the landing's wait for the actors was reported
};

}  // namespace city
