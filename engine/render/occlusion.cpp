#include "engine/render/occlusion.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float NOTHING = 2.0f;  // beyond the far plane's depth of 1

// A point in the view, for the map: its place on the sample grid and its depth.
struct Placed {
  float x, y, z;
};

bool in_front(const vec4& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.w > 0.0f && p.z >= -p.w; }

// Twice the signed area of (u, v, p).
float edge(const Placed& u, const Placed& v, float px, float py) { return (v.x - u.x) * (py - u.y) - (v.y - u.y) * (px - u.x); }

}  // namespace

void OcclusionMap::begin(const mat4& view_projection, int width, int height) {
  view_projection_ = view_projection;
  // Square samples, SAMPLES_X along the longer side of the view.
  const float w = static_cast<float>(std::max(width, 1)), h = static_cast<float>(std::max(height, 1));
  const float spacing = std::max(w, h) / static_cast<float>(SAMPLES_X);
  columns_ = std::max(2, static_cast<int>(std::lround(w / spacing))) + 1;
  rows_ = std::max(2, static_cast<int>(std::lround(h / spacing))) + 1;
  depth_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), NOTHING);
  block_columns_ = (columns_ + BLOCK - 1) / BLOCK;
  block_rows_ = (rows_ + BLOCK - 1) / BLOCK;
  drawn_ = false;
  blocks_made_ = false;
}

void OcclusionMap::draw(const std::vector<vec3>& positions, const std::vector<uint32_t>& indices, const mat4& model) {
  if (columns_ == 0) return;
  const mat4 to_clip = view_projection_ * model;
  std::vector<vec4>& clip = clip_;
  clip.resize(positions.size());
  for (size_t k = 0; k < positions.size(); ++k) clip[k] = to_clip * vec4(positions[k], 1.0f);
  const size_t corners = indices.empty() ? positions.size() : indices.size();
  for (size_t k = 0; k + 3 <= corners; k += 3) {
    uint32_t a = static_cast<uint32_t>(k), b = a + 1, c = a + 2;
    if (!indices.empty()) {
      a = indices[k];
      b = indices[k + 1];
      c = indices[k + 2];
      if (a >= clip.size() || b >= clip.size() || c >= clip.size()) continue;
    }
    triangle(clip[a], clip[b], clip[c]);
  }
}

void OcclusionMap::triangle(const vec4& a, const vec4& b, const vec4& c) {
  if (!in_front(a) || !in_front(b) || !in_front(c)) return;
  // Wholly beyond one side of the view: nothing to draw.
  for (int axis = 0; axis < 2; ++axis) {
    if (a[axis] > a.w && b[axis] > b.w && c[axis] > c.w) return;
    if (a[axis] < -a.w && b[axis] < -b.w && c[axis] < -c.w) return;
  }
  const float sx = 0.5f * static_cast<float>(columns_ - 1), sy = 0.5f * static_cast<float>(rows_ - 1);
  auto place = [&](const vec4& p) { return Placed{(p.x / p.w + 1.0f) * sx, (p.y / p.w + 1.0f) * sy, p.z / p.w}; };
  const Placed pa = place(a), pb = place(b), pc = place(c);
  const float area = edge(pa, pb, pc.x, pc.y);
  if (!(std::fabs(area) > 1e-12f)) return;
  const int i0 = std::max(0, static_cast<int>(std::ceil(std::min({pa.x, pb.x, pc.x}))));
  const int i1 = std::min(columns_ - 1, static_cast<int>(std::floor(std::max({pa.x, pb.x, pc.x}))));
  const int j0 = std::max(0, static_cast<int>(std::ceil(std::min({pa.y, pb.y, pc.y}))));
  const int j1 = std::min(rows_ - 1, static_cast<int>(std::floor(std::max({pa.y, pb.y, pc.y}))));
  if (i0 > i1 || j0 > j1) return;
  // The depth's plane over the grid, and each row's run of samples inside all three edges.
  const float dzdx = ((pb.z - pa.z) * (pc.y - pa.y) - (pc.z - pa.z) * (pb.y - pa.y)) / area;
  const float dzdy = ((pc.z - pa.z) * (pb.x - pa.x) - (pb.z - pa.z) * (pc.x - pa.x)) / area;
  const float sign = area > 0.0f ? 1.0f : -1.0f;
  // A point of the triangle lies no nearer than its nearest corner (a sliver's steep plane could
  // say otherwise between its corners).
  const float nearest = std::min({pa.z, pb.z, pc.z});
  const Placed* ends[3][2] = {{&pa, &pb}, {&pb, &pc}, {&pc, &pa}};
  for (int j = j0; j <= j1; ++j) {
    const auto y = static_cast<float>(j);
    // Inside edge (u, v): sign * ((v.x - u.x) (y - u.y) - (v.y - u.y) (x - u.x)) >= 0, a bound on x
    // (on an edge counts as inside, so the triangles of one surface leave no sample between them).
    float left = static_cast<float>(i0), right = static_cast<float>(i1);
    bool empty = false;
    for (const auto& [u, v] : ends) {
      const float slope = sign * (v->y - u->y), rest = sign * (v->x - u->x) * (y - u->y);
      if (slope == 0.0f) {
        empty = empty || rest < 0.0f;
      } else if (slope > 0.0f) {
        right = std::min(right, u->x + rest / slope);
      } else {
        left = std::max(left, u->x + rest / slope);
      }
    }
    if (empty || !(left <= right)) continue;
    const int first = static_cast<int>(std::ceil(left)), last = static_cast<int>(std::floor(right));
    float* row = &at(first, j);
    const float start = pa.z + dzdx * (static_cast<float>(first) - pa.x) + dzdy * (y - pa.y);
    for (int k = 0; k <= last - first; ++k) {
      const float z = std::max(start + dzdx * static_cast<float>(k), nearest);
      row[k] = z < row[k] ? z : row[k];
    }
  }
  drawn_ = true;
  blocks_made_ = false;
}

void OcclusionMap::finish_blocks() const {
  block_far_.assign(static_cast<size_t>(block_columns_) * static_cast<size_t>(block_rows_), -NOTHING);
  for (int j = 0; j < rows_; ++j) {
    float* far = &block_far_[static_cast<size_t>(j / BLOCK) * static_cast<size_t>(block_columns_)];
    const float* row = &depth_[static_cast<size_t>(j) * static_cast<size_t>(columns_)];
    for (int bi = 0; bi < block_columns_; ++bi) {
      const int end = std::min(columns_, (bi + 1) * BLOCK);
      float most = far[bi];
      for (int i = bi * BLOCK; i < end; ++i) most = row[i] > most ? row[i] : most;
      far[bi] = most;
    }
  }
  blocks_made_ = true;
}

bool OcclusionMap::hidden(const AABB& box) const {
  if (!drawn_) return false;
  const float sx = 0.5f * static_cast<float>(columns_ - 1), sy = 0.5f * static_cast<float>(rows_ - 1);
  float x0 = 3.4e38f, x1 = -3.4e38f, y0 = 3.4e38f, y1 = -3.4e38f, nearest = 3.4e38f;
  for (int k = 0; k < 8; ++k) {
    const vec3 corner(k & 1 ? box.position.x + box.size.x : box.position.x, k & 2 ? box.position.y + box.size.y : box.position.y,
                      k & 4 ? box.position.z + box.size.z : box.position.z);
    const vec4 p = view_projection_ * vec4(corner, 1.0f);
    if (!in_front(p)) return false;
    const float x = (p.x / p.w + 1.0f) * sx, y = (p.y / p.w + 1.0f) * sy;
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
    nearest = std::min(nearest, p.z / p.w);
  }
  if (!(x1 >= 0.0f && y1 >= 0.0f && x0 <= static_cast<float>(columns_ - 1) && y0 <= static_cast<float>(rows_ - 1))) return false;
  // The samples round the picture: every point of it lies in a square of four of them.
  const int i0 = std::max(0, static_cast<int>(std::floor(x0))), i1 = std::min(columns_ - 1, static_cast<int>(std::ceil(x1)));
  const int j0 = std::max(0, static_cast<int>(std::floor(y0))), j1 = std::min(rows_ - 1, static_cast<int>(std::ceil(y1)));
  if (!blocks_made_) finish_blocks();
  for (int bj = j0 / BLOCK; bj <= j1 / BLOCK; ++bj) {
    const int sj0 = std::max(j0, bj * BLOCK), sj1 = std::min(j1, bj * BLOCK + BLOCK - 1);
    for (int bi = i0 / BLOCK; bi <= i1 / BLOCK; ++bi) {
      const int si0 = std::max(i0, bi * BLOCK), si1 = std::min(i1, bi * BLOCK + BLOCK - 1);
      if (block_far_[static_cast<size_t>(bj) * static_cast<size_t>(block_columns_) + static_cast<size_t>(bi)] < nearest) continue;
      for (int j = sj0; j <= sj1; ++j) {
        for (int i = si0; i <= si1; ++i) {
          if (!(at(i, j) < nearest)) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace engine
