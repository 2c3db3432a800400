#include "core/street_light.h"

namespace city {

void street_light::setup(drive& /*city*/, engine::Node* /*vehicle*/) {}

void street_light::refresh(drive& /*city*/, const std::vector<engine::vec3>& /*candidates*/) {}

void street_light::dark() {
  for (engine::Node* lantern : lanterns) lantern->visible = false;
  if (beam != nullptr) beam->visible = false;
}

}  // namespace city
