// The player's car model, and the maker of every other vehicle actor (`street`, `traffic`).
//
// The car is put together from the district resource's car mesh slots (body panels by body style,
// tyres, rims, lenses, seats, steering wheel) and from small details made with the mesh kit (lamps,
// badge, grille, brake and rotor details, dash, underside, sport kit). It owns every node and material
// it makes; the other vehicles of the city share its finishes and paints. The car's frame has y up,
// +z forward and +x to the left, the origin on the ground midway between the axles.
//
// The physics step calls `tick` and `spray` every step while the car is in use; impacts come through
// `hit`; the phone changes body style, rims, tint, underglow and sport kit.
#pragma once

#include "core/town.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/mesh_tools.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/standard_material.h"
#include "engine/scene/texture.h"

#include <array>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace city {

class fastback : public engine::Node {
 public:
  fastback() : engine::Node("coupe") {}

  // ---- driving dynamics: the speed law and the body springs --------------------------------------
  static constexpr int STYLES = 6;
  // Per body style 0..5: full braking deceleration on a dry road and the height of the centre of mass.
  static constexpr std::array<float, STYLES> BRAKES{12.4f, 11.85f, 13.3f, 11.3f, 11.6f, 12.95f};  // m/s²
  static constexpr std::array<float, STYLES> CG_HEIGHT{0.52f, 0.56f, 0.414f, 0.71f, 0.64f, 0.474f};  // m
  static constexpr float WHEEL_RADIUS = 0.357f;  // also the wheel centre height at rest, m
  // Wheel spots (x, z) in the car's frame, in the order of `wheels`: right-rear, right-front,
  // left-rear, left-front (+x is left).
  static constexpr std::array<std::array<float, 2>, 4> WHEEL_SPOTS{
      {{-0.861f, -1.4f}, {-0.861f, 1.4f}, {0.861f, -1.4f}, {0.861f, 1.4f}}};

  // The longitudinal speed law of the car and the motorcycle: the new signed speed after dt.
  // grade: rise of the front over the rear axle over the wheelbase; power: drive acceleration, m/s²;
  // brake: the brakes act; corner_load: the steering's `load` (0 for the motorcycle).
  static float advance(float speed, float target, float grade, float grip, float power, bool brake,
                       bool handbrake, float dt, int style = 0, float corner_load = 0.0f);

  // Poses the body on its springs and the wheels on their contact springs for the current style and
  // returns `spring` (pitch, roll). incline: rise of the rear over the front over the wheelbase;
  // accel: change of speed over the step / dt, m/s²; lateral: yaw rate × speed, m/s²; lifts: ground
  // offsets under the four wheels. Simulates at most 0.1 s per call in sub-steps of 1/120 s.
  engine::vec2 suspension(float dt, float incline, float accel, float lateral,
                          const std::array<float, 4>& lifts = {0.0f, 0.0f, 0.0f, 0.0f});

  // Puts the body at rest on its springs and the wheels at their rest height.
  void settle();

  // Body state on the springs. Pitch > 0 lowers the nose; roll > 0 raises the left side.
  engine::vec2 spring{0.0f};  // (pitch, roll), rad
  engine::vec2 rate{0.0f};    // rates of `spring`, rad/s
  float heave = 0.0f;         // vertical body offset, m
  float bounce = 0.0f;        // rate of `heave`, m/s
  std::array<float, 4> contact{};           // wheel compressions, m, each within ± travel
  std::array<float, 4> compression_rate{};  // their rates, m/s
  std::array<float, 4> wheel_load{1.0f, 1.0f, 1.0f, 1.0f};  // relative loads, summing to 4
  float traction = 1.0f;  // grip multiplier 0.77..1 that the next step applies
  // The four wheel nodes (order of WHEEL_SPOTS), made by the model; the springs set their height.
  std::array<engine::Node*, 4> wheels{};

  int body_style = 0;  // 0..5; `suspension` uses its row
  int rim_style = 0;
  int glass_id = 0;
  int light_id = 0;
  engine::MeshInstance* skirt = nullptr;  // the sport kit, hidden until switched on
  // The names the main object hands to the player body: the same nodes as `hinge` and `helm`.
  engine::Node* door_hinge = nullptr;
  engine::Node* steering_wheel = nullptr;
  engine::ShaderMaterialRef paint;
  engine::TextureRef skyline;

  // ---- the car model ------------------------------------------------------------------------------
  // Names of the body styles, as the phone shows them.
  static constexpr std::array<std::string_view, STYLES> BODIES{"Фастбек", "Универсал", "Спорт",
                                                               "Внедорожник", "Минивэн", "Кабриолет"};
  // Per body style, the panel slots that take another slot's mesh (panel slot, replacement); rows
  // end at the first {0, 0}. A slot not listed keeps its own mesh.
  struct SlotSwap {
    int panel;
    int mesh;
  };
  static constexpr int MAX_SWAPS = 8;
  static constexpr std::array<std::array<SlotSwap, MAX_SWAPS>, STYLES> SLOTS{{
      {},
      {{{4, 25}, {7, 26}, {10, 27}, {11, 28}, {12, 29}, {15, 30}, {16, 31}}},
      {{{4, 32}, {10, 33}}},
      {{{4, 38}, {7, 39}, {10, 40}, {11, 41}, {12, 42}, {13, 43}, {15, 44}, {16, 45}}},
      {{{4, 46}, {7, 47}, {10, 48}, {11, 49}, {12, 50}, {13, 51}, {15, 52}, {16, 53}}},
      {{{4, 54}, {7, 55}, {10, 56}, {11, 57}, {12, 58}, {13, 59}, {15, 60}, {16, 61}}},
  }};
  // Share of the wheelspin that reaches the front wheels, per body style.
  static constexpr std::array<float, STYLES> FRONT_DRIVE{0.0f, 0.55f, 0.0f, 0.5f, 1.0f, 0.0f};
  // How hard an impact dents and shakes each body style.
  static constexpr std::array<float, STYLES> yield_scale{1.0f, 1.0f, 1.09f, 0.84f, 0.93f, 1.04f};
  static constexpr int OPEN_STYLE = 5;  // the open car: only its windscreen can crack

  static constexpr int RIM_DESIGNS = 3;
  static constexpr std::array<std::string_view, RIM_DESIGNS> RIMS{"Пары", "Турбина", "Развилка"};
  static constexpr std::array<int, RIM_DESIGNS> RIM_SLOTS{18, 36, 37};

  static constexpr int PAINTS = 6;
  static constexpr std::array<std::string_view, PAINTS> PALETTE{"17caba", "ff7848", "ffc859",
                                                                "8997ff", "d7e2ee", "c271ff"};
  // Paints of the city's other cars, one per body variant.
  static constexpr std::array<std::string_view, PAINTS> TRAFFIC{"913043", "314360", "f0e5cd",
                                                                "ce6633", "61726e", "393343"};

  // Underglow: names and colours (red, green, blue 0..1); 0 is off.
  static constexpr int GLOWS = 4;
  static constexpr std::array<std::string_view, GLOWS> LIGHTS{"Выкл.", "Мята", "Янтарь", "Лаванда"};
  static constexpr std::array<std::array<float, 3>, GLOWS> GLOW{
      {{0.0f, 0.0f, 0.0f}, {0.04f, 0.98f, 0.69f}, {1.0f, 0.34f, 0.04f}, {0.52f, 0.14f, 1.0f}}};
  static constexpr int TINTS = 4;
  static constexpr float TINT_STEP = 0.16f;  // darkening of the glass per tint level

  // Slots of the district's `meshes` that the panels take in style 0, in the order they are built.
  static constexpr std::array<int, 11> PANEL_SLOTS{4, 7, 10, 11, 12, 13, 14, 15, 16, 19, 20};
  static constexpr int DENTS = 3;
  static constexpr int CRACKS = 3;
  static constexpr float LEAST_IMPACT = 4.2f;  // m/s: anything slower leaves no trace
  static constexpr float GLASS_IMPACT = 10.0f;  // m/s: only faster impacts crack glass
  static constexpr float DENT_MERGE = 0.39f;    // m
  static constexpr float CRACK_MERGE = 0.19f;
  static constexpr float DEEPEST_DENT = 0.19f;  // m
  static constexpr float BLINK = 8.46f;         // rad/s of the turn lamps' blink
  static constexpr std::array<float, 3> HELM_SPOT{0.36f, 0.958f, 0.418f};
  static constexpr std::array<float, 3> HINGE_SPOT{0.94f, 0.39f, 0.76f};
  static constexpr std::string_view PLATE = "ZUVENTA";

  // The slot that body style `style` (wrapped into 0..5) draws in panel slot `slot`.
  static int panel_slot(int style, int slot);

  // State of the model.
  const int& style = body_style;  // the body style 0..5, as the other components read it
  // Dents (x, y, z, depth) in the car's frame, newest first; depth 0 is an empty entry.
  std::array<engine::vec4, DENTS> damage{};
  // Cracked panes (x, y, z, kind), newest first; kind 1 a side window, 2 windscreen or rear window.
  std::vector<engine::vec4> cracks;
  float road_film = 0.0f;  // road dirt on the paint, 0..1
  int spray_step = 0;      // the film level last given to the paint, in 32nds
  std::array<float, 4> wheel_spin{};  // rad, 0..2π

  // Nodes, all owned by the model's subtree.
  std::array<engine::Node*, 4> rotors{};          // the spinning axle under each wheel node
  std::array<engine::MeshInstance*, 4> rims{};    // the rim on each axle
  std::map<int, engine::MeshInstance*> panels;    // slot -> body panel
  std::array<engine::MeshInstance*, 2> signals{};  // turn lenses: left (slot 19), right (slot 20)
  engine::MeshInstance* helm = nullptr;            // the steering wheel
  engine::Node* hinge = nullptr;                   // pivot of the driver's door, a direct child
  engine::Label3D* plate = nullptr;
  std::array<engine::Node*, 2> dials{};            // needle pivots: speed gauge, rev gauge
  engine::MeshInstance* floor_pan = nullptr;       // the underside, shown while the car rolls over
  town models;                                     // the district resource given to `build`

  // Materials. The other vehicles of the city share all but their own tail finishes.
  engine::ShaderMaterialRef windows;                   // glass and door glass of this car
  engine::ShaderMaterialRef glass;                     // glass enamel of the other cars and the bus
  engine::ShaderMaterialRef clear_glass;  // see-through panes of a friend's car that seats the player
  std::array<engine::ShaderMaterialRef, 3> inners{};   // lining enamels of slots 10, 11 and 16
  engine::ShaderMaterialRef upholstery;
  std::array<engine::ShaderMaterialRef, PAINTS> peer_paints{};     // PALETTE order
  std::array<engine::ShaderMaterialRef, PAINTS> traffic_paints{};  // TRAFFIC order
  engine::StandardMaterialRef trim, alloy, rear, headlamp, tyre, amber;
  engine::StandardMaterialRef backing;  // the reversing-lamp lenses
  std::map<int, engine::MaterialRef> finishes;  // slot -> finish of the city's cars
  engine::MeshRef underside;                    // the floor pan mesh, shared by every car
  engine::MeshRef brake_detail, rotor_detail;   // the two wheel-detail meshes

  // Builds the car from the district resource with paint 0..5.
  void build(const town& district, int paint_id);
  // The sea's horizon texture (or nothing) as the car's "city_profile".
  void bind_skyline(engine::TextureRef texture);
  // Any integer: wrapped into the body styles; clears dents, cracks and dirt.
  void change_body(int style);
  // Any integer: wrapped into the rim designs.
  void change_rims(int style);
  // Window tint and underglow levels (any integers, wrapped) and the sport kit; `road` is the road
  // material that shows the underglow (none: not shown).
  void tune(const engine::ShaderMaterialRef& road, int film, int glow, bool kit);
  // Road dirt for one step: dt (s), forward speed (m/s), climate 0 dry, 1 rain, 2 snow, 3 ice.
  void spray(float dt, float velocity, int weather);
  // Animation for one physics step: dt, signed forward speed (m/s), steering -1..1 (left > 0), brake
  // held, the traffic clock (s), the front steering angle (NaN: derived from the steering), yaw rate
  // (rad/s), handbrake lock of the rear wheels 0..1, engine speed 0..1 and wheelspin (m/s).
  void tick(float dt, float speed, float steering, bool braking, double clock,
            float rack_angle = std::numeric_limits<float>::quiet_NaN(), float yaw = 0.0f, float lock = 0.0f,
            float revs = 0.0f, float spin = 0.0f);
  // An impact at a world contact point with the closing speed (m/s): springs, dents, cracks.
  void hit(const engine::vec3& point, float velocity);
  // Clears dents, cracks and road dirt.
  void repair();
  // Hands the dents to the paint and the lining enamels.
  void apply_damage();
  // The lamp pool (nearest first; empty places (0, -1000, 0)): the four nearest glint on the car.
  void reflect_lamps(const std::vector<engine::vec3>& pool);
  // Sun direction, time of day 0..3 and cloudiness 0..1 on every shared enamel.
  void light_sky(const engine::vec3& direction, int period, float clouds);

  // Finish factories (also for the city's other vehicles).
  // A plain double-sided finish; emission glows in the same colour with strength `emission`, and
  // is always switched on under the compatibility renderer.
  static engine::StandardMaterialRef solid(std::string_view tint, float metallic, float roughness,
                                           float emission = 0.0f);
  // A mesh node under `parent` with `model` and the finish `finish` (none: the mesh's own), drawn
  // within `limit` metres (0: at any distance). A missing mesh gives a node that draws nothing.
  static engine::MeshInstance* part(engine::Node* parent, engine::MeshRef model, engine::MaterialRef finish,
                                    float limit = 0.0f);
  // An enamel finish of the colour "rrggbb"; `glass` makes it look like glass.
  static engine::ShaderMaterialRef enamel(std::string_view hex, bool glass = false);
  // The road's "underbody" colour for underglow level `light` (wrapped; 0 is black, off).
  static engine::ShaderColor underglow(int light);

  // Small details made with the mesh kit (fastback_optics.cpp).
  // Lamps, plate surround, camera, sensors, badge, grille and vents; sets `backing`.
  void optics();
  // A hidden floor pan node under `parent` (the shared `underside`, built on the first call).
  engine::MeshInstance* undercarriage(engine::Node* parent);
  // The dash screen, gauges and needles (`dials`), vents, light strips and the wheel's buttons.
  void cabin_details();

  // ---- the city's other vehicles (fastback_street.cpp) -------------------------------------------
  // Every other vehicle is a vehicle actor: a plain node with its meshes as children and the keys of
  // `actor_keys`. Ordinary cars share this model's finishes and paints and the slot meshes merged per
  // body variant; the service vehicles' meshes come from `fleet`. Each mesh is built once, on first
  // need, and shared by every actor; only the tail finish is each actor's own.
  static constexpr int TAXI_TINT = 2;  // friends' paint of the taxis
  static constexpr float BODY_RANGE = 470.0f, WHEEL_RANGE = 100.0f;  // m
  // Beyond this a street vehicle's parts draw (and cast) their joined forms, the vertices of each
  // FAR_CELL cube joined: a cube below a pixel from there.
  static constexpr float FAR_FROM = 55.0f, FAR_CELL = 0.1f;
  static constexpr float BUS_PART_RANGE = 144.0f, SERVICE_LAMP_RANGE = 130.0f;
  static constexpr std::array<float, 3> LEAF_SPOT{-1.11f, 0.0f, 0.322f};  // z: the second leaf's
  static constexpr std::array<float, 3> TRAFFIC_WHEEL{0.869f, 0.357f, 1.4f};

  // The service type of vehicle number `number` ("service": 0 an ordinary car, 1 taxi, 2 minibus or
  // bus, 3 box truck, 4 courier bike); the bus is number 3.
  static int service_of(int number);

  // Vehicle actor number `number` >= 0 (ordinary car, taxi, minibus, box truck, courier bike or bus);
  // with `survey_only` a bare marker without meshes. None for a negative number.
  std::unique_ptr<engine::Node> street(const town& district, int number, bool survey_only = false);
  // An ordinary car: body variant and traffic paint `number` mod 6, or friends' paint `tint` 0..5
  // (any other tint reads as -1, the traffic paint). None for a negative number.
  std::unique_ptr<engine::Node> traffic(const town& district, int number, int tint = -1);
  // The merged meshes of an ordinary car's body variant (`traffic_meshes`), made on first use: the
  // costly part of the first `traffic` car of a variant, which a caller under a time budget may
  // make ahead as a step of its own.
  const std::map<int, engine::MeshRef>& merged_variant(const town& district, int variant);
  // Gives an ordinary car made by `traffic` see-through panes (the player's car's window finish,
  // untinted and uncracked) and seats, so that the figures seated in it show from outside.
  void see_through(engine::Node& car);

  // Caches: the service meshes by kind (`fleet`'s TAXI_SIGN .. BUS_WINDOWS); per body variant the
  // merged meshes of the body (4), glass (7), trim (10) and alloy with wheels (11); the service
  // vehicles' tail lamps by the kind of their body mesh.
  std::map<int, engine::MeshRef> commercial;
  std::map<int, std::map<int, engine::MeshRef>> traffic_meshes;
  std::map<int, engine::MeshRef> service_lamps;
  engine::JoinedForms far_forms;  // of the street vehicles' meshes

  // Missing or empty mesh slots met while placing meshes, reported in one line.
  class SlotGaps {
   public:
    engine::MeshRef take(const town& district, int slot);
    void report(const std::string& what) const;

   private:
    std::string missing_;
  };

 private:
  const engine::MeshRef& service_mesh(int kind);
  // Gives each mesh part of a street vehicle its joined far form from FAR_FROM; answers `actor`.
  std::unique_ptr<engine::Node> with_far_forms(std::unique_ptr<engine::Node> actor);
};

}  // namespace city
