// The figure's head meshes: the face lathe in three shapes, the scalp and the fringe. Each is
// generated on its first request and shared by every figure for the rest of the run.
//
// Head space: y up from the head joint, +z the face's front, +x the figure's left; metres. The face
// is a lathe of 26 rings from the chin to the crown, its 48 columns crowded toward the front, with
// eight features (cheekbones, eye sockets, brow ridge, nose, nostril wings, lips, chin) pressed into
// the front half; the scalp follows the same profile a few millimetres out, up from a hairline that
// is low at the nape and high at the forehead; the fringe is 21 tapering locks over the forehead.
// Triangles wind counter-clockwise seen from outside, as every mesh of the renderer.
#pragma once

#include <array>

#include "engine/scene/mesh.h"

namespace city {

class portrait {
 public:
  static constexpr int N = 48;        // columns around the face lathe and the scalp
  static constexpr int RINGS = 26;    // rings of the face lathe
  static constexpr int ROWS = 13;     // rows of the scalp
  static constexpr int LOCKS = 21;    // fringe locks
  static constexpr int STATIONS = 9;  // sections along one lock
  static constexpr int SIDES = 6;     // vertices around one section
  static constexpr int SHAPES = 3;    // face shapes: plain, narrow jaw, full cheeks

  struct Ring {
    float y, half_width, half_depth, offset;
  };
  // Chin to crown.
  static constexpr std::array<Ring, RINGS> PROFILE{{
      {-0.009f, 0.013f, 0.024f, 0.094f}, {-0.004f, 0.044f, 0.059f, 0.074f}, {0.005f, 0.071f, 0.085f, 0.064f},
      {0.017f, 0.087f, 0.112f, 0.046f},  {0.031f, 0.099f, 0.128f, 0.032f},  {0.044f, 0.109f, 0.137f, 0.025f},
      {0.052f, 0.113f, 0.141f, 0.023f},  {0.063f, 0.118f, 0.145f, 0.019f},  {0.078f, 0.124f, 0.15f, 0.014f},
      {0.088f, 0.13f, 0.154f, 0.011f},   {0.095f, 0.133f, 0.156f, 0.01f},   {0.101f, 0.135f, 0.156f, 0.011f},
      {0.108f, 0.137f, 0.159f, 0.009f},  {0.12f, 0.14f, 0.164f, 0.006f},    {0.132f, 0.142f, 0.166f, 0.005f},
      {0.144f, 0.143f, 0.167f, 0.005f},  {0.154f, 0.143f, 0.168f, 0.005f},  {0.165f, 0.144f, 0.169f, 0.004f},
      {0.176f, 0.144f, 0.171f, 0.003f},  {0.192f, 0.143f, 0.172f, 0.002f},  {0.215f, 0.141f, 0.172f, -0.001f},
      {0.244f, 0.135f, 0.159f, -0.008f}, {0.268f, 0.12f, 0.143f, -0.011f},  {0.295f, 0.093f, 0.109f, -0.012f},
      {0.312f, 0.06f, 0.073f, -0.015f},  {0.323f, 0.007f, 0.012f, -0.015f},
  }};

  // One bump of the front: adds a · falloff(u, v) to the depth, with u = (|x| − cx) / sx and
  // v = (y − cy) / sy. A feature on the middle line has cx = 0; the others come in mirrored pairs.
  struct Feature {
    float a, cx, sx, cy, sy;
  };
  static constexpr std::array<Feature, 8> FEATURES{{
      {0.011f, 0.079f, 0.043f, 0.111f, 0.029f},   // cheekbone
      {-0.007f, 0.054f, 0.031f, 0.145f, 0.018f},  // eye socket
      {0.007f, 0.054f, 0.043f, 0.178f, 0.015f},   // brow ridge
      {0.016f, 0.0f, 0.016f, 0.138f, 0.037f},     // nose bridge
      {0.039f, 0.0f, 0.022f, 0.104f, 0.014f},     // nose tip
      {0.016f, 0.019f, 0.013f, 0.098f, 0.009f},   // nostril wing
      {0.009f, 0.0f, 0.043f, 0.054f, 0.021f},     // lips
      {0.004f, 0.0f, 0.041f, 0.016f, 0.012f},     // chin
  }};

  // The face lathe of shape 0, 1 or 2 (any other number is taken modulo 3).
  static engine::MeshRef face(int shape);
  static engine::MeshRef scalp();
  static engine::MeshRef fringe();

  // Vertex (ring, column) of the face lathe: columns wrap around, rings clamp at both ends.
  static engine::vec3 vertex(int ring, int column, int shape);
  static float falloff(float u, float v);
  // The shape's factor on x at height y.
  static float widening(int shape, float y);
};

}  // namespace city
