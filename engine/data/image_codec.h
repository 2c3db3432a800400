// Images from raw bytes and encoded files: the archive's rasters (L8, RG8, RGBA8), the WebP aerial
// photo, and PNG for the sample picture and the tests.
#pragma once

#include "engine/data/image.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Images larger than this on a side are refused (the largest raster is 2400 x 3200).
inline constexpr int MAX_IMAGE_SIDE = 16384;
// Decoded pictures larger than this many pixels are refused before any pixel memory is asked for
// (32 Mi pixels, 128 MiB of RGBA; the largest raster has 7.7 M).
inline constexpr uint64_t MAX_IMAGE_PIXELS = uint64_t(1) << 25;

// An image of exactly width x height pixels of `format`; null unless bytes.size() matches.
ImageRef image_from_raw(int width, int height, ImageFormat format, std::span<const uint8_t> bytes);
// Fills `mipmaps` with levels 1.. down to 1 x 1, each a 2 x 2 box average of the level above
// (an odd last row or column is folded into its neighbour).
void generate_mipmaps(Image& image);

// RGBA8; null when the bytes are not a WebP image, its container's lengths do not fit the file,
// or its size is out of range.
ImageRef decode_webp(std::span<const uint8_t> bytes);
// PNG of the image (any format); empty on failure.
std::vector<uint8_t> encode_png(const Image& image);
bool save_png(const Image& image, const std::string& path);
// L8, RG8 (grey + alpha), RGB8 or RGBA8 as stored; null when the bytes are not a PNG image, a
// chunk's length does not fit the file, an IDAT is empty, or the size is out of range.
ImageRef decode_png(std::span<const uint8_t> bytes);
// The same pixels as RGB8 (grey spread to three channels, alpha dropped).
Image to_rgb8(const Image& image);
// The image at width x height in its own format, each pixel the average of the source pixels its
// area covers (a shrink by a whole factor averages whole blocks; a stretch repeats pixels). Empty
// for an empty or malformed image, or a size outside 1..MAX_IMAGE_SIDE.
Image resized(const Image& image, int width, int height);

}  // namespace engine
