#include "core/facade_shade.h"

namespace city {

void facade_shade::add(engine::Node* area, std::shared_ptr<const std::vector<float>> records) {
  if (area == nullptr) return;
  Job job;
  job.area = area;
  job.records = std::move(records);
  // Streaming retires the job when the quarter node leaves the scene.
  jobs[area] = std::move(job);
}

void facade_shade::retire(const engine::Node* id) { jobs.erase(id); }

void facade_shade::advance(const engine::MeshRef& /*mesh*/) {
  // The selection is not built yet: a job finishes at once without a batch.
  if (!jobs.empty()) jobs.erase(jobs.begin());
}

}  // namespace city
