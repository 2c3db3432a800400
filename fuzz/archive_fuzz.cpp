// The city archive as a whole file: its index, the detail index, the rasters and every entry's
// block. Any bytes open as an archive or as none; every answer stays inside the file and the caps.
#include <cstddef>
#include <cstdint>

#include "core/vlad.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = city::fuzzing::scratch_folder();
  city::fuzzing::write_file(folder + "/vlad.bin", city::fuzzing::bytes_of(data, size));
  city::vlad atlas(folder);
  size_t sum = 0;
  for (int cy = -1; cy <= city::vlad::ROWS; ++cy) {
    for (int cx = -1; cx <= city::vlad::COLUMNS; ++cx) sum += static_cast<size_t>(atlas.key(cx, cy) + 1);
  }
  // The game inflates one block at a time as it streams; a few of them stand for all here.
  int inflated = 0;
  for (int entry = -1; entry <= city::vlad::ENTRIES && inflated < 8; ++entry) {
    if (!atlas.present(entry)) continue;
    ++inflated;
    const std::vector<uint8_t> block = atlas.block(entry);
    if (block.size() > engine::MAX_INFLATED_BLOCK) __builtin_trap();
    sum += block.size();
  }
  int pages = 0;
  for (int page = -1; page <= city::vlad::COUNT && pages < 8; ++page) {
    if (!atlas.has_details(page)) continue;
    ++pages;
    const std::vector<float> rows = atlas.details(page);
    if (rows.size() % city::vlad::DETAIL_ROW != 0) __builtin_trap();
    sum += rows.size();
  }
  if (engine::TextureRef t = atlas.horizon()) sum += t->image.pixels.size();
  if (engine::TextureRef t = atlas.approaches()) sum += t->image.pixels.size();
  atlas.load_relief();
  if (atlas.relief) sum += atlas.relief->pixels.size();
  volatile size_t keep = sum;
  (void)keep;
  return 0;
}
