// The indoor scene (the main object's `room`): three shops, the loft and the public studio, built
// 1,500 m above the city from the room builder's one mesh.
//
// Outside, `scan` looks for a door in front of the player every 0.13 s (shop doors of the walk
// job's index, then residential entrances of the homes dressing) and `candidate` tells the main
// object to offer "Войти". `enter` saves the camera, the sun, the status and speed lines and every
// heads-up button, swaps in the room's camera set-up, ambient light and lamps and the indoor
// buttons; while `active`, the physics step hands its whole step to `tick` (walking with x-then-z
// sliding against the blocked rectangles, the room's action, the loft's spots) and input moves go
// to `drag`. `leave` gives everything back; the body on foot never moved, so the player stands
// where he entered. Room points are (x, z) in room metres (see friends/decor.h).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/audio_mixer.h"
#include "engine/scene/node.h"
#include "friends/decor.h"

namespace engine {
class Camera;
class CpuParticles;
class Label3D;
class MeshInstance;
class PointLight;
struct Environment;
}  // namespace engine

namespace city {

class drive;

class interior : public engine::Node {
 public:
  static constexpr int KINDS = 4;
  static constexpr std::array<std::string_view, 4> TITLES{"Кофейня", "Книжный", "Цветы", "Студия"};
  static constexpr std::array<std::string_view, 4> SIGNS{"БУХТА   /   КОФЕ", "ТИХАЯ   ПОЛКА", "ДИКИЙ   САД",
                                                         "Э Ф И Р   •   0 1"};
  static constexpr std::array<std::string_view, 4> ACTIONS{"Заказать", "Читать", "Букет", "Декор"};
  static constexpr std::array<std::string_view, 3> TINT{"25585a", "345174", "416843"};
  static constexpr std::array<std::string_view, 3> SCHEMES{"23585c", "824636", "4b4778"};
  static constexpr std::array<std::string_view, 3> SCHEME_NAMES{"Море", "Терракота", "Ирис"};
  static constexpr std::string_view LOFT_TITLE = "Мой лофт", LOFT_SIGN = "ЗОЛОТОЙ   •   РОГ";
  static constexpr float HEIGHT = 1500.0f;  // the room node's height above the city
  static constexpr double SEARCH = 0.13;    // s between door searches
  static constexpr float TURN_RATE = 1.93f, WALK = 2.49f, ACCELERATION = 11.0f;
  static constexpr float BOUND_X = 4.034f, BOUND_Z = 5.336f;
  static constexpr engine::vec2 ENTRANCE{0.0f, 4.87f};
  static constexpr float EYE = 1.598f, SEATED_DROP = 0.292f;
  static constexpr float BEND_RATE = 2.7f;
  static constexpr double ACTION_TIME = 4.0, REFUSAL_TIME = 3.0;
  static constexpr int CHORD_RATE = 22050;
  static constexpr float CHORD_GAIN = 4150.0f;
  static constexpr std::array<std::array<int, 4>, 4> CHORDS{
      {{48, 55, 62, 64}, {45, 52, 60, 67}, {41, 48, 57, 64}, {43, 50, 59, 62}}};

  // What the loft's decor action asks of the profile store of the wallet; empty hooks mean a store
  // with no data.
  struct profile_store {
    std::function<bool()> waiting;    // a request of the store is outstanding
    std::function<bool()> has_data;   // the store holds the loft
    std::function<void(int)> design;  // asks the store to keep this design (layout * 3 + scheme)
  };

  interior() : engine::Node("room") {}
  ~interior() override;

  bool active = false;
  int kind = -1;
  int candidate = -1;
  double cooldown = 0.0;
  int style = 0;
  int furnishings = -1;  // the loft's decor mask, -1 for a shop or the public studio
  int corner = 0;
  bool profile_home = false;
  engine::vec2 feet{0.0f};
  float yaw = 0.0f;
  float tilt = 0.0f;
  float slide = 0.0f;
  int touch = -2;  // look-around finger, -2 none
  engine::vec2 last{0.0f};
  bool seated = false;
  float bend = 0.0f;
  float previous_yaw = 0.0f;
  engine::vec2 couch{0.0f};
  int phrase = 0;
  int item = -1;
  double action_timer = 0.0;
  bool lamp_on = false;
  std::vector<decor::Rect> barriers;
  engine::CpuParticles* water = nullptr;  // the shower, kind 3 only
  profile_store profile;

  void scan(drive& game, double dt);
  int find(drive& game, const engine::vec3& point) const;
  void enter(drive& game, int index, int decor_mask = -1, int design = 0, bool from_profile = false);
  void tick(double dt, float forward, float turn);
  void drag(int id, engine::vec2 point);
  void furnish();
  void leave();
  bool showering() const;
  // Puts the camera at `feet` (moved toward the couch while sitting) looking along `yaw`.
  void view();
  // Free floor: inside the walking bounds and outside every blocked rectangle.
  bool clear_path(engine::vec2 p) const;
  // One second of the strummed chord `index` (0..3) at 22,050 Hz.
  static std::vector<int16_t> chord(int index);

  // The door kind of a shop door record at a world point: theme 0..2, or -1.
  static int shop_door(const engine::vec3& position, const engine::vec3& normal, int theme,
                       const engine::vec3& point);
  // Whether a point stands in front of a residential entrance pose.
  static bool home_door(const engine::Transform3D& pose, const engine::vec3& point);

 private:
  struct Saved {
    engine::Transform3D transform;
    float far = 0.0f, fov = 0.0f;
    std::shared_ptr<engine::Environment> environment;
    std::string status, speed;
    bool sun = true;
  };
  struct SavedButton {
    bool visible = false;
    std::string caption;
  };

  void interact();
  void apartment_actions(double dt);
  void play_chord();
  void install_lights();
  void status_text(const std::string& text, double seconds);
  std::string_view tint() const;
  engine::Node* button(std::string_view key) const;
  void show(std::string_view key, bool shown, std::string_view caption = {});

  drive* game_ = nullptr;
  Saved previous_;
  std::vector<std::pair<std::string, SavedButton>> saved_;
  engine::MeshInstance* furniture_ = nullptr;
  engine::MeshInstance* sample_ = nullptr;
  engine::PointLight* bedside_ = nullptr;
  engine::Label3D* sign_ = nullptr;
  std::unique_ptr<engine::AudioPlayer> chord_player_;
  bool asked_ = false;  // the profile loft's design request has gone out during this stay
};

}  // namespace city
