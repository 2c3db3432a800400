// The cockpit view of the player's car (the main object's `cabin`): a dashboard fixed in front of the
// main camera (gauges with needles, gear and speed, the navigation screen with its pointer, the body
// style tag, turn indicators, the steering wheel with hands, windscreen pillars and wipers), a rear
// mirror on the heads-up layer that turns into the reversing camera with the parking assist while the
// car backs up, and two wing mirrors.
//
// The mirrors are not live views: each is an off-screen picture drawn once per request, and a tick
// asks for at most one of them (the tick that first shows the wings asks for both wings and may ask
// for the rear view too). The wing pictures exist from their first showing until a memory warning.
//
// Dashboard coordinates are the camera's frame in metres: x right, y up, the view along -z. Every
// dashboard piece lies on render layer 2 (which the mirrors' cameras leave out) and casts no shadow.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/render/controls.h"
#include "engine/scene/node.h"
#include "engine/scene/standard_material.h"
#include "vehicles/dashboard.h"

namespace engine {
class Camera;
class CanvasLayer;
class Label3D;
class MeshInstance;
class RenderTarget;
}  // namespace engine

namespace city {

class drive;
class parking_assist;
class radar;

class cockpit : public engine::Node {
 public:
  cockpit() : engine::Node("cabin") {}
  ~cockpit() override;

  static constexpr uint32_t DASH_LAYER = 1u << 1;  // render layer 2
  static constexpr int REAR_WIDTH = 336, REAR_HEIGHT = 96;
  static constexpr int WING_WIDTH = 192, WING_HEIGHT = 96;
  static constexpr float REAR_FOV = 35.0f, REAR_FAR = 600.0f, PARKING_FOV = 55.0f;
  static constexpr float WING_FOV = 39.0f, WING_FAR = 317.0f;

  // Dark, silver and cyan are the dashboard model's own (`dashboard::DARK`, `SILVER`, `CYAN`).
  static constexpr std::string_view NEEDLE = "ff6d52";
  static constexpr std::string_view BEZEL = "10171a";
  static constexpr std::string_view BEZEL_EDGE = "90a5ba";

  // Reversing hold: how long the reverse request must last, and how long parking mode outlives it.
  static constexpr float REVERSE_REQUEST = 0.36f;
  static constexpr float HOLD = 1.15f;
  static constexpr float FORWARD_END = 0.02f;    // m/s forward ends parking mode at once
  static constexpr float BACKING = -0.05f;       // m/s backward starts it
  static constexpr float REAR_BACKING = -0.55f;  // m/s backward shows the rear view anyway

  static constexpr double REAR_INTERVAL = 0.075;
  static constexpr double REDUCED_STILL = 0.19, REDUCED_REVERSING = 0.091, REDUCED_MOVING = 0.125;
  static constexpr double WING_FIRST = 0.052;
  static constexpr double WING_REDUCED = 0.16, WING_WEB = 0.061, WING_INTERVAL = 0.043;
  static constexpr double NAVIGATION_INTERVAL = 0.125;

  static constexpr std::array<std::string_view, 6> TAGS{"GT", "TOUR", "SPORT", "4 × 4", "VAN", "OPEN"};
  static constexpr std::array<std::string_view, 6> LEATHERS{"493732", "523a29", "261e2b",
                                                            "34363b", "363c4d", "723a31"};
  static constexpr std::array<std::string_view, 8> COMPASS{"С", "СВ", "В", "ЮВ", "Ю", "ЮЗ", "З", "СЗ"};

  // One wing mirror's glass on the heads-up layer: the wing picture drawn through the `wing` shader.
  // The shader reads the side from the vertex colour's red channel (0 left, 1 right).
  class Lens : public engine::Control {
   public:
    Lens() = default;
    engine::TextureRef picture;
    float side = -1.0f;  // -1 the left mirror, 1 the right
    void draw(engine::Canvas& canvas) override;
  };

  // What the navigation screen reads of the minimap, gathered in one record so the text can be
  // worked out from any source.
  struct Course {
    bool mission = false;                  // a courier job runs
    engine::vec2 checkpoint{engine::INF};  // its next checkpoint (x, z)
    std::vector<engine::vec2> route;
    std::vector<float> distances;
    int leg = 0;
    engine::vec2 goal{engine::INF};
    engine::vec2 here{0.0f};
    engine::vec2 nose{0.0f, 1.0f};
    float metres = 0.0f;  // the route's length from `here` (`route_metres`)
  };
  struct Guidance {
    std::string title;
    std::string distance;
    float pointer = 0.0f;  // the pointer's turn about z
  };
  // The title, distance or compass text and pointer turn for the car at `car` (x, z).
  static Guidance navigation(const Course& course, engine::vec2 car);
  static Course course_of(const radar& r);
  // A new dashboard material for one (colour, glow) pair: the mesh kit's plain material with the
  // colour as albedo, roughness 0.67, and the colour glowing at 0.92 for glowing pieces, else 0.31,
  // so the dashboard stays readable at night.
  static engine::StandardMaterialRef make_finish(std::string_view colour, bool glow);

  bool enabled = false;      // the cockpit view is on
  bool side_enabled = true;  // "wing" of the settings file
  bool web = false;          // the web's wing interval
  radar* navigator = nullptr;
  drive* game = nullptr;  // the axle heights, the reverse request and the traffic for the assist

  engine::Node* dash = nullptr;
  engine::Node* wheel = nullptr;
  engine::Node* pointer = nullptr;
  std::array<engine::Node*, 2> needles{};     // speed (left), revs (right)
  std::array<engine::Node*, 2> wipers{};      // pivots
  std::array<engine::Node*, 2> indicators{};  // left, right
  std::array<engine::MeshInstance*, 2> pillars{};
  engine::Label3D* readout = nullptr;
  engine::Label3D* drive_mode = nullptr;
  engine::Label3D* guidance = nullptr;
  engine::Label3D* distance_text = nullptr;

  engine::RenderTarget* rear = nullptr;
  engine::Camera* rear_eye = nullptr;
  engine::Panel* frame = nullptr;
  engine::TextureRect* glass = nullptr;
  parking_assist* assist = nullptr;
  std::vector<engine::RenderTarget*> wings;
  std::vector<engine::Camera*> eyes;
  std::vector<Lens*> lenses;

  std::map<std::pair<std::string, bool>, engine::StandardMaterialRef> finishes;

  double driving_time = 0.0;
  double hold_until = -engine::INF;
  double last_render = -1.0;
  double side_time = 0.0;
  int current_side = 0;
  bool last_side = false;
  double next_display = 0.0;
  int last_body = -1;
  float wiper_phase = 0.0f;
  float wiper_rest = 0.0f;
  bool parking = false;  // parking mode at the last tick

  // Once at start-up with the heads-up layer and the main camera; `data` is the baked data folder
  // where the optional dashboard file lies.
  void setup(engine::CanvasLayer& hud, engine::Camera& camera, const std::string& data = "data");
  void build(const std::string& data = "data");
  void resize(engine::vec2 screen, float factor, float top);
  void tick(double dt, engine::Node* car, float speed, float steer, int weather, bool driving,
            bool memory_ok = true, bool reduced = false);
  void render_rear(engine::Node* car, bool parking_mode = false);
  void side_view(engine::Node* car, int index);
  void reset_reverse();
  // Frees the wing mirrors' pictures and glasses (memory warning); they are made again when needed.
  void release_wings();
  void navigate(engine::Node* car);

 private:
  engine::Camera* main_ = nullptr;
  engine::CanvasLayer* hud_ = nullptr;
  engine::vec2 screen_{0.0f};
  bool portrait_ = false;

  // The shared material of one (colour, glow) pair, made on first use.
  engine::StandardMaterialRef finish(std::string_view colour, bool glow);
  void mount(engine::Node& anchor, const dashboard::Section& section);
  engine::MeshInstance* bar(engine::Node& anchor, const engine::vec3& centre, const engine::vec3& size,
                            std::string_view colour, bool glow, float turn = 0.0f);
  engine::Label3D* label(const engine::vec3& at, float metres_per_pixel, std::string_view colour);
  void make_wings();
  void place_wings();
  void wipe(double dt, float speed, int weather);
};

}  // namespace city
