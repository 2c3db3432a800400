// The generic car body that stands in the parking stalls, in a close and a distant version: a loft
// of nine horizontal octagons with lamps, mirrors, pillars and wheels. White surfaces mark the
// paint, which the drawing material tints per car. The nose points to -z.
#pragma once

#include "core/furnish.h"

#include <array>
#include <string_view>

namespace city {

class coachwork : public furnish {
 public:
  // One horizontal section of the loft: a rectangle of half width w from z = front to z = tail
  // with its four corners cut by c, at height y.
  struct Section {
    float y, w, front, tail, cut;
  };
  static constexpr std::array<Section, 9> SECTIONS{{
      {0.232f, 0.934f, -2.253f, 2.25f, 0.236f},   // skirt
      {0.519f, 1.0f, -2.352f, 2.354f, 0.243f},    // belt
      {0.797f, 0.997f, -2.324f, 2.284f, 0.221f},  // shoulder
      {0.912f, 0.963f, -2.262f, 2.238f, 0.177f},  // hood
      {1.014f, 0.918f, -1.511f, 1.879f, 0.132f},  // sill
      {1.057f, 0.918f, -1.48f, 1.855f, 0.128f},   // gasket
      {1.534f, 0.758f, -0.78f, 1.241f, 0.137f},   // cap
      {1.564f, 0.749f, -0.777f, 1.244f, 0.129f},  // reveal
      {1.608f, 0.672f, -0.658f, 1.109f, 0.132f},  // roof
  }};
  // Band colours between consecutive sections, bottom up; white is the paint.
  static constexpr std::array<std::string_view, 8> BANDS{"393e44", "ffffff", "ffffff", "ffffff",
                                                          "18212b", "244568", "1c2732", "ffffff"};
  static constexpr engine::vec3 APEX{0.0f, 1.647f, 0.225f};
  static constexpr float TRACK_HALF = 0.954f;
  static constexpr float AXLE = 1.527f;
  static constexpr float TYRE = 0.721f;

  // The car body, the close version when `close` is set.
  static engine::MeshRef build(bool close = false);

  explicit coachwork(bool close);

  // The eight corners of one section, anticlockwise seen from above, starting at the nose's left.
  static std::array<engine::vec3, 8> ring(const Section& s);
  // Eight flat quads of one colour between two sections.
  void band(const Section& low, const Section& high, std::string_view colour);

 private:
  void body();
  void common();
  void extras();
  bool close_;
};

}  // namespace city
