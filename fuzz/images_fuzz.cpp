// Encoded pictures: the PNG and WebP readers refuse or give an image whose pixel bytes match its
// size, without asking for more memory than the size cap allows.
#include <cstddef>
#include <cstdint>

#include "engine/data/image_codec.h"
#include "fuzz/fuzz_support.h"

namespace {

void check(const engine::ImageRef& img) {
  if (!img) return;
  const uint64_t pixels = uint64_t(img->width) * uint64_t(img->height);
  if (pixels == 0 || pixels > engine::MAX_IMAGE_PIXELS) __builtin_trap();
  if (img->pixels.size() != pixels * static_cast<uint64_t>(engine::bytes_per_pixel(img->format))) __builtin_trap();
  if (pixels <= 256 * 256) engine::generate_mipmaps(*img);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes = city::fuzzing::bytes_of(data, size);
  check(engine::decode_png(bytes));
  check(engine::decode_webp(bytes));
  return 0;
}
