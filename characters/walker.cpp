#include "characters/walker.h"

namespace city {

walker::walker(std::string name) : engine::Node(std::move(name)) {}

}  // namespace city
