// A small flock of gulls circling behind a ferry: one batch of bodies and a batch for each wing,
// neither casting shadows. The left wing is the right wing's mirror image built as its own mesh
// (a mirrored instance transform would turn its faces inside out), so `wings` holds the right
// wings and the left ones, one of each per gull.
//
// `circle` poses the flock for a frame: it shows only while a camera is within 275 m of the ferry,
// takes the ferry's position and heading (not its swell), and moves gull i round its own circle
// 14 m behind the ferry, banking, beating its wings about 2.8 times a second and gliding now and
// then. Gulls look toward their local +z.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/camera.h"
#include "engine/scene/mesh.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/node.h"

#include <array>

namespace city {

class gulls : public engine::Node {
 public:
  static constexpr float REACH = 275.0f;  // the flock shows while a camera is this near the ferry
  static constexpr float BEHIND = 14.0f;  // the circles' centre lies this far behind the ferry
  static constexpr std::string_view BODY = "f3f1e7", HEAD = "fffbed", BEAK = "efa533", TAIL = "dce0e7";
  static constexpr std::string_view WING_TOP = "b6c4d1", WING_UNDER = "f9f8ef";
  static constexpr std::string_view TIP_TOP = "333b4b", TIP_UNDER = "545d68";
  // The wing's leading edge from the root outward; the trailing edge lies 0.218 - 0.247 x behind it.
  static constexpr std::array<engine::vec3, 4> LEADING{{{0.0f, 0.021f, 0.088f},
                                                        {0.276f, 0.106f, 0.112f},
                                                        {0.54f, 0.054f, 0.072f},
                                                        {0.794f, -0.045f, -0.103f}}};

  gulls() : engine::Node("gulls") {}

  engine::MultiMeshInstance* bodies = nullptr;
  std::array<engine::MultiMeshInstance*, 2> wings{};  // right wings, left wings
  int count = 0;

  // Makes the flock's meshes and batches for `gulls` birds (none for fewer than one).
  void build(int birds);
  // Poses the flock for this frame at `time` seconds around `boat`, seen from `eye` (may be null).
  void circle(const engine::Node& boat, double time, const engine::Camera* eye);

  static engine::MeshRef body_mesh();
  // The right wing along +x, or its mirror image along -x, with its pale face on top.
  static engine::MeshRef wing_mesh(bool left);
  // The wing beat of gull i at `time`: the turn of the right wing about the length axis.
  static float beat(double time, int i);
};

}  // namespace city
