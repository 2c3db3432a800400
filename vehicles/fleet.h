// The service vehicles' meshes, built on the mesh kit: the taxi's roof sign, the minibus and the box
// truck on one van base, the courier bike with its rider, the city bus with its door leaves and
// window panes, and the simplified bus that the live map tab's aerial view draws.
//
// Every piece is a box, a cylinder or an ellipsoid given by its centre and full size in one vertex
// colour, in the car frame (y up, +z forward, +x to the left, the origin on the ground at the middle
// of the vehicle). Each operation bakes what the builder holds into one mesh, so each mesh takes a
// fresh builder; the car model caches the results (`fastback::commercial`).
#pragma once

#include "core/furnish.h"
#include "engine/scene/mesh.h"

#include <string_view>

namespace city {

class fleet : public furnish {
 public:
  static constexpr std::string_view DARK = "142634";
  static constexpr std::string_view WHITE = "ece5d7";
  static constexpr std::string_view TEAL = "158c8e";
  static constexpr std::string_view AMBER = "f7ac39";
  static constexpr std::string_view MAGENTA = "ff00ff";  // the map bus's door panels, and nothing else

  static constexpr float WHEEL_R = 0.358f;  // road wheels of the vans and the bus
  static constexpr float BIKE_R = 0.318f;   // wheels of the courier bike

  // Mesh kinds (the keys of the car model's `commercial` cache).
  static constexpr int TAXI_SIGN = 1, MINIBUS = 2, BOX_TRUCK = 3, COURIER_BIKE = 4;
  static constexpr int BUS_BODY = 5, BUS_LEAF = 6, BUS_WINDOWS = 7;

  fleet();

  // Type 1: the taxi's roof sign; 4: the courier bike with its rider; any other: the van base with
  // the box-truck body when type is 3, else the minibus body.
  engine::MeshRef create(int type);
  // The city bus body (8.13 m long, 2.2 m wide, roof at 2.63 m).
  engine::MeshRef coach();
  // One door leaf of the bus, in its own frame: the leaf's middle on the ground, outer face toward -x.
  engine::MeshRef coach_leaf();
  // The bus's window panes, drawn in the glass enamel over the body's window bands.
  engine::MeshRef coach_windows();
  // The bus in fewer boxes for the aerial map; its door panels are the only magenta faces.
  engine::MeshRef survey_coach();

  // Pieces: a road wheel at (x, r, z) turning about x; the van base with its body (box truck when
  // `freight`); the scooter and its rider.
  void wheel(float x, float z, bool bike);
  void bus(bool freight);
  void bike();

 private:
  // Pieces in the notation of the drawings: centre and full size.
  void block(float x, float y, float z, float w, float h, float d, std::string_view colour);
  void blob(float x, float y, float z, float w, float h, float d, std::string_view colour);
  // A cylinder lying along x, `across` in diameter and `width` long.
  void axle_disc(float x, float y, float z, float across, float width, std::string_view colour);
  // The same piece on both sides: at x and at -x.
  void pair(float x, float y, float z, float w, float h, float d, std::string_view colour);
  // A seven-segment digit 0..9, `h` high, on a face at z looking toward +z.
  void digit(float x, float y, float z, float h, int value, std::string_view colour);
  // The bus's sides and door, its front and its wheels (parts of `coach`).
  void coach_sides();
  void coach_ends();
  void coach_wheel(float x, float z);
};

}  // namespace city
