// A small tagged value for node and shape metadata and for group-wide property sets.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class Node;

using Variant = std::variant<std::monostate, bool, int64_t, double, std::string, vec3, vec4, Node*,
                             std::vector<float>>;

}  // namespace engine
