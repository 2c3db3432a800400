// The three stage performers (the stage's `company`): a DJ at the desk with headphones and two
// dancers on the mats. They keep time with the show while one plays and the player stands near the
// stage, idle otherwise, and answer the player's gestures on the dance floor, turned to him.
//
// They are made one a frame once the camera comes within HIRE m, kept up to FREE m and freed
// beyond it (and in a low-memory period, the live map tab or an interior). Updates are thinned to
// 30, 12 or 6 a second and to the frame budget's cap; one update never advances more than
// MAX_STEP, however long the pause before it. Beyond LOOK m nothing runs while the stage is out of
// the camera's view.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/mesh.h"

namespace city {

class drive;
class walker;
class bandstand;

class stage_company {
 public:
  static constexpr int CAST = 3;
  static constexpr float STAGE_HEIGHT = 0.18f;  // the deck's top in the stage's frame
  static constexpr std::array<float, 2> SIDES{-1.0f, 1.0f};
  static constexpr float HIRE = 79.0f, FREE = 102.0f, LOOK = 14.0f, CLOSE = 25.0f;
  static constexpr double MAX_STEP = 0.21;
  static constexpr double BAR_RATE = 0.347;  // bars a second of performer time off air
  static constexpr float HEADING = 0.157f;   // the dancers' rest heading, times −side
  static constexpr float ANSWER_TURN = 0.83f;
  static constexpr float TURN_RATE = 2.37f;  // rad/s

  // One performer as the cast table gives him.
  struct role {
    int variant, look, accessory, build, hairstyle;
    engine::vec3 at;
    float heading;
  };
  static constexpr std::array<role, CAST> ROLES{{
      {2, 4, 3, 0, 0, {0.0f, STAGE_HEIGHT, -0.201f}, 0.0f},
      {0, 1, 1, 1, 2, {-2.235f, STAGE_HEIGHT, 0.492f}, 0.157f},
      {1, 0, 2, 2, 0, {2.235f, STAGE_HEIGHT, 0.492f}, -0.157f},
  }};

  std::vector<walker*> actors;                       // DJ, left dancer, right dancer, as far as made
  double elapsed = 0.0;                              // s since the last update
  double age = 0.0;                                  // s of performer time
  bool live = false;                                 // following the show
  int echo = 0;                                      // the player's gesture being answered
  double response_time = 0.0;                        // s since `echo` changed
  engine::vec3 deck{0.0f}, monitor{0.0f};            // the DJ's hand targets, world points
  std::array<float, 2> headings{HEADING, -HEADING};  // the dancers' current headings
  int64_t updates = 0;                               // updates run (the harness reports them)

  void tick(drive& game, double dt);
  void release();
  void end_show();
  // The update rate: 30 with a show or a gesture to answer, else 12; 6 far off or behind the
  // phone; never above a positive frame cap.
  static double rate(bool busy, float distance, bool phone, int cap);
  // The gesture dancer k (0 left, 1 right) plays at show bar `bar`.
  int dancer_gesture(int k, double bar) const;
  // The DJ's headphones, one mesh.
  static engine::MeshRef headphones();

 private:
  void hire(drive& game);
  void animate(drive& game, double step, double bar);
  void dj(walker& w, const engine::Transform3D& frame, double step, double bar);
  void dancer(walker& w, int k, double step, double bar, const engine::vec3& player);
};

}  // namespace city
