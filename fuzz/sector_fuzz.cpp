// A sector block as the archive hands it to the decoder (stored gzipped as cell (0, 0)): its 14
// parts become the four surfaces with their collision pieces and the cell's records, decoded whole
// and again in slices on a clock that moves at every look; both give the same packet.
#include <cstddef>
#include <cstdint>

#include "core/vlad.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/ticking_clock.h"

namespace {

size_t triangles(const city::town& packet) {
  size_t n = 0;
  for (const engine::MeshRef& m : packet.meshes) {
    if (m) n += m->surfaces.at(0).arrays.indices.size();
  }
  for (const auto& hull : packet.hulls) {
    for (const auto& piece : hull) n += piece->face_count();
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  city::fixture::ArchiveBuilder archive;
  archive.put(0, city::fuzzing::Bytes(data, data + size));
  const std::string& folder = city::fuzzing::write_archive(archive);
  city::vlad whole(folder);
  const std::optional<city::town> one = whole.read_sector(city::vlad::FIRST_SECTOR, {0, 0}, 0);
  if (!one || one->meshes.size() != 4 || one->hulls.size() != 4) __builtin_trap();
  for (const auto& hull : one->hulls) {
    for (const auto& piece : hull) {
      if (piece->face_count() > city::HullBatch::MAX_TRIANGLES) __builtin_trap();
    }
  }
  (void)one->forest().size();
  (void)one->entries().size();

  city_test::ticking_clock ticking(200);
  city_test::clock_scope scope(&ticking);
  city::vlad sliced(folder);
  std::optional<city::town> got;
  for (int calls = 0; !(got = sliced.read_sector(city::vlad::FIRST_SECTOR, {0, 0}, city::vlad::SLICE_USEC));) {
    if (++calls > 1000000) __builtin_trap();
  }
  if (triangles(*got) != triangles(*one)) __builtin_trap();
  return 0;
}
