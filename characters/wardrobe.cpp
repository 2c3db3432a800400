#include "characters/wardrobe.h"

namespace city {

void wardrobe::dispose() {}

void wardrobe::preview() {}

void wardrobe::act(const std::string& /*action*/) {}

}  // namespace city
