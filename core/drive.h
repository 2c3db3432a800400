// The main game object: the root of the world scene and the owner of the game. It creates one
// instance of nearly every component as its fields, reads the run mode from the option list, loads
// the district, wires the components in a fixed order when it enters the scene, fills the street
// with its ambient actors, and runs the frame update, the physics step and the input dispatch.
#pragma once

#include "characters/driver.h"
#include "characters/street_people.h"
#include "characters/walker.h"
#include "core/city_feed.h"
#include "core/heads_up.h"
#include "core/facade_shade.h"
#include "core/grove.h"
#include "core/motion_budget.h"
#include "core/street_light.h"
#include "core/town.h"
#include "core/verge.h"
#include "core/vlad.h"
#include "engine/core/input.h"
#include "engine/core/main_loop.h"
#include "engine/core/page_bridge.h"
#include "engine/data/curve.h"
#include "engine/data/image.h"
#include "engine/physics/character_body.h"
#include "engine/physics/physics_world.h"
#include "engine/render/canvas.h"
#include "engine/render/controls.h"
#include "engine/scene/camera.h"
#include "engine/scene/cpu_particles.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/mesh.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/world_environment.h"
#include "friends/interior.h"
#include "friends/party.h"
#include "maps/radar.h"
#include "maps/vista.h"
#include "phone/button_layout.h"
#include "phone/career.h"
#include "phone/handset.h"
#include "phone/lens.h"
#include "phone/touch_pad.h"
#include "scenery/bay.h"
#include "scenery/block_detail.h"
#include "scenery/coast.h"
#include "scenery/neighbourhood.h"
#include "scenery/ridge.h"
#include "scenery/roadside.h"
#include "vehicles/boulevard.h"
#include "vehicles/chase.h"
#include "vehicles/cockpit.h"
#include "vehicles/commute.h"
#include "vehicles/fastback.h"
#include "vehicles/handling.h"
#include "vehicles/instruments.h"
#include "vehicles/moto.h"
#include "vehicles/motor.h"
#include "vehicles/powertrain.h"
#include "vehicles/road_incidents.h"
#include "vehicles/tyre_traces.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace city {

// A scene component that the main object makes at construction and hands to the scene when
// start-up adds it: until then the object owns it, afterwards its parent node does. Either way
// the field reaches it.
template <class T>
class held {
 public:
  template <class... Args>
  explicit held(Args&&... args) : own_(std::make_unique<T>(std::forward<Args>(args)...)), ptr_(own_.get()) {}
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* get() const { return ptr_; }
  // Puts the component under `parent` (once); answers it.
  T* attach(engine::Node& parent) {
    if (own_) parent.add_child(std::move(own_));
    return ptr_;
  }
  bool attached() const { return !own_; }

 private:
  std::unique_ptr<T> own_;
  T* ptr_;
};

// The engine services the game runs on, passed in by the entry point (or a test).
struct drive_services {
  engine::MainLoop& loop;        // viewport, frame cap, render loop switch, exit with a code
  engine::PhysicsWorld& physics;
  engine::PageBridge& page;      // the web page; the desktop's answers nothing
  std::vector<std::string> arguments;  // the process's own user arguments
  std::string data = "data";     // folder of the baked city data
  bool web = false;
  // Video memory in use as the renderer counts it (none on the headless backend).
  std::function<uint64_t()> video_memory = {};
  // The per-user data folder that holds the settings file; empty: the game keeps no settings file.
  std::string settings_dir = {};
  // What the performance sample reports of the platform: the operating system's name, the
  // rendering driver and the draw calls of the last frame (empty or 0 without a renderer).
  std::string platform = {};
  std::function<std::string()> driver = {};
  std::function<int()> draw_calls = {};
  // Writes the frame just drawn (not yet presented) as a PNG picture; false when nothing was
  // written. Empty: there is no picture to take (the headless backend, the web).
  std::function<bool(const std::string& path)> save_frame = {};
  // Reads back the frame just drawn (not yet presented), RGBA8 with the top row first; nothing
  // when it gives no pixels. Empty: frames cannot be read back (the headless backend).
  std::function<std::optional<engine::Image>()> read_frame = {};
  // The mixer the game's sounds play through (its device is the caller's); none: the game is silent.
  engine::AudioMixer* mixer = nullptr;
};

// The services read from a backend's renderer (`backend->renderer()`, null while none runs): video
// memory, driver and draw calls. For the entry points, each with its own backend type.
template <class Backend>
void renderer_services(drive_services& services, Backend* backend) {
  services.video_memory = [backend]() -> uint64_t {
    auto* renderer = backend->renderer();
    return renderer != nullptr ? renderer->video_memory_bytes() : 0;
  };
  services.driver = [backend]() -> std::string {
    auto* renderer = backend->renderer();
    return renderer != nullptr ? renderer->driver_name() : std::string();
  };
  services.draw_calls = [backend]() -> int {
    auto* renderer = backend->renderer();
    return renderer != nullptr ? renderer->draw_calls() : 0;
  };
  services.read_frame = [backend]() -> std::optional<engine::Image> {
    auto* renderer = backend->renderer();
    if (renderer == nullptr) return std::nullopt;
    engine::Image frame = renderer->read_pixels();
    if (frame.empty()) return std::nullopt;
    return frame;
  };
}

class drive : public engine::Node {
 public:
  // ---- constants ----
  static constexpr engine::vec3 START{-490.25f, 0.0f, -686.75f};
  static constexpr float HEADING = 1.30415f;
  struct ActionKey {
    engine::Key key;
    int32_t logical;  // the same key by its logical code (lower-case letter, or the key symbol)
    std::string_view action;
  };
  static constexpr std::array<ActionKey, 7> ACTION_KEYS{{{engine::Key::tab, '\t', "phone"},
                                                        {engine::Key::r, 'r', "reset"},
                                                        {engine::Key::e, 'e', "board"},
                                                        {engine::Key::t, 't', "job"},
                                                        {engine::Key::p, 'p', "weather"},
                                                        {engine::Key::c, 'c', "view"},
                                                        {engine::Key::space, ' ', "drift"}}};
  static constexpr std::array<std::string_view, 10> WEB_KEYS{"mode",   "climate", "job",   "stroll",   "cabin",
                                                             "rear",   "height",  "orbit", "quarters", "speed"};
  static constexpr std::array<std::string_view, 4> TIMES{"Рассвет", "День", "Закат", "Ночь"};
  static constexpr int PEDESTRIANS = 9;
  static constexpr int RING_VEHICLES = 9;
  static constexpr double LOW_MEMORY_PERIOD = 45.0;
  static constexpr int64_t LANDING_BUDGET_US = 2600;
  static constexpr int64_t COVERED_BUDGET_US = 7000;
  static constexpr int LANDING_BATCH = 5;
  static constexpr int COVERED_BATCH = 9;
  static constexpr double STREAM_AGAIN = 0.023;  // seconds after a pass that left work
  static constexpr double STREAM_IDLE = 0.25;    // after a pass that found nothing to do
  static constexpr double STREAM_MOVE = 4.0;     // metres from the last pass's focus
  static constexpr double SLOW_FRAME_MS = 100.0;
  static constexpr uint32_t GROUND_MASK = 2;
  static constexpr uint32_t DECK_MASK = 8;
  static constexpr const char* MISSING_DISTRICT = "Bake the district before starting the game";
  // The tree crown sphere: segments around, latitude lines between the poles.
  static constexpr int CROWN_SEGMENTS = 7;
  static constexpr int CROWN_RINGS = 4;

  explicit drive(drive_services services);
  ~drive() override;

  // ---- the option table ----
  // Car paint from the `--paint=` options: the last wins, clamped to 0..5, non-numbers 0.
  static int paint_option(const std::vector<std::string>& options);
  // Web switch-in: with `--arrival` among `own` and the page's `citySwitching` exactly true, the
  // list the page asks for (and `cityAttach()` is called); else `own` unchanged.
  static std::vector<std::string> switch_in(const std::vector<std::string>& own, engine::PageBridge& page);

  // ---- engine occasions ----
  void on_enter_tree() override;  // start-up
  void on_exit_tree() override;   // leaving the scene
  void process(double dt) override { frame(dt); }
  void physics_process(double dt) override { physics_step(dt); }
  // The frame update, the fixed physics step and the input dispatch.
  void frame(double dt);
  void physics_step(double dt);
  void input(const engine::InputEvent& event);
  // System notifications.
  void memory_warning();
  void focus_lost();
  void focus_regained();

  // ---- actor population ----
  bool populate();
  bool can_prefill() const;
  void populate_landing();

  // ---- operations the frame loop and start-up reach ----
  // One streaming pass at `position` heading along `direction`; true while work remains.
  bool stream_city(const engine::vec3& position, const engine::vec3& direction);
  // How far round `place` the streamed ground is whole: the distance to the nearest cell of the
  // 5 x 5 round it whose quarter is not in the scene or is being put together with a ground step
  // still to come (a cell without a quarter has nothing to wait for), at most two cells; 0 without
  // the archive.
  float ground_reach(engine::vec2 place) const;
  float height_at(const engine::vec3& point);
  float deck_at(const engine::vec3& point);
  void respawn();
  void check_sectors();
  void resize();
  void clear_controls();
  bool pressed(std::string_view key) const;
  // Overwrites the `--feed=` key in the option list and the process's argument copy; the host link
  // calls it once it holds the key itself.
  void forget_feed_keys();

  // ---- heads-up layer and pointer input (drive_input.cpp) ----
  static constexpr engine::vec2 OFF_SCREEN{-10000.0f, -10000.0f};  // a held touch on no button
  static constexpr float WHEEL_STEP = 0.66f;                         // m of chase distance per wheel step
  // Start-up steps 23 (the speed line with the readout, the meter) and 28 (finishing the speed line,
  // the ten buttons).
  void build_speed_line();
  void build_buttons();
  void tap_at(engine::vec2 point);
  void pointer_down(int id, engine::vec2 point);
  void pointer_move(int id, engine::vec2 point);
  void pointer_up(int id);
  // The layout scale of the speed line and the readout (1.66 in portrait, less on screens narrower
  // than 1080 px, else 1) and the driving controls' scale, as the last `resize` chose them.
  float hud_zoom = 1.0f;
  float control_scale = 1.0f;
  // Start-up: the moving lights, the 60 m lamp cells and the district's lamp halos.
  void streetlights();
  // The lamp pool (8 lamps nearest a point 11 m ahead of the camera) to the road, the car's
  // glints and the moving lights; the nearest garden site to the terrain.
  void update_lights();
  // The name of the rendering method in use ("gl_compatibility").
  std::string_view renderer() const;
  void set_period(int index);
  void set_season(int index);
  void set_weather(int mode);

  // ---- physics step, vehicle integration and camera rig (drive_physics.cpp) ----
  static constexpr float MOTO_BASE = 1.48f;     // the motorcycle's wheelbase, m (the car's: handling::BASE)
  static constexpr float MOTO_POWER = 10.77f;   // the motorcycle's drive acceleration, m/s²
  static constexpr float MOTO_REVERSE = 2.4f;   // the motorcycle's fastest reverse, m/s
  static constexpr float REVERSE_ENGAGE = 0.36f;  // s of brake at a standstill before reverse engages
  static constexpr float REVERSE_HOLD = 4.0f;   // the reverse timer stops counting here
  static constexpr float TOP_SPEED = 25.0f;     // target speed with the throttle held, m/s
  static constexpr float IDLE_SPEED = 0.35f;    // below this |speed| the car counts as standing
  static constexpr float DOOR_SPEED = 0.38f;    // below this |speed| the doors open
  static constexpr float SEA_LEVEL = 0.25f;     // ground below this is open water
  static constexpr float CALL_REACH = 25.0f;    // m within which the car is "nearby"
  static constexpr int64_t NOTICE_MS = 1800;
  static constexpr engine::vec2 WORLD_LOW{-9900.0f, -19900.0f};
  static constexpr engine::vec2 WORLD_HIGH{13900.0f, 11900.0f};
  // The car's box collider for the car and the motorcycle, raised 0.8 m.
  static constexpr engine::vec3 CAR_BOX{1.97f, 1.52f, 4.52f};
  static constexpr engine::vec3 MOTO_BOX{0.87f, 1.61f, 2.18f};

  // The control values of one physics step.
  struct Controls {
    bool throttle = false;
    bool brake = false;
    float turn = 0.0f;         // -1..1, positive left
    engine::vec2 stick{0.0f};  // the touch pad's two-axis value
    bool slide = false;        // handbrake
    float forward = 0.0f;      // on foot: throttle - brake, or the joystick's magnitude
    float stick_angle = engine::INF;  // a world heading for the player body; INF: none
    bool free = false;         // on foot or boarding
  };

  // Grip of the tyres in weather 0 dry, 1 rain, 2 snow, 3 ice at the given speed.
  static float weather_grip(int weather, float at_speed);
  // Keys, buttons and the touch pad as this step's controls (step 4 of the physics step).
  Controls read_controls() const;
  // The vehicle and the camera for one step (the integration): reverse timer, wreck state, speed
  // law, steering, collision, ground, springs, camera rig, gearbox, car model, brake glow, cockpit.
  void integrate(double dt, Controls& controls);
  // Places the one camera for the current view; yaw is this step's yaw rate.
  void camera_rig(float dt, const Controls& controls, float yaw);
  // Swaps between car and motorcycle; true when the vehicle is (now) the requested one.
  bool motorcycle(bool active);
  bool riding() const { return moto->visible; }  // on the motorcycle
  void reset_drive(const engine::vec3& point, float direction);
  void park_vehicle(const engine::vec3& point, float direction);
  void visit_shore(int id);
  // The player out of the vehicle, walking at the ground point `point` facing `yaw`, at rest, the
  // figure shown at its base and the camera in the walking view at once.
  void stand_on_foot(const engine::vec3& point, float yaw);
  void sample_tyres();
  bool nearby_car() const;
  void face_car();
  // The wheelbase of the vehicle in use.
  float wheelbase() const;

  float grip = 1.0f;       // the grip of the last step (traffic reads it)
  float yaw_rate = 0.0f;   // the vehicle's yaw rate of the last step, rad/s
  float body_height = 0.0f;
  float body_pitch = 0.0f;
  float body_roll = 0.0f;
  int64_t respawns = 0;    // returns to the start after start-up (diagnostics)
  // A move that meets a surface within this many seconds of the last one that did continues the
  // same contact (a slide along a wall does not report a collision on every single step).
  static constexpr float CONTACT_GAP = 0.25f;
  float since_contact = engine::INF;  // seconds since a move last met a surface
  int64_t hits = 0;                   // contacts taken as new hits (diagnostics)

  // ---- the drive test (drive_verify.cpp) ----
  static constexpr int64_t VERIFY_FAST = 57;     // the car must be moving forward here
  static constexpr int64_t VERIFY_BACKING = 185;  // reversing slowly here
  static constexpr int64_t VERIFY_END = 340;     // reversing fast here
  static constexpr int64_t VERIFY_GAS = 58;      // gas below this step, brake from it on
  // Replaces the pedals while the drive test or the performance sample drives.
  void test_pedals(Controls& controls) const;
  // The drive test's checks after the vehicle update of this step.
  void verify_drive();
  // "DRIVE <step> (x, y, z) <speed>".
  static std::string drive_line(int64_t step, const engine::vec3& at, float at_speed);

  // ---- the performance sample (drive_verify.cpp) ----
  static constexpr int WARM_FRAMES = 15;         // measured frames before the sample starts
  static constexpr double SAMPLE_FROM = 3.0;     // s after the start: intervals are recorded from here
  static constexpr double SAMPLE_UNTIL = 13.0;   // s after the start: the report is made here
  static constexpr int PICTURE_NOT_SAVED = 9;    // exit code when the sample's or a harness picture cannot be written
  // What the report says besides the intervals.
  struct SampleFacts {
    std::string platform;
    engine::vec2 viewport{0.0f};
    std::string renderer;
    std::string driver;
    int64_t draw_calls = 0;
    uint64_t gpu_bytes = 0;
    float distance = 0.0f;  // m from START along the ground
  };
  // The sample's frame intervals as a tally of whole microseconds, which is all the report needs
  // (their count, their sum and the intervals at given places of the ascending list). Intervals that
  // add up to 10 s take at most about 4500 distinct values, so a run that draws millions of frames
  // (headless) keeps a few thousand entries.
  class FrameTally {
   public:
    void add(int64_t usec);
    // From intervals in ms (each rounded to whole microseconds).
    static FrameTally of(const std::vector<double>& ms);
    size_t size() const { return frames_; }
    bool empty() const { return frames_ == 0; }
    size_t distinct() const { return counts_.size(); }
    double sum_ms() const { return static_cast<double>(total_us_) / 1000.0; }
    // The interval at `index` (0 .. size() - 1) of the ascending list, ms.
    double at(size_t index) const;

   private:
    std::map<int64_t, uint64_t> counts_;  // microseconds -> frames
    size_t frames_ = 0;
    int64_t total_us_ = 0;
  };
  // The report as one compact JSON text with sorted keys, from a tally that is not empty.
  static std::string sample_report(const FrameTally& intervals, const SampleFacts& facts);
  // Step 21 of the frame update while `sampling`: warms up, restarts the drive, records frame
  // intervals and, at the end, reports (the web page gets it too) and ends the process on the
  // desktop, after the picture when one is named.
  void measure_frame();
  // Saves the picture once the frame after the report has been drawn; then the process ends.
  void take_picture();
  bool picture_due = false;  // the report is out; the next drawn frame is the picture

  // ---- frame read-back ----
  // Hands `done` the next frame drawn, read back before it is presented (`read_frame`), or
  // nothing where frames cannot be read back. Requests made before a frame is drawn are all
  // answered at that frame, in order.
  void read_next_frame(std::function<void(std::optional<engine::Image>)> done);
  bool frame_read_waiting() const { return !frame_reads_.empty(); }

  // ---- state the frame loop derives ----
  bool walking() const { return person->walking; }
  engine::Node* focus() const;
  bool live_map_tab() const { return survey_only; }
  // Text of the speed line and of the readout's practice line as the last frame set them.
  const std::string& speed_text() const { return speed_text_; }
  const std::string& practice_text() const { return practice_text_; }

  // ---- start-up ----
  bool started = false;  // start-up completed: frames, steps and input touch the components
  std::vector<std::string> options;  // the option list after the web switch-in

  // ---- player vehicle and its motion ----
  held<engine::CharacterBody> vehicle_node;
  engine::CharacterBody* vehicle;
  held<engine::Node> body_node;
  engine::Node* body;
  engine::vec3 vehicle_box{1.97f, 1.52f, 4.52f};
  held<fastback> coupe;
  held<city::moto> moto;
  city::motor motor;
  city::handling handling;
  city::powertrain powertrain;
  held<tyre_traces> traces;
  float speed = 0.0f;
  float heading = HEADING;
  float visual_heading = HEADING;
  float steer = 0.0f;
  float drift = 0.0f;
  float reverse_time = 0.0f;
  float previous_speed = 0.0f;
  float front = 0.0f;
  float rear = 0.0f;
  std::array<float, 4> lifts{};
  engine::vec2 tyre_sample{engine::INF, engine::INF};
  float tyre_heading = engine::INF;
  bool tight_view = false;
  float walk_view = 0.0f;

  // ---- player on foot and notices ----
  held<driver> person;
  std::string call_notice;
  int64_t call_until = 0;
  int64_t door_notice_until = 0;

  // ---- camera and views ----
  held<engine::Camera> camera;
  city::chase chase;
  std::array<float, 4> sightline{};

  // ---- city data and streaming ----
  city::town town;
  std::unique_ptr<vlad> atlas;  // opened once the district is there
  std::map<int, engine::Node*> quarters;
  std::map<int, engine::vec2> centres;
  int assembling = -1;
  // One step of the assembly queue: what it does and the kind of step it is (a step made without
  // a kind, as tests queue them, counts as `ground`).
  enum class AssemblyStep { ground, buildings, roads, paths, shore, terraces, lamp_posts, frontage,
                            details, entrances, gardens, porches, trees };
  struct Part {
    AssemblyStep kind = AssemblyStep::ground;
    std::function<void()> call;
    Part() = default;
    Part(AssemblyStep k, std::function<void()> c) : kind(k), call(std::move(c)) {}
    template <class F, class = std::enable_if_t<std::is_invocable_v<F&>>>
    Part(F&& f) : call(std::forward<F>(f)) {}  // NOLINT(google-explicit-constructor): a plain call is a step
  };
  std::deque<Part> parts;  // taken from the front; a step cut into pieces puts its rest back there
  // Runs each step when set (the benchmarks time the steps by kind with it): the step's kind and
  // the call to make; unset, the queue makes the call itself.
  std::function<void(AssemblyStep, const std::function<void()>&)> step_runner;
  int forest_tail = 0;
  double stream_delay = 0.0;
  engine::vec3 stream_anchor{engine::INF, engine::INF, engine::INF};
  std::map<int, engine::ShaderMaterialRef> surfaces;
  engine::ShaderMaterialRef road_material;
  std::map<std::pair<int, int>, std::vector<engine::vec3>> lamp_cells;
  engine::Curve3D traffic_path{0.48f};
  engine::MeshRef trim_mesh, shop_mesh, timber, foliage, clusters, tuft;
  engine::ShaderMaterialRef shop_glass, halo, canopy, bark, meadow;
  engine::ShaderMaterialRef twig_material;  // the material of the twig clusters' surfaces
  city::verge verge;
  city::street_light street_light;
  city::facade_shade facade_shade;
  engine::RayQuery ray;
  engine::RayQuery overpass;
  // The ground probe tries a window around the asking point's own height first (PROBE_ABOVE above
  // it to PROBE_BELOW below); a hit there stands when it lies PROBE_CLEARANCE or more under the
  // window's top, so that a road or path lying just above it could not have been missed.
  static constexpr float PROBE_ABOVE = 3.0f, PROBE_BELOW = 5.0f, PROBE_CLEARANCE = 1.0f;
  static constexpr float PROBE_TOP = 650.0f, PROBE_BOTTOM = -5.0f;  // the whole column's probe
  float ground_at(const engine::vec3& point);

  // ---- streaming: quarters, assembly queue, district surfaces, bridges (drive_streaming.cpp) ----
  static constexpr int64_t ASSEMBLY_BUDGET_US = 1000;
  static constexpr int64_t SECTOR_BUDGET_US = 950;
  static constexpr float AHEAD_SPEED = 25.0f;  // the direction is cut to this length ...
  static constexpr float AHEAD_TIME = 5.4f;    // ... and looked ahead this many seconds
  static constexpr float URGENT_REACH = 221.0f;  // a quarter this close (per axis) loads at once
  static constexpr float PENDING_BONUS = 96.0f;  // head start of the quarter being decoded
  static constexpr float BATCH_RANGE = 385.0f;   // trim, shop and kind-6 surface visibility
  // The bridge decks' lane ribbons are drawn in DECK_PIECES pieces along their length, each as
  // baked within DECK_NEAR and beyond, out to each DECK_FAR end, with skirts that keep it at least a
  // pixel tall to that end (seen edge-on, a ribbon without thickness falls apart into dashes; a pixel's
  // height is PIXEL_SLOPE of the distance in the desktop view: 75 degrees over 720 rows).
  static constexpr int DECK_PIECES = 4;
  static constexpr float DECK_NEAR = 400.0f, PIXEL_SLOPE = 0.0019f;
  static constexpr std::array<float, 3> DECK_FAR{800.0f, 1600.0f, 3700.0f};
  static constexpr int RESIDENT_LIMIT = 20;      // the sector check's bound on resident quarters
  struct StreamRadii {
    float drop_near, drop_ahead;  // a quarter farther than both goes
    float load_ahead, load_near;  // a missing quarter nearer than either comes
  };
  static constexpr StreamRadii NORMAL_RADII{807.0f, 750.0f, 636.0f, 531.0f};
  static constexpr StreamRadii TIGHT_RADII{529.0f, 470.0f, 386.0f, 355.0f};
  // The steps queued for a new quarter are AssemblyStep values (above), in queue order.
  static engine::vec2 look_ahead(engine::vec2 place, const engine::vec3& direction);
  static bool far_behind(const StreamRadii& r, float near, float ahead) {
    return near > r.drop_near && ahead > r.drop_ahead;
  }
  static bool worth_loading(const StreamRadii& r, float near, float ahead) {
    return ahead < r.load_ahead || near < r.load_near;
  }
  // Tree points by 80 m cell, cells in the order of their first point.
  static std::vector<std::vector<engine::vec3>> tree_cells(std::span<const engine::vec3> points);
  // Trees and meadow tufts with the shared tree meshes and materials (see grove.h); the parent
  // defaults to the main object.
  city::grove::stock tree_stock() const;
  void plant(std::span<const engine::vec3> points, engine::Node* parent = nullptr, bool ground = true);
  void plant_cell(std::span<const engine::vec3> points, engine::Node* parent);
  void understory(std::span<const engine::vec3> points, engine::Node* parent, bool planted = false, float angle = 0.0f);
  // What `assemble` will run for a new quarter (one `trees` entry per tree cell).
  std::vector<AssemblyStep> assembly_plan(int id, glm::ivec2 cell, const city::town& packet) const;
  bool tight_streaming() const { return power.compact || low_memory_seconds > 0.0; }
  void assemble(bool urgent, bool finish = false);
  // One piece of a step cut into pieces (`piece` answers whether more remain): the rest goes back to
  // the head of the queue as a step of the same kind, so the time budget is looked at between
  // pieces as between steps.
  void run_piece(AssemblyStep kind, std::function<bool()> piece);
  void frontage(int id, const city::town& packet, engine::Node* node);
  engine::ShaderMaterialRef surface_material(int kind);
  engine::Node* surface(int kind, const city::town* data = nullptr, int slot = -1, engine::Node* parent = nullptr);
  void bridges();
  void unload_quarter(int id);
  bool android_browser = false;  // web on an Android browser: the shared district shader
  // Quarters whose files could not be read, passed over until they have been out of reach; and
  // those reported missing since they last loaded (the line is printed once).
  std::set<int> unreadable;
  std::set<int> reported_missing;
  // The sector check's memory-warning step; `memory_warning` unless a test puts another in.
  std::function<void()> sector_warning;

  // ---- climate ----
  int climate = 0;
  int season = 0;
  int period = 2;
  float night_lights = 0.77f;
  held<engine::DirectionalLight> sun;
  held<engine::CpuParticles> drops;
  held<engine::WorldEnvironment> environment;
  // The renderer reports the compatibility method ("gl_compatibility"); only then does the time of
  // day write the global shader parameters "street_sun" and "street_tint".
  bool compatibility = true;
  // Rain streaks and snow flakes: each particle's box and its one-colour material, made on first use.
  std::array<engine::MeshRef, 2> drop_meshes{};
  std::array<engine::StandardMaterialRef, 2> drop_materials{};

  // ---- ambient actors ----
  street_people people;
  std::vector<walker*> pedestrians;
  std::vector<engine::Node*> traffic;
  held<city::boulevard> boulevard;
  city::commute commute;
  road_incidents incidents;

  // ---- components of the other subsystems ----
  held<city::vista> vista;
  held<city::radar> radar;
  held<city::handset> handset;
  held<touch_pad> pad;
  held<button_layout> editor;
  held<city::lens> lens;
  city::career career;
  city::party party;
  held<interior> room;
  neighbourhood districts;
  block_detail scenery;
  city::roadside roadside;
  city::ridge ridge;
  held<city::bay> bay;
  city::coast coast;
  held<city::instruments> instruments;
  held<cockpit> cabin;
  motion_budget power;
  held<city_feed> feed;

  // ---- heads-up state ----
  held<engine::CanvasLayer> hud;
  held<engine::CanvasLayer> overlay;
  held<speed_line> speed_label;
  held<engine::ProgressBar> meter;
  std::map<std::string, engine::Button*, std::less<>> buttons;  // looked up by string_view too
  std::map<int, engine::vec2> touches;
  std::map<std::string, int> tapped;  // action -> 1; "coast" -> shore place index
  bool diagnostics = false;
  std::string stats;

  // ---- modes and flags ----
  bool map_tab = false;
  bool survey_only = false;
  bool host_exit = false;
  bool self_test = false;
  bool sampling = false;
  std::string sample_output;
  bool suspended = false;
  double low_memory_seconds = 0.0;
  bool map_drawn = false;
  int paint_id = 0;

  // ---- counters and statistics ----
  int64_t frames = 0;        // physics steps past the passenger-view exit
  int64_t engine_steps = 0;  // every physics step the engine ran
  int64_t stream_passes = 0;  // streaming passes run (diagnostics)
  engine::vec3 streamed_at{engine::INF};  // where the last pass looked (diagnostics)
  double road_time = 0.0;
  double perf_time = 0.0;
  int perf_frames = 0;
  int last_fps = 0;
  int64_t worst_frame_ms = 0;
  int64_t worst_stream_us = 0;
  int64_t last_frame_us = 0;
  int64_t frame_stream_us = 0;
  int frame_quarter = -1;
  double sample_time = 0.0;
  double prior_time = 0.0;
  int warm_frames = 0;
  FrameTally sample_frames;  // frame intervals of the sample
  std::string web_state;
  double meter_value = 0.0;

  // Where diagnostic lines go ("CITY SLOW ..."); stdout unless a test listens.
  std::function<void(const std::string& line)> print;
  // Where error lines go; stderr unless a test listens.
  std::function<void(const std::string& line)> report_error;

  const drive_services& services() const { return services_; }
  engine::vec2 viewport() const;

 private:
  void start();
  bool add_actor();
  void exit_with(int code);
  void frame_texts(double dt);
  std::string slow_line(int64_t interval_ms) const;
  void stream_focus(engine::Node* subject);

  // The loop's hook between drawing and presenting: the sample's picture and the read-backs.
  void before_present();
  void hook_present();

  drive_services services_;
  std::vector<std::function<void(std::optional<engine::Image>)>> frame_reads_;
  bool present_hooked_ = false;
  std::string speed_text_;
  std::string practice_text_;
};

}  // namespace city
