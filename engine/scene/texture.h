// Textures as plain data: a 2D image (or the output of a render target) and 2D texture arrays
// updated layer by layer. The renderer uploads them when their version changes.
#pragma once

#include "engine/data/image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct Texture {
  Image image;              // empty for a render target's output
  uint64_t version = 1;     // bump after changing `image` so that the renderer uploads it again
  bool filter = true;       // linear (true) or nearest sampling
  bool repeat = false;
  bool mipmaps = false;     // build mipmaps on upload (uses image.mipmaps when given)
  // Set by the renderer on render target outputs: the size drawn and the frame count so far.
  int target_width = 0, target_height = 0;
  uint64_t target_frames = 0;

  static std::shared_ptr<Texture> from_image(Image image) {
    auto t = std::make_shared<Texture>();
    t->image = std::move(image);
    return t;
  }
};
using TextureRef = std::shared_ptr<Texture>;

class TextureArray {
 public:
  static constexpr int MAX_SIZE = 4096;
  static constexpr int MAX_LAYERS = 256;
  static constexpr uint64_t MAX_BYTES = uint64_t(256) << 20;

  // False (and empty) for sizes out of range or above MAX_BYTES in total.
  bool create(int width, int height, int layers, ImageFormat format);
  // Replaces one layer; false when the layer is out of range or the image does not match.
  bool set_layer(int layer, const Image& image);
  bool set_layer(int layer, const uint8_t* bytes, size_t size);

  int width() const { return width_; }
  int height() const { return height_; }
  int layers() const { return static_cast<int>(pixels_.size()); }
  ImageFormat format() const { return format_; }
  bool empty() const { return pixels_.empty(); }
  const std::vector<uint8_t>& layer_pixels(int layer) const { return pixels_[static_cast<size_t>(layer)]; }
  uint64_t layer_version(int layer) const { return versions_[static_cast<size_t>(layer)]; }
  uint64_t shape_version() const { return shape_version_; }  // changes with create()

  bool filter = true;

 private:
  int width_ = 0, height_ = 0;
  ImageFormat format_ = ImageFormat::rgba8;
  std::vector<std::vector<uint8_t>> pixels_;
  std::vector<uint64_t> versions_;
  uint64_t shape_version_ = 0;
};
using TextureArrayRef = std::shared_ptr<TextureArray>;

}  // namespace engine
