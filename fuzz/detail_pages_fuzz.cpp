// Detail pages through the detail index (archive entry 4944): the input is the page of cell 0 and, cut
// at its first quarter, of cell 1; the pages read as whole rows of six floats, their kinds rounded
// and checked as the placer reads them.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/town.h"
#include "core/vlad.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  city::fixture::ArchiveBuilder archive;
  archive.put_detail(0, city::fuzzing::Bytes(data, data + size));
  archive.put_detail(1, city::fuzzing::Bytes(data, data + size / 4));
  const std::string& folder = city::fuzzing::write_archive(archive);
  city::vlad atlas(folder);
  size_t kinds = 0;
  for (int page = -1; page <= 2; ++page) {
    const std::vector<float> rows = atlas.details(page);
    if (rows.size() % city::vlad::DETAIL_ROW != 0) __builtin_trap();
    if (!atlas.has_details(page) && !rows.empty()) __builtin_trap();
    for (size_t r = 0; r + city::vlad::DETAIL_ROW <= rows.size(); r += city::vlad::DETAIL_ROW) {
      kinds += static_cast<size_t>(city::record_kind(rows[r + 4], 0, 9) + 1);
    }
  }
  (void)atlas.horizon();
  (void)atlas.approaches();
  volatile size_t keep = kinds;
  (void)keep;
  return 0;
}
