// Walks over a scene subtree for the tests: every node of one type under a root (the root
// included), depth first.
#pragma once

#include "engine/scene/node.h"

#include <vector>

namespace test {

template <class T>
std::vector<T*> all_of_type(engine::Node& root) {
  std::vector<T*> found;
  std::vector<engine::Node*> open{&root};
  while (!open.empty()) {
    engine::Node* n = open.back();
    open.pop_back();
    if (auto* t = dynamic_cast<T*>(n)) found.push_back(t);
    for (const auto& c : n->children()) open.push_back(c.get());
  }
  return found;
}

}  // namespace test
