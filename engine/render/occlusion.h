// A small depth map of a view that the CPU draws the large occluders into (the houses' walls), so
// that the renderer can leave out what lies wholly behind them: a yard's parked cars and paving
// behind a row of houses cost a software GL as much to set up as if they were seen.
//
// The map holds the nearest occluder depth at a grid of sample points over the view, SAMPLES_X
// across and as many down as keep them square, the outermost ones on the view's edges. A box is
// hidden when every sample over its picture (and the ring of samples around it) has an occluder
// nearer than the box's nearest corner. An occluder triangle that reaches behind the camera's near
// plane is left out (it hides nothing here), as is a box that does: both err on the side of drawing.
// The samples cannot see through an opening narrower than their spacing (the view's width over
// SAMPLES_X, 4 pixels of a 1280-wide view).
#pragma once

#include "engine/core/math.h"
#include "engine/scene/aabb.h"

#include <cstdint>
#include <vector>

namespace engine {

class OcclusionMap {
 public:
  static constexpr int SAMPLES_X = 320;
  static constexpr int BLOCK = 8;  // samples a side of a block, whose farthest depth is kept too

  // Starts a map for a view of `width` x `height` pixels seen through `view_projection`; empty
  // (hiding nothing) until an occluder is drawn into it.
  void begin(const mat4& view_projection, int width, int height);
  // Draws the triangles `indices` (all of them, or the plain list when empty) of `positions` placed
  // by `model` into the map.
  void draw(const std::vector<vec3>& positions, const std::vector<uint32_t>& indices, const mat4& model);
  // Whether the map holds an occluder nearer than the box's nearest point at every sample over
  // the box's picture in the view (world space).
  bool hidden(const AABB& box) const;

  bool empty() const { return !drawn_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

 private:
  void triangle(const vec4& a, const vec4& b, const vec4& c);
  void finish_blocks() const;
  float& at(int i, int j) { return depth_[static_cast<size_t>(j) * static_cast<size_t>(columns_) + static_cast<size_t>(i)]; }
  float at(int i, int j) const { return depth_[static_cast<size_t>(j) * static_cast<size_t>(columns_) + static_cast<size_t>(i)]; }

  mat4 view_projection_{1.0f};
  int columns_ = 0, rows_ = 0;  // samples across and down
  std::vector<float> depth_;    // normalised device depth, 2 where no occluder is
  bool drawn_ = false;
  std::vector<vec4> clip_;  // the positions being drawn, in clip space
  // Per BLOCK x BLOCK samples: the farthest of them, made on the first test after drawing.
  mutable std::vector<float> block_far_;
  mutable bool blocks_made_ = false;
  int block_columns_ = 0, block_rows_ = 0;
};

}  // namespace engine
