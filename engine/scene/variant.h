// A small tagged value for node and shape metadata and for group-wide property sets. A material or a
// list of nodes held here is shared, not owned: the nodes stay owned by their parents. A dictionary
// (named values, themselves variants) is shared too: whoever reads it from the metadata may change
// its entries in place.
#pragma once

#include "engine/core/math.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class Node;
class Material;
struct Dictionary;
using DictionaryRef = std::shared_ptr<Dictionary>;

using Variant = std::variant<std::monostate, bool, int64_t, double, std::string, vec3, vec4, Node*,
                             std::vector<float>, std::shared_ptr<Material>, std::vector<Node*>, DictionaryRef>;

struct Dictionary {
  std::map<std::string, Variant> entries;
  // The entry `key` as a T, null when absent or of another type.
  template <class T>
  const T* get(const std::string& key) const {
    const auto it = entries.find(key);
    return it == entries.end() ? nullptr : std::get_if<T>(&it->second);
  }
  void set(const std::string& key, Variant value) { entries[key] = std::move(value); }
};

}  // namespace engine
