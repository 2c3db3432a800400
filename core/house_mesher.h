// The building mesher `HouseBatch`: turns house rows into one triangle list of roofs and walls,
// a few buildings per call so that a sector decode or an aerial tile can be spread over frames.
//
// A house row is n, base, roof, f, then n outline points (x, z): 4 + 2n floats. In the street
// form f is the floor of the lowest storey (the zero of the facade texture); in the aerial form it
// is the roof profile, and the roof itself is left to the aerial roof builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/data/geometry.h"

namespace city {

class HouseBatch {
 public:
  static constexpr size_t HEADER = 4;      // n, base, roof, f
  static constexpr float SEED_X = 0.461f;  // roof seed from the first outline point
  static constexpr float SEED_Z = 0.282f;
  static constexpr float ROOF_TAG = 8.0f;     // second-UV values from 8 up mark roof vertices
  static constexpr float MIN_EDGE2 = 0.001f;  // shorter wall edges (squared, m2) are skipped
  static constexpr float PANEL = 3.2f;        // facade texture repeat along a street wall

  // The aerial roof builder: outline, index of its first roof vertex, roof height, seed, the five
  // lists of the batch (filled in place) and the profile.
  using RoofBuilder = std::function<void(
      const std::vector<engine::vec2>& outline, uint32_t first, float roof, float seed,
      std::vector<engine::vec3>& positions, std::vector<engine::vec3>& normals, std::vector<engine::vec2>& uv,
      std::vector<engine::vec2>& uv2, std::vector<uint32_t>& indices, float profile)>;

  HouseBatch() = default;
  // `flight` selects the aerial form; `collect` keeps every outline in `outlines`. Without a roof
  // builder an aerial row gets the flat roof of the street form.
  explicit HouseBatch(std::vector<float> rows, bool flight = false, bool collect = false,
                      RoofBuilder roofs = nullptr);

  // Meshes rows until all are done (true) or, with a deadline (microseconds on the engine clock;
  // 0 = none), until the clock reaches it after a row (false). Within a row the clock is looked
  // at every 256 roof vertices, roof triangles or walls and, in a long row, between those steps
  // and the roof's cut (which looks at it too), so one such row can span calls. A row's lists grow
  // when it begins, never halfway. Every call makes progress.
  bool advance(int64_t deadline_usec = 0);
  bool finished() const { return next_ >= rows_.size() && !row_; }

  // Roof seed of a row whose profile gives none: frac(0.461 x0 + 0.282 z0), in [0, 1).
  static float outline_seed(float x0, float z0);

  std::vector<engine::vec3> positions;
  std::vector<engine::vec3> normals;
  std::vector<engine::vec2> uv;
  std::vector<engine::vec2> uv2;
  std::vector<uint32_t> indices;
  std::vector<std::vector<engine::vec2>> outlines;  // only with `collect`

 private:
  // The row being meshed, in steps: its roof vertices and outline, the flat roof's cut, its
  // triangles, the walls. (No member initialisers: `emplace()` value-initialises it, and clang
  // cannot use them before the class ends.)
  struct Row {
    size_t points;   // float offset of its first point in the rows
    uint32_t count;  // its points
    float base, roof, floor, seed;
    uint32_t first;   // its first roof vertex
    uint32_t placed;  // roof vertices placed so far
    std::vector<engine::vec2> outline;
    double winding;                                  // sum over the edges placed so far
    float turn;                                      // -1 or 1: turns the edge normals outward
    std::optional<engine::PolygonTriangulator> cut;  // the flat roof under way
    size_t roofed;                                   // roof triangle indices written so far
    uint32_t wall;                                   // the next outline edge to wall
  };
  static constexpr uint32_t CHUNK = 256;  // points, triangles or walls between two looks at the clock

  void begin_row(size_t at, uint32_t n);
  // Goes on with the row; false when the deadline came first (the next call goes on).
  bool go_on_row();
  engine::vec2 point(const Row& r, uint32_t k) const;
  void flat_roof(uint32_t first, const std::vector<engine::vec2>& outline, std::span<const int32_t> tri);
  bool time_to_look();
  bool step_ends(bool long_row) const;

  std::vector<float> rows_;
  size_t next_ = 0;  // float offset of the next row
  std::optional<Row> row_;
  bool flight_ = false;
  bool collect_ = false;
  RoofBuilder roofs_;
  int64_t deadline_ = 0;  // of the call under way
  int64_t work_ = 0;      // steps since the last look at the clock
};

}  // namespace city
