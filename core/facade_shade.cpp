#include "core/facade_shade.h"

#include "core/town.h"
#include "engine/core/clock.h"
#include "engine/scene/multi_mesh_instance.h"

#include <algorithm>
#include <span>

namespace city {

void facade_shade::add(engine::Node* area, std::shared_ptr<const std::vector<float>> records) {
  if (area == nullptr) return;
  Job job;
  job.area = area;
  job.records = std::move(records);
  job.order = ++added_;
  jobs[area] = std::move(job);
}

void facade_shade::retire(const engine::Node* id) { jobs.erase(id); }

bool facade_shade::casts(const float* record) {
  const TrimBox box(std::span<const float>(record, STRIDE));
  const float f = box.footprint();
  return f >= WIDE || (f > NARROW && box.height() > TALL);
}

void facade_shade::select(Job& job, size_t end) {
  const size_t length = job.records ? job.records->size() / STRIDE * STRIDE : 0;
  end = std::min(end, length) / STRIDE * STRIDE;
  if (end <= job.offset) return;
  const float* data = job.records->data();
  for (size_t i = job.offset; i < end; i += STRIDE) {
    if (casts(data + i)) job.selected.insert(job.selected.end(), data + i, data + i + STRIDE);
  }
  job.offset = end;
}

void facade_shade::advance(const engine::MeshRef& mesh) {
  const int64_t deadline = engine::ticks_usec() + BUDGET_US;
  if (jobs.empty()) return;
  auto oldest = std::min_element(jobs.begin(), jobs.end(),
                                 [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
  Job& job = oldest->second;
  const size_t length = job.records ? job.records->size() / STRIDE * STRIDE : 0;
  // Room for every record once, as the job starts: growing the copy chunk by chunk would move it
  // whole now and then, a stall longer than the budget on a dense quarter.
  if (job.offset == 0 && job.selected.capacity() < length) job.selected.reserve(length);
  // A chunk that ends past the deadline leaves the batch to the next call, so building it never
  // adds to a call that has spent its time.
  while (job.offset < length) {
    select(job, job.offset + CHUNK);
    if (engine::ticks_usec() >= deadline) return;
  }
  engine::Node* area = job.area;
  if (!job.selected.empty() && area != nullptr && !area->is_queued_for_deletion()) {
    auto batch = std::make_unique<engine::MultiMeshInstance>("trim_shadows");
    batch->set_mesh(mesh);
    const size_t count = job.selected.size() / STRIDE;
    batch->setup(count, true, false);
    if (batch->set_buffer(job.selected.data(), job.selected.size())) {
      batch->cast_shadow = engine::ShadowCasting::shadows_only;
      batch->cull_instances = true;
      batch->visibility_range_end = RANGE;
      area->add_child(std::move(batch));
    }
  }
  jobs.erase(oldest);
}

}  // namespace city
