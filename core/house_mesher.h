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
  // 0 = none), until the clock reaches it after a row (false). The roof of a long outline is cut
  // in steps that also look at the deadline, so one such row can span calls; every call makes
  // progress.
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
  // The row being meshed: its roof vertices are in, the roof may still be being cut. (No member
  // initialisers: `emplace()` value-initialises it, and clang cannot use them before the class ends.)
  struct Row {
    float base, roof, floor, seed;
    uint32_t first;  // its first roof vertex
    std::vector<engine::vec2> outline;
    std::optional<engine::PolygonTriangulator> cut;  // the flat roof under way
    bool roofed;                                     // its roof triangles are in
    uint32_t wall;                                   // the next outline edge to wall
    float turn;                                      // -1 or 1: turns the edge normals outward
  };
  static constexpr uint32_t WALL_CHUNK = 256;  // walls between two looks at the clock

  void begin_row(float base, float roof, float f, std::vector<engine::vec2> outline);
  // Roof triangles and walls; false when the deadline came first (the next call goes on).
  bool end_row(int64_t deadline_usec);
  void flat_roof(uint32_t first, const std::vector<engine::vec2>& outline, const std::vector<int32_t>& tris);

  std::vector<float> rows_;
  size_t next_ = 0;  // float offset of the next row
  std::optional<Row> row_;
  bool flight_ = false;
  bool collect_ = false;
  RoofBuilder roofs_;
};

}  // namespace city
