/*
 * Turns raw or encoded bytes into Image objects and Images back into PNG bytes, and also derives
 * mipmaps, RGB8 copies and resized copies. The decoders check container lengths and dimensions
 * first, then let the library decode, and hand its buffer to image_from_raw, which copies it so
 * that the buffer can be freed. Functions that take an Image first compare its pixel count in
 * bytes with byte_size, because the loops and the PNG writer index by width and height alone.
 * Failure shows as a null ref, an empty result or false.
 */
#include "engine/data/image_codec.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

// The PNG writer grows its buffers without checking the allocation; out of memory ends the program
// here instead of writing through a null pointer.
namespace {
__attribute__((returns_nonnull)) void* png_realloc(void* p, size_t size) {
  void* grown = std::realloc(p, size);
  if (grown == nullptr) std::abort();
  return grown;
}
}  // namespace

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
// A realloc of a null pointer is a plain allocation, so first allocations and growth share the
// same check.
#define STBIW_MALLOC(size) png_realloc(nullptr, size)
#define STBIW_REALLOC(p, size) png_realloc(p, size)
#define STBIW_FREE(p) std::free(p)
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace engine {

namespace {

// Refusing zero and negative sides here lets later code cast them to size_t without wrapping.
bool size_ok(int width, int height) {
  return width > 0 && height > 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE;
}

// Expects non-negative sides: a negative one would turn into a huge size_t.
size_t byte_size(int width, int height, ImageFormat format) {
  return size_t(width) * size_t(height) * size_t(bytes_per_pixel(format));
}

// The side limit alone would let through 16384 x 16384, or 2^28 pixels, eight times the cap. 8192
// x 4096 is exactly 2^25 and still passes.
bool pixels_ok(int width, int height) {
  return size_ok(width, height) && uint64_t(width) * uint64_t(height) <= MAX_IMAGE_PIXELS;
}

// PNG stores its numbers big-endian. Each byte is widened before the shift so that a high top byte
// does not land in an int's sign bit.
uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
// RIFF lengths are little-endian, unlike PNG's.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Walks a PNG's chunks before the decoder sees them: the signature, IHDR first with its 13 bytes,
// every chunk's data and CRC inside the file, no empty IDAT, an IEND at the end of the walk. The
// decoder sizes its buffers from these lengths, so they must be true of the file. Answers the
// size IHDR gives, or false.
bool png_chunks_fit(std::span<const uint8_t> bytes, int& width, int& height) {
  static constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 8 || !std::equal(SIGNATURE, SIGNATURE + 8, bytes.begin())) return false;
  size_t at = 8;
  bool first = true, data = false;
  // 12 bytes is the smallest chunk: length, type and CRC with no data. The length check below
  // keeps `at` within the file, so this subtraction cannot wrap.
  while (bytes.size() - at >= 12) {
    const uint8_t* chunk = bytes.data() + at;
    const uint32_t length = be32(chunk);
    const std::string_view type(reinterpret_cast<const char*>(chunk + 4), 4);
    if (length > bytes.size() - at - 12) return false;  // data and CRC past the end
    if (first) {
      if (type != "IHDR" || length != 13) return false;
      // Width and height lie in the 13 data bytes just checked. They are compared unsigned, so
      // 0x80000000 is refused instead of turning negative in the cast; a zero passes here and is
      // left to pixels_ok.
      const uint32_t w = be32(chunk + 8), h = be32(chunk + 12);
      if (w > uint32_t(MAX_IMAGE_SIDE) || h > uint32_t(MAX_IMAGE_SIDE)) return false;
      width = static_cast<int>(w);
      height = static_cast<int>(h);
      first = false;
    } else if (type == "IDAT") {
      if (length == 0) return false;
      data = true;
    } else if (type == "IEND") {
      // The walk stops at the first IEND and ignores what follows it; without an IDAT before it
      // the file is refused.
      return data;
    }
    // After the signature, IHDR moves `at` from 8 to 8 + 12 + 13 = 33.
    at += 12 + size_t(length);
  }
  return false;
}

// The RIFF container of a WebP file: its size and its first chunk's inside the file.
bool webp_chunks_fit(std::span<const uint8_t> bytes) {
  if (bytes.size() < 20 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WEBP", 4) != 0)
    return false;
  // Held in 64 bits so that adding 8 or 20 to a length near 2^32 does not wrap.
  const uint64_t riff = le32(bytes.data() + 4), chunk = le32(bytes.data() + 16);
  // The RIFF length leaves out its own first 8 bytes, and the first chunk's data starts at byte
  // 20. A 100-byte file may thus give a RIFF length up to 92 and, with that, a chunk length up to
  // 80. Bytes after the container are tolerated.
  return riff + 8 <= bytes.size() && chunk + 20 <= riff + 8;
}

// The PNG writer's output callback: `context` is encode_png's vector, and appending lets the
// output arrive in several calls.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* b = static_cast<const uint8_t*>(data);
  out->insert(out->end(), b, b + size);
}

}  // namespace

// The sides are checked before byte_size uses them, and the byte count must match exactly. Only
// the side limit applies here, not MAX_IMAGE_PIXELS.
ImageRef image_from_raw(int width, int height, ImageFormat format, std::span<const uint8_t> bytes) {
  if (!size_ok(width, height) || bytes.size() != byte_size(width, height, format)) return nullptr;
  auto img = std::make_shared<Image>();
  img->width = width;
  img->height = height;
  img->format = format;
  img->pixels.assign(bytes.begin(), bytes.end());
  return img;
}

// Old levels are dropped even if the image then proves malformed. A 5 x 3 image gets levels of 2 x
// 1 and 1 x 1.
void generate_mipmaps(Image& image) {
  image.mipmaps.clear();
  if (image.empty() || image.pixels.size() != byte_size(image.width, image.height, image.format)) return;
  const int bpp = bytes_per_pixel(image.format);
  const std::vector<uint8_t>* src = &image.pixels;
  int w = image.width, h = image.height;
  while (w > 1 || h > 1) {
    const int nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
    std::vector<uint8_t> dst(byte_size(nw, nh, image.format));
    for (int y = 0; y < nh; ++y) {
      // The source rows and columns that fold into this pixel: 2, or 3 at an odd edge.
      const int y0 = h > 1 ? 2 * y : 0, y1 = h > 1 ? (y == nh - 1 ? h - 1 : 2 * y + 1) : 0;
      for (int x = 0; x < nw; ++x) {
        // With w = 5 and nw = 2, column 0 averages source columns 0..1 and column 1 averages 2..4.
        const int x0 = w > 1 ? 2 * x : 0, x1 = w > 1 ? (x == nw - 1 ? w - 1 : 2 * x + 1) : 0;
        for (int c = 0; c < bpp; ++c) {
          unsigned sum = 0, n = 0;
          for (int sy = y0; sy <= y1; ++sy) {
            for (int sx = x0; sx <= x1; ++sx) {
              sum += (*src)[(size_t(sy) * size_t(w) + size_t(sx)) * size_t(bpp) + size_t(c)];
              ++n;
            }
          }
          // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
          dst[(size_t(y) * size_t(nw) + size_t(x)) * size_t(bpp) + size_t(c)] =
              static_cast<uint8_t>((sum + n / 2) / n);
        }
      }
    }
    image.mipmaps.push_back(std::move(dst));
    // Taken anew after each push_back, which may move the level vectors and leave an older pointer
    // dangling.
    src = &image.mipmaps.back();
    w = nw;
    h = nh;
  }
}

ImageRef decode_webp(std::span<const uint8_t> bytes) {
  int width = 0, height = 0;
  // The order matters: the container's lengths are checked before the library reads the header,
  // and pixels_ok needs the sizes that WebPGetInfo fills in.
  if (!webp_chunks_fit(bytes) || !WebPGetInfo(bytes.data(), bytes.size(), &width, &height) ||
      !pixels_ok(width, height)) {
    return nullptr;
  }
  // The decoder allocates the picture itself once it has read the frame's headers, so a file that
  // claims a large picture and holds no data for it costs nothing.
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return nullptr;
  config.output.colorspace = MODE_RGBA;
  if (WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK) {
    // The output may already be allocated when decoding fails, so it is released on this path too.
    WebPFreeDecBuffer(&config.output);
    return nullptr;
  }
  const WebPRGBABuffer& rgba = config.output.u.RGBA;
  ImageRef img;
  // image_from_raw copies one contiguous run, so rows must be packed without padding: a width of
  // 100 needs a stride of 400.
  if (config.output.width == width && config.output.height == height && rgba.stride == width * 4 &&
      rgba.size == byte_size(width, height, ImageFormat::rgba8)) {
    img = image_from_raw(width, height, ImageFormat::rgba8, std::span<const uint8_t>(rgba.rgba, rgba.size));
  }
  // Must come after the copy above, as `rgba` points into this buffer.
  WebPFreeDecBuffer(&config.output);
  return img;
}

std::vector<uint8_t> encode_png(const Image& image) {
  std::vector<uint8_t> out;
  if (image.empty() || image.pixels.size() != byte_size(image.width, image.height, image.format)) return out;
  const int comp = bytes_per_pixel(image.format);
  if (!stbi_write_png_to_func(append_bytes, &out, image.width, image.height, comp, image.pixels.data(),
                              image.width * comp)) {
    // Drops partial output, so that an empty result means failure.
    out.clear();
  }
  return out;
}

bool save_png(const Image& image, const std::string& path) {
  // Encoding comes before opening, so a failed encode leaves an existing file untouched.
  const std::vector<uint8_t> png = encode_png(image);
  if (png.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // Buffered bytes may reach the disk only at close, so a write error can first show here.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::remove(path.c_str());
  return ok;
}

ImageRef decode_png(std::span<const uint8_t> bytes) {
  // The decoder takes its length as an int.
  if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return nullptr;
  int w = 0, h = 0, comp = 0;
  if (!png_chunks_fit(bytes, w, h) || !pixels_ok(w, h)) return nullptr;
  const int len = static_cast<int>(bytes.size());
  // This call overwrites w and h with the decoder's own reading, so the limits are checked again.
  // The bounds on comp also keep the FORMATS index within 0..3.
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &comp) || !pixels_ok(w, h) || comp < 1 || comp > 4) {
    return nullptr;
  }
  // A final argument of 0 asks for the channels as stored, without conversion.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), len, &w, &h, &comp, 0);
  if (!data) return nullptr;
  static constexpr ImageFormat FORMATS[] = {ImageFormat::l8, ImageFormat::rg8, ImageFormat::rgb8, ImageFormat::rgba8};
  const ImageFormat format = FORMATS[comp - 1];
  ImageRef img = image_from_raw(w, h, format, std::span<const uint8_t>(data, byte_size(w, h, format)));
  stbi_image_free(data);
  return img;
}

Image to_rgb8(const Image& image) {
  Image out;
  if (image.empty() || image.pixels.size() != byte_size(image.width, image.height, image.format)) return out;
  out.width = image.width;
  out.height = image.height;
  out.format = ImageFormat::rgb8;
  const size_t n = size_t(image.width) * size_t(image.height);
  const auto bpp = static_cast<size_t>(bytes_per_pixel(image.format));
  out.pixels.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &image.pixels[i * bpp];
    // For both grey formats the first byte is the grey level; RG8's second byte, the alpha, is
    // skipped.
    const bool grey = image.format == ImageFormat::l8 || image.format == ImageFormat::rg8;
    for (size_t c = 0; c < 3; ++c) out.pixels[i * 3 + c] = grey ? p[0] : p[c];
  }
  return out;
}

Image resized(const Image& image, int width, int height) {
  Image out;
  if (image.empty() || image.pixels.size() != byte_size(image.width, image.height, image.format)) return out;
  if (width < 1 || height < 1 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) return out;
  out.width = width;
  out.height = height;
  out.format = image.format;
  const auto bpp = static_cast<size_t>(bytes_per_pixel(image.format));
  out.pixels.resize(size_t(width) * size_t(height) * bpp);
  // The source span of each output column and row: [begin, end), at least one pixel.
  const auto spans = [](int from, int to) {
    std::vector<std::pair<int, int>> v(static_cast<size_t>(to));
    for (int o = 0; o < to; ++o) {
      // The product is taken in 64 bits. Shrinking 5 to 2 gives [0,2) and [2,5); stretching 2 to 4
      // gives empty or one-pixel spans, which the max below widens so that the sources read 0, 0,
      // 1, 1.
      const int begin = static_cast<int>(int64_t(o) * from / to);
      const int end = static_cast<int>(int64_t(o + 1) * from / to);
      v[static_cast<size_t>(o)] = {std::min(begin, from - 1), std::max(end, begin + 1)};
    }
    return v;
  };
  const std::vector<std::pair<int, int>> columns = spans(image.width, width), rows = spans(image.height, height);
  const size_t stride = size_t(image.width) * bpp;
  // One running sum per channel of one output row, cleared for each row. Source rows are added
  // whole, so the source is read in memory order.
  std::vector<uint32_t> sums(size_t(width) * bpp);
  for (int y = 0; y < height; ++y) {
    const auto [top, bottom] = rows[static_cast<size_t>(y)];
    std::fill(sums.begin(), sums.end(), 0u);
    for (int sy = top; sy < bottom; ++sy) {
      const uint8_t* line = image.pixels.data() + size_t(sy) * stride;
      for (int x = 0; x < width; ++x) {
        const auto [left, right] = columns[static_cast<size_t>(x)];
        uint32_t* sum = &sums[size_t(x) * bpp];
        for (const uint8_t* p = line + size_t(left) * bpp; p < line + size_t(right) * bpp; p += bpp) {
          for (size_t c = 0; c < bpp; ++c) sum[c] += p[c];
        }
      }
    }
    uint8_t* target = out.pixels.data() + size_t(y) * size_t(width) * bpp;
    for (int x = 0; x < width; ++x) {
      const auto [left, right] = columns[static_cast<size_t>(x)];
      const auto area = static_cast<uint32_t>((right - left) * (bottom - top));
      for (size_t c = 0; c < bpp; ++c) {
        target[size_t(x) * bpp + c] = static_cast<uint8_t>((sums[size_t(x) * bpp + c] + area / 2) / area);
      }
    }
  }
  return out;
}

}  // namespace engine
