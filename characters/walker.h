// The figure every person wears. For now a figure is a bare node with its outfit choices; it has
// no skeleton or parts yet and draws nothing.
#pragma once

#include "engine/scene/node.h"

namespace city {

class walker : public engine::Node {
 public:
  explicit walker(std::string name = "walker");

  int look = 0;
  int build_id = 0;
  int face = 0;
  int accessory = 0;
  int hairstyle = 0;
  int trousers = 0;
  double sync_time = -1.0;  // stage bar clock, -1 when not live

  // Outfit code 0..4499 of the six choices (not encoded yet).
  int code() const { return 0; }
};

}  // namespace city
