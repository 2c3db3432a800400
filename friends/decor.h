// The room builder of the indoor scenes: one baked vertex-coloured mesh per room (walls, floor,
// ceiling, windows, furniture and props) and the floor rectangles the player cannot walk into.
//
// Room coordinates are metres: x across (side walls at x = -5 and 5), z along (the back wall at
// z = -6, the entrance at z = 6), y up from the floor; the ceiling is at 3.8 m. Everything is one
// kit surface, so a room is one draw call, and nothing in it is random: the same kind, decor mask,
// layout and tint always give the same mesh. A builder is used for one `arrange` only.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "core/furnish.h"

namespace city {

class decor : public furnish {
 public:
  // A blocked floor rectangle: low corner (x, z) and size (w along x, d along z). A point on a low
  // edge is inside, one on a high edge is not.
  struct Rect {
    float x = 0.0f, z = 0.0f, w = 0.0f, d = 0.0f;
    bool holds(float px, float pz) const { return px >= x && px < x + w && pz >= z && pz < z + d; }
  };

  static constexpr std::string_view WOOD = "aa633e", WALNUT = "683929", LINEN = "fae8c9", IRON = "283841",
                                    BRASS = "db9a4e";
  static constexpr std::array<std::string_view, 7> COVERS{"d59542", "28405b", "b64b42", "f4d294",
                                                          "358273", "9f5768", "2c505c"};
  static constexpr std::array<std::string_view, 5> PETALS{"ff8783", "fed29a", "eee2fc", "f4b632", "da5b93"};
  static constexpr std::array<std::string_view, 5> PLANKS{"bf835d", "c5875a", "b9764e", "b87653", "b97c57"};
  static constexpr float GROW = 0.26f;  // every blocked rectangle is grown by this on each side
  static constexpr float HEIGHT = 3.8f;
  static constexpr std::array<float, 3> WINDOWS{3.66f, 0.16f, -3.34f};  // window rows along z

  // -1 for a shop or the public studio, else the loft's decor mask (1 rug, 2 palm, 4 stereo).
  int furnishings = -1;
  // The loft's layout: 0 free space, 1 synthesizer, 2 workshop.
  int corner = 0;
  std::vector<Rect> blocked;

  // The room of `kind` (0 coffee shop, 1 bookshop, 2 flower shop, 3 loft or studio) in `tint`,
  // baked; `blocked` then holds its rectangles. A kind outside 0..3 builds the bare shell.
  engine::MeshRef arrange(int kind, std::string_view tint);
  // The rectangle of a piece centred at (x, z), w along x and d along z, grown by GROW.
  void solid(float x, float z, float w, float d);

  void shell(int kind, std::string_view tint);
  void counter(std::string_view tint);
  void coffee();
  void bookcase(float x, float z);
  void flower_stand(float x, float z);
  void harbour_print();
  void studio_corner(std::string_view tint);
  // A partition wall from (x0, z0) to (x1, z1), along x or along z.
  void partition(float x0, float z0, float x1, float z1);
  // A doorway of width w centred at x in the partition along z = z.
  void portal(float x, float z, float w);
  void bedroom(std::string_view tint);
  void washroom();
  void kitchen(std::string_view tint);
  void apartment(std::string_view tint);

 private:
  void window(float side, float z, int index);
  void tilted_box(const engine::vec3& centre, const engine::vec3& size, const engine::quat& turn,
                  std::string_view colour);
  bool stereo() const { return furnishings < 0 || (furnishings & 4) != 0; }
};

}  // namespace city
