// gzip blocks: the first four bytes are the size the block must inflate to (as an archive entry
// names it), the rest the stored block. Inflating never gives more or other than that size, and a
// whole file of unknown size stops at its cap.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/data/gzip.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t expected = 0;
  std::memcpy(&expected, data, 4);
  expected %= 1u << 22;  // up to 4 MiB: the archive allows 16, the fuzzer's memory is the limit
  const std::span<const uint8_t> block = city::fuzzing::bytes_of(data + 4, size - 4);
  if (const auto raw = engine::gzip_inflate(block, expected)) {
    if (raw->size() != expected) __builtin_trap();
    // What inflates deflates and inflates back to the same bytes.
    const std::vector<uint8_t> again = engine::gzip_deflate(*raw, 1);
    const auto back = engine::gzip_inflate(again, raw->size());
    if (!back || *back != *raw) __builtin_trap();
  }
  constexpr size_t CAP = 1u << 20;
  if (const auto file = engine::gzip_inflate_file(block, CAP)) {
    if (file->size() > CAP) __builtin_trap();
  }
  return 0;
}
