// Facade shadows: per new quarter a job that picks the large trim boxes and adds a shadow-only
// batch of them. For now a job is kept but its work adds no batch.
#pragma once

#include "engine/scene/mesh.h"
#include "engine/scene/node.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace city {

class facade_shade {
 public:
  static constexpr int64_t BUDGET_US = 530;

  struct Job {
    engine::Node* area = nullptr;
    std::shared_ptr<const std::vector<float>> records;
    size_t offset = 0;
    std::vector<float> selected;
  };

  std::map<const engine::Node*, Job> jobs;

  void add(engine::Node* area, std::shared_ptr<const std::vector<float>> records);
  void retire(const engine::Node* id);
  // Up to 530 us of work on the oldest job.
  void advance(const engine::MeshRef& mesh);
  bool waiting() const { return !jobs.empty(); }
  void clear() { jobs.clear(); }
};

}  // namespace city
