// The figure every person in the game wears: the player's body, the pedestrians, friends, the stage
// performers and the wardrobe's mirror.
//
// A figure is a plain node facing +z (y up, +x its left, metres, radians) holding `rig`, a skeleton of
// 15 bones. Child k of `rig` is the attachment of bone k; its first child draws that bone's merged
// mesh with the figure's own outfit material `finish`, which recolours the clothes from a palette of
// six colours. Extras hang under the attachments: the backpack under "spine"; helmet, cap, spectacles
// and the three hairstyle roots under "head"; the phone under "palm1". Every mesh stops drawing
// 105 m from the camera.
//
// Two ways to build the same figure: in code from some two hundred primitive parts (walker_parts.cpp),
// merged bone by bone into meshes that a class-wide cache shares between all figures (at most 31 in a
// run), or from the three walker patterns baked into the district (`pattern` writes them), which
// creates no parts at all. Either way the result is the same bones, meshes and outfit state.
//
// There are no animation clips: the owner calls `pose` on every update with the body's state, and
// may override single joints afterwards with `turn` and the reach operations (walker_reach.cpp).
// `pose` rewrites every bone's rotation, so overrides never pile up. Bone rotations are Euler angles
// (pitch about x, yaw about y, roll about z) composed as Ry · Rx · Rz: a positive pitch of "spine" or
// "head" tips them forward, a negative pitch of a thigh swings the leg forward, a positive pitch of a
// shin folds it back, and a positive roll raises the left arm outward. Side −1 is the figure's right
// (keys ending "-1"), side 1 its left.
//
// The caches (templates, limb tubes, head meshes, phone) live for the whole run and are never
// emptied; everything runs on the main thread.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/data/resource.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/node.h"
#include "engine/scene/shader_material.h"
#include "engine/scene/skeleton.h"

namespace city {

class town;

class walker : public engine::Node {
 public:
  using vec2 = engine::vec2;
  using vec3 = engine::vec3;
  using vec4 = engine::vec4;
  using quat = engine::quat;

  // ---- skeleton ----------------------------------------------------------------------------------
  static constexpr int BONES = 15;
  enum Joint : int {
    HIPS,
    SPINE,
    HEAD,
    ARM_R,
    ELBOW_R,
    PALM_R,
    THIGH_R,
    SHIN_R,
    FOOT_R,
    ARM_L,
    ELBOW_L,
    PALM_L,
    THIGH_L,
    SHIN_L,
    FOOT_L
  };
  struct BoneRow {
    std::string_view key;
    int parent;   // -1 for the root
    vec3 origin;  // rest origin relative to the parent bone
  };
  static constexpr std::array<BoneRow, BONES> SKELETON{{
      {"hips", -1, {0.0f, 0.935f, 0.0f}},
      {"spine", HIPS, {0.0f, 0.04f, 0.0f}},
      {"head", SPINE, {0.0f, 0.542f, 0.019f}},
      {"arm-1", SPINE, {-0.219f, 0.383f, 0.009f}},
      {"elbow-1", ARM_R, {0.0f, -0.266f, 0.0f}},
      {"palm-1", ELBOW_R, {0.0f, -0.289f, 0.0f}},
      {"thigh-1", HIPS, {-0.104f, -0.01f, 0.0f}},
      {"shin-1", THIGH_R, {0.0f, -0.414f, 0.0f}},
      {"foot-1", SHIN_R, {0.0f, -0.411f, 0.0f}},
      {"arm1", SPINE, {0.219f, 0.383f, 0.009f}},
      {"elbow1", ARM_L, {0.0f, -0.266f, 0.0f}},
      {"palm1", ELBOW_L, {0.0f, -0.289f, 0.0f}},
      {"thigh1", HIPS, {0.104f, -0.01f, 0.0f}},
      {"shin1", THIGH_L, {0.0f, -0.414f, 0.0f}},
      {"foot1", SHIN_L, {0.0f, -0.411f, 0.0f}},
  }};
  // The limb of a side: arm, elbow, palm, thigh, shin, foot.
  static constexpr int limb(int side, int k) { return (side < 0 ? ARM_R : ARM_L) + k; }
  static constexpr float UPPER_ARM = 0.266f, FOREARM = 0.289f, THIGH = 0.414f, SHIN = 0.411f;
  static constexpr float RANGE = 105.0f;  // metres from the camera at which every figure mesh stops
  // The head's mesh (some ten thousand triangles of face, hair and features) draws its joined form
  // (engine::joined_form) from HEAD_FAR_FROM metres out, where a HEAD_FAR_CELL is about a pixel.
  // Every bone's mesh casts its shadow form (engine::shadow_form, SHADOW_CELL cubes) into the
  // shadow maps, whose nearest texels are some 6 cm wide.
  static constexpr float HEAD_FAR_FROM = 6.0f, HEAD_FAR_CELL = 0.015f, SHADOW_CELL = 0.04f;
  // The extras of a pattern, in order: backpack, helmet, cap, spectacles, bob, ponytail, braids.
  static constexpr int EXTRAS = 7;
  static constexpr int TEMPLATES = 31;  // merged meshes a run makes at most
  // The bones blended back after a gesture.
  static constexpr std::array<int, 8> UPPER{HEAD, SPINE, ARM_L, ELBOW_L, PALM_L, ARM_R, ELBOW_R, PALM_R};

  // ---- outfit tables -----------------------------------------------------------------------------
  struct Fabric {
    std::string_view jacket, trousers, accent;
  };
  static constexpr std::array<std::string_view, 5> LOOKS{"Лагуна", "Терракота", "Шторм", "Север", "Ночь"};
  static constexpr std::array<Fabric, 5> FABRICS{{{"178d88", "23344d", "ebe1c9"},
                                                  {"c85339", "35303e", "fcd6a5"},
                                                  {"6486a9", "1e3348", "ebeff6"},
                                                  {"ded5c5", "564a43", "cf693b"},
                                                  {"2e2f42", "292531", "91eddc"}}};
  static constexpr std::array<std::string_view, 5> JEANS{"Синие", "Сливовые", "Морские", "Кофейные",
                                                         "Чёрные"};
  static constexpr std::array<std::string_view, 3> FACES{"Тип 1", "Тип 2", "Тип 3"};
  static constexpr std::array<vec3, 3> HEADS{
      {{0.838f, 0.866f, 0.842f}, {0.79f, 0.894f, 0.83f}, {0.877f, 0.834f, 0.871f}}};
  static constexpr std::array<std::string_view, 5> ACCESSORIES{"По комплекту", "Без аксессуаров", "Кепка",
                                                               "Очки", "Кепка и очки"};
  static constexpr std::array<std::string_view, 3> FITS{"Обычное", "Стройное", "Атлетичное"};
  static constexpr std::array<vec3, 3> PROPORTIONS{
      {{1.0f, 1.0f, 1.0f}, {0.899f, 1.039f, 0.94f}, {1.114f, 0.987f, 1.075f}}};
  static constexpr std::array<std::string_view, 4> STYLES{"Короткие", "Каре", "Хвост", "Косы"};
  // Per build: the shoulder socket's distance from the middle, and the arms' thickness.
  static constexpr std::array<float, 3> SOCKETS{0.219f, 0.208f, 0.237f};
  static constexpr std::array<float, 3> THICKNESS{1.0f, 0.945f, 1.115f};

  // Seed classes (seed mod 3): what the outfit shader does not recolour.
  struct SeedClass {
    std::string_view skin, hair, coat, iris;
    int shape;  // face shape of the head mesh
  };
  static constexpr std::array<SeedClass, 3> CLASSES{{{"de9662", "302023", "178d88", "673c26", 0},
                                                     {"e7b08d", "452920", "da7356", "32615b", 1},
                                                     {"905949", "241d1b", "859eb8", "64432a", 2}}};
  static constexpr std::string_view DENIM = "23344d";  // trousers and backpack of a build in code
  static constexpr std::string_view IVORY = "eee3cf";  // trims, laces, soles, the hair tie

  // Colour helpers: darkened by f scales r, g and b by 1 − f; lightened by f moves each toward 1.
  static vec4 darkened(const vec4& c, float f) { return vec4(vec3(c) * (1.0f - f), c.a); }
  static vec4 lightened(const vec4& c, float f) { return vec4(vec3(c) + (vec3(1.0f) - vec3(c)) * f, c.a); }
  // The six recolourable shades of a jacket, trouser and accent colour, in colour-slot order.
  static std::array<vec4, 6> shades(const vec4& jacket, const vec4& trousers, const vec4& accent);

  // ---- fields ------------------------------------------------------------------------------------
  explicit walker(std::string name = "walker");

  engine::Skeleton* rig = nullptr;
  std::map<std::string, int, std::less<>> joints;  // bone key -> index
  engine::ShaderMaterialRef finish;                // this figure's outfit material ("outfit")
  std::vector<vec4> swatches;                      // colour slots 1..6 of a build in code
  engine::Node* pack = nullptr;
  engine::Node* helmet = nullptr;
  engine::Node* cap = nullptr;
  engine::Node* frames = nullptr;
  std::array<engine::Node*, 3> hairstyles{};  // bob, ponytail, braids
  engine::MeshInstance* phone = nullptr;

  // Outfit state.
  int look = 0, denim_id = 0, face_id = 0, accessory = 0, build_id = 0, hairstyle = 0;

  // Motion state (walker_motion.cpp).
  float phase = 0.0f;        // gait phase in [0, 2π)
  double sway = 0.0;         // idle clock, grows by 2.7 a second and is never wrapped
  vec2 soles{0.0f};          // (right, left) smoothed ground height under each foot
  vec2 foot_pitch{0.0f};     // (right, left) smoothed ground tilt under each foot
  float pivot = 0.0f;        // −1..1, turning on the spot with small steps
  float pivot_phase = 0.0f;  // its stepping clock in [0, 2π)
  float last_velocity = 0.0f;
  float push_off = 0.0f;
  float banking = 0.0f;
  float breath_turn = 0.0f;
  float step_height = 0.0f;
  float effort = 0.0f;
  float stride_weight = 0.0f;
  float landing = 0.0f;
  float previous_air = 0.0f;
  float reading = 0.0f;  // phone-reading weight
  int gesture = 0;       // 0 none, 1 wave, 2 dance, 3 cheer, 4 clap
  float beat = 0.0f;     // seconds since the gesture started
  int last_action = 0;
  double sync_time = -1.0;              // the stage show's clock while taking part, else −1
  float returning = 0.0f;               // 1 → 0 blend back after a gesture
  std::array<quat, 8> previous_pose{};  // rotations of UPPER captured when a gesture ended
  float expression = 0.0f;              // last "joy" sent
  float clutch = 0.0f;                  // the left hand's grip
  vec3 fingers{0.0f};                   // last "hold" sent
  vec2 hair_swing{0.0f};                // (pitch, roll) of the shown hairstyle root
  float glance_yaw = 0.0f;              // a pedestrian's smoothed head glance, kept here by its owner
  vec2 seat_load{0.0f};                 // a passenger's smoothed (lateral, longitudinal) load

  // ---- class-wide caches -------------------------------------------------------------------------
  // Template key -> merged mesh, shared by every figure built in code.
  static std::map<std::string, engine::MeshRef, std::less<>>& templates();

  // ---- build and outfit (walker.cpp) -------------------------------------------------------------
  // Builds everything under this node from seed (≥ 0): from the district's three walker patterns when
  // it holds exactly three sound ones, else in code from its mesh slot 8, the jacket torso. Shows look
  // seed mod 5, hairstyle seed mod 4 and face type seed mod 3 in the neutral standing pose. A second
  // call changes nothing.
  void build(const town& district, int seed);
  // Why the district's walker patterns cannot be used (then every figure is built in code, which
  // `build` says once a game); empty when they are sound or the district stores none.
  static std::string pattern_fault(const town& district);
  bool built() const { return rig != nullptr; }
  // Look `index` (wrapped), trousers of row `trousers` (wrapped) or, when negative, of the look.
  void dress(int index, int trousers = -1);
  // Accessory option 0..4 and build 0..2 (wrapped); shows the cap and spectacles they ask for.
  void customize(int option, int shape);
  // Hairstyle 0..3 (wrapped): 0 short, 1 bob, 2 ponytail, 3 braids.
  void comb(int index);
  // Face type 0..2 (wrapped) from the district's patterns: skin, hair, iris, face shape and head
  // proportions together. Nothing happens for the current type or without three patterns.
  void portrait(const town& district, int index);
  // Sets the rotation of bone `key` (an unknown key is ignored).
  void turn(std::string_view key, float pitch, float yaw = 0.0f, float roll = 0.0f);
  void turn(int bone, const vec3& euler);
  // The walker pattern of this figure: what the fast path reads.
  engine::ResourceDict pattern() const;
  // The merged mesh of bone k and of extra k, as built (for tests and the bake).
  engine::MeshRef bone_mesh(int k) const { return k >= 0 && k < BONES ? bone_meshes_[k] : nullptr; }
  engine::MeshRef extra_mesh(int k) const { return k >= 0 && k < EXTRAS ? extra_meshes_[k] : nullptr; }
  // Rotation of bone k as Euler angles (pitch, yaw, roll), and as written.
  vec3 rotation(int bone) const;
  quat orientation(int bone) const;

  // ---- motion (walker_motion.cpp) ----------------------------------------------------------------
  // The ground under the feet: heights relative to the body's ground point at (right back, right
  // ahead, left back, left ahead), 0.35 m behind and ahead of the body on each side. Any non-finite
  // height means the ground was not measured.
  using Patch = std::array<float, 4>;
  static constexpr Patch NO_GROUND{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f};

  // Poses every bone from the body's state: dt seconds since the previous call, signed speed along
  // the facing, height off the ground 0..1, seat 0 standing to 1 seated, on the motorcycle, looking
  // at the phone, lean into a turn −1..1, slope along the facing, seated on a bench (else in a car),
  // height of the step ahead, the ground patch, and the yaw rate.
  void pose(float dt, float velocity, float jump, float seat, bool mounted = false, bool viewing = false,
            float steer = 0.0f, float grade = 0.0f, bool on_bench = false, float kerb = 0.0f,
            const Patch& patch = NO_GROUND, float turning = 0.0f);
  // Starts gesture `which` (1 wave, 2 dance, 3 cheer, 4 clap; 0 stops).
  void act(int which);
  // Forgets the ground under the feet and the turning and leaning state.
  void reset_feet();
  // Both palms toward each other in front of the chest, `open` 0 together to 1 apart.
  void clap_hands(int side, float weight, float open);
  // Writes the arm, elbow and palm of a side, each first eased from its current rotation by weight.
  void blend_arm(int side, const quat& upper, const quat& forearm, const quat& palm, float weight);
  // Gesture lengths in seconds, and their envelopes at `beat` (0 for any other gesture number).
  static float gesture_length(int which);
  static float envelope(int which, float beat);

  // The two-bone leg solve in the leg's forward-vertical plane: hip pitch and knee bend that put the
  // ankle `forward` ahead of and `down` below the hip socket, the knee kept within 0.0895..2.606.
  struct Leg {
    float hip, knee;
  };
  static Leg leg_solve(float forward, float down);
  static constexpr float KNEE_MIN_COS = -0.86f, KNEE_MAX_COS = 0.996f;

  // ---- reach and fixed poses (walker_reach.cpp) --------------------------------------------------
  // The hand of `side` toward a point in world space, the palm point `palm` metres past the wrist.
  void reach_for(const vec3& target, float weight, int side, float palm = 0.066f);
  // Both hands on the steering wheel (or the handlebar): its transform in the figure node's space.
  void grip_wheel(const engine::Transform3D& wheel, bool bike = false, float weight = 1.0f);
  // Eases one bone toward (pitch, 0, roll).
  void ease_joint(std::string_view key, float pitch, float roll, float weight);
  // The motorcycle posture, helmet on, hands on the bar (its transform in the figure's space).
  void riding(const engine::Transform3D& bar, float lean);
  // A passenger's loose arms and hands.
  void relax();
  // A passenger's upper body under the car's lateral and longitudinal accelerations (m/s²).
  void travel(float dt, float lateral, float accel);
  static constexpr vec3 WHEEL_GRIP{0.158f, 0.047f, -0.023f};  // x times the side
  static constexpr vec3 BAR_GRIP{0.322f, 0.034f, -0.101f};

  // ---- part catalogue (walker_parts.cpp) ---------------------------------------------------------
  // The four limb tubes, "upper", "sleeve", "thigh" and "calf" (null for another key).
  static engine::MeshRef textile(std::string_view profile);
  // The phone the figure reads, one mesh with the mesh kit's own material.
  static engine::MeshRef handset_model();

  // One primitive part before merging: its shape's first surface placed by centre, rotation and size,
  // with its colour, colour slot and region number.
  struct Part {
    const engine::SurfaceArrays* shape = nullptr;
    vec3 centre{0.0f};
    vec3 size{1.0f};
    quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    vec4 colour{1.0f};
    int region = 0;
  };
  // Merges parts into one welded indexed surface: every triangle corner gets the part's transform,
  // colour, and UV (colour slot by `slots`, region). A surface without indices is read as a plain
  // triangle list.
  static engine::SurfaceArrays merge(const std::vector<Part>& parts, const std::vector<vec4>& slots);

  // Colours of one build in code.
  struct Tones {
    int klass = 0;
    vec4 skin, hair, coat, iris, denim, ivory;
  };

 private:
  static Tones tones_of(int klass);
  // The template key and the parts of bone k and of extra k for seed class `klass`.
  static std::string bone_key(int bone, int klass);
  static std::string extra_key(int k, int klass);
  static std::vector<Part> bone_parts(int bone, const Tones& tones, const engine::MeshRef& torso);
  static std::vector<Part> extra_parts(int k, const Tones& tones);
  // The cached merged mesh of a key, merging `parts()` the first time the key is met.
  engine::MeshRef batch_joint(const std::string& key, const std::function<std::vector<Part>()>& parts) const;

  // Creates rig, bones, attachments with their (empty) mesh nodes, extras and phone.
  void assemble(const std::array<vec3, BONES>& origins);
  void attach_surface(engine::MeshInstance* node, const engine::MeshRef& mesh);
  void build_in_code(const town& district, int seed);
  // Finishes either path: head proportions, helmet off, hair, look, neutral pose.
  void complete(int seed);
  void set_bone_mesh(int k, const engine::MeshRef& mesh);
  void set_extra_mesh(int k, const engine::MeshRef& mesh);
  void set_joint(int bone, const vec3& euler);
  void set_joint(int bone, const quat& q);

  std::array<engine::MeshRef, BONES> bone_meshes_{};
  std::array<engine::MeshRef, EXTRAS> extra_meshes_{};
  std::array<engine::MeshInstance*, BONES> bone_nodes_{};
  std::array<engine::MeshInstance*, EXTRAS> extra_nodes_{};
};

}  // namespace city
