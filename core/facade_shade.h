// Facade shadows. Budgeted devices draw each quarter's trim boxes without shadows; for each new
// quarter a job works through its trim records over several frames (530 us a frame), picks the
// large boxes and adds under the quarter a batch of them that casts shadows only and is never
// drawn. Jobs run one at a time, oldest first; a job goes with its quarter node, and a quarter gets
// at most one shadow batch, which lives and dies with the node.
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
  static constexpr size_t STRIDE = 16;           // floats of one trim record
  static constexpr size_t CHUNK = 256 * STRIDE;  // floats looked at between deadline checks
  static constexpr float WIDE = 1.55f;           // m2 of footprint that always casts
  static constexpr float NARROW = 0.42f;         // m2 of footprint above which ...
  static constexpr float TALL = 1.35f;           // ... a box taller than this casts
  static constexpr float RANGE = 385.0f;         // m the shadow batch is kept to

  struct Job {
    engine::Node* area = nullptr;
    std::shared_ptr<const std::vector<float>> records;
    size_t offset = 0;  // next float to look at, a multiple of STRIDE
    std::vector<float> selected;
    uint64_t order = 0;  // when the job was added
  };

  std::map<const engine::Node*, Job> jobs;

  // Starts (or restarts) the job of a quarter node with its trim records. The caller's streaming
  // retires it when the node leaves the scene.
  void add(engine::Node* area, std::shared_ptr<const std::vector<float>> records);
  void retire(const engine::Node* id);
  // Whether one trim record (16 floats) casts a facade shadow.
  static bool casts(const float* record);
  // Applies the selection to the job's records from its offset up to `end` (floats, cut to whole
  // records within the array) and moves the offset there.
  static void select(Job& job, size_t end);
  // Up to BUDGET_US of work on the oldest job; its batch of `mesh` goes under the node once the
  // whole array has been looked at.
  void advance(const engine::MeshRef& mesh);
  bool waiting() const { return !jobs.empty(); }
  void clear() { jobs.clear(); }

 private:
  uint64_t added_ = 0;
};

}  // namespace city
