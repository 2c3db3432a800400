/*
 * Allocates zeroed layers and copies pixels into them, counting one version per layer for its
 * writes and one for the shape.
 */
#include "engine/scene/texture.h"

#include <cstring>

namespace engine {

bool TextureArray::create(int width, int height, int layers, ImageFormat format) {
  pixels_.clear();
  versions_.clear();
  width_ = height_ = 0;
  // Raised even when the call fails, since the old pixels are gone by then.
  ++shape_version_;
  if (width <= 0 || height <= 0 || layers <= 0 || width > MAX_SIZE || height > MAX_SIZE || layers > MAX_LAYERS) {
    return false;
  }
  const uint64_t layer_bytes = uint64_t(width) * uint64_t(height) * uint64_t(bytes_per_pixel(format));
  // At four bytes per pixel a 4096 x 4096 layer takes 64 MiB, so 4 layers just fit and 5 do not.
  if (layer_bytes * uint64_t(layers) > MAX_BYTES) return false;
  width_ = width;
  height_ = height;
  format_ = format;
  pixels_.assign(static_cast<size_t>(layers), std::vector<uint8_t>(static_cast<size_t>(layer_bytes), 0));
  versions_.assign(static_cast<size_t>(layers), 1);
  return true;
}

bool TextureArray::set_layer(int layer, const uint8_t* bytes, size_t size) {
  if (layer < 0 || layer >= layers() || bytes == nullptr) return false;
  std::vector<uint8_t>& dst = pixels_[static_cast<size_t>(layer)];
  // Only whole layers are taken, so the copy fills dst exactly.
  if (size != dst.size()) return false;
  std::memcpy(dst.data(), bytes, size);
  ++versions_[static_cast<size_t>(layer)];
  return true;
}

bool TextureArray::set_layer(int layer, const Image& image) {
  if (image.width != width_ || image.height != height_ || image.format != format_) return false;
  return set_layer(layer, image.pixels.data(), image.pixels.size());
}

}  // namespace engine
