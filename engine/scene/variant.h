// A small tagged value for node and shape metadata and for group-wide property sets. A material or a
// list of nodes held here is shared, not owned: the nodes stay owned by their parents.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class Node;
class Material;

using Variant = std::variant<std::monostate, bool, int64_t, double, std::string, vec3, vec4, Node*,
                             std::vector<float>, std::shared_ptr<Material>, std::vector<Node*>>;

}  // namespace engine
