// The resource container and the packed records read from it: any bytes either fail with a reason or
// give a resource whose every record array, drive route, mesh slot, layer surface and walker pattern
// reads without a memory error.
#include <cstddef>
#include <cstdint>

#include "characters/walker.h"
#include "core/town.h"
#include "core/vlad_sector.h"
#include "engine/data/resource.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const engine::ResourceResult read = engine::read_resource(city::fuzzing::bytes_of(data, size));
  if (!read.ok()) {
    if (read.error.empty()) __builtin_trap();  // a failure always says why
    return 0;
  }
  // What was read writes back to the same bytes.
  if (engine::write_resource(*read.resource) != std::vector<uint8_t>(data, data + size)) __builtin_trap();

  const city::town t(read.resource);
  double sum = 0;
  for (const city::ShopWindow s : t.shops()) sum += s.theme() + s.ground_cross() + s.door().y;
  for (const city::TrimBox b : t.trim()) sum += b.footprint() + b.height();
  for (const city::Entry e : t.entries()) sum += e.storeys();
  for (const city::Pocket p : t.pockets()) sum += p.kind();
  for (const city::Terrace r : t.terraces()) sum += r.kind() + r.rail_plus_z();
  for (const city::Scrub s : t.scrub()) sum += s.species();
  for (const city::StreetSegment s : t.streets()) sum += s.half_width();
  for (const city::BenchSeat b : t.benches()) sum += b.free();
  for (const city::DriveRoute& r : t.drives()) sum += static_cast<double>(r.points.size()) + r.offset();
  const city::town::QuarterSurvey survey = t.survey();
  sum += survey.trim_boxes;
  for (const city::town::Holder kind : {city::town::D, city::town::Q, city::town::L, city::town::S})
    sum += static_cast<double>(t.faults(kind).size());
  for (int slot = -1; slot < 64; ++slot) sum += t.mesh(slot) != nullptr;
  const engine::SurfaceArrays& surface = t.sector_surface();
  city::HullBatch hull;
  if (engine::MeshRef mesh = city::SectorSurfaces::surface_mesh(surface, &hull)) sum += mesh->surfaces.size();
  hull.advance();
  sum += static_cast<double>(hull.pieces.size() + t.walkers().size() + t.colliders().size());
  // The figure build checks the walker patterns before it uses them.
  city::walker figure;
  figure.build(t, 3);
  volatile double keep = sum;
  (void)keep;
  return 0;
}
