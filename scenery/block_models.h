// The detail models of the city blocks: a near and a far mesh for each of the nine detail kinds
// (hedge, tree pair, parking pad, loggia, eaves, court, awning, island, veranda). Every model is
// one vertex-coloured triangle mesh built by a fresh kit; the batches that draw them bring their
// own material, which reads the vertex colours.
//
// Model frame: origin at the detail row's position, y up, x across the model, z its depth. Facade
// kinds stand against a wall in the plane z = 0 and project toward +z; pads are centred on the
// origin with their top at y = 0.
#pragma once

#include "core/furnish.h"

#include <string_view>

namespace city {

class block_models : public furnish {
 public:
  static constexpr std::string_view MASONRY = "c7bca9";
  static constexpr std::string_view WOOD = "b87948";
  static constexpr std::string_view METAL = "323e48";
  static constexpr std::string_view CEILING = "e7ddc6";  // pale trim
  static constexpr std::string_view GLASS = "456479";

  // Stall centres of the parking pad across its width.
  static constexpr float STALL = 2.56f;

  // The mesh of detail kind 0 to 5 or 7 to 9, the far version when `simple` is set; null for
  // any other kind (the parked car is the coachwork's).
  static engine::MeshRef build(int kind, bool simple);

  explicit block_models(bool simple);

  void border();        // hedge
  void trees();         // tree pair
  void parking();       // three-stall parking pad
  void conservatory();  // glazed loggia
  void cornice();       // eaves
  void patio();         // pergola court
  void awning();        // striped awning over a window box
  void island();        // planter island with a lamp
  void veranda();       // open balcony with chair and table

 private:
  // An ellipsoid of full size w x h x d centred on (x, y, z), turned by `yaw` about the vertical.
  void blob(float x, float y, float z, float w, float h, float d, std::string_view colour, float yaw = 0.0f);
  // The loggia's floor and roof slabs, shared with the veranda.
  void slabs();

  bool simple_;
};

}  // namespace city
