// Images as plain bytes. Textures are images handed to the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

enum class ImageFormat : uint8_t { l8 = 0, rg8 = 1, rgb8 = 2, rgba8 = 3 };

inline int bytes_per_pixel(ImageFormat f) {
  switch (f) {
    case ImageFormat::l8: return 1;
    case ImageFormat::rg8: return 2;
    case ImageFormat::rgb8: return 3;
    case ImageFormat::rgba8: return 4;
  }
  return 4;
}

struct Image {
  int width = 0;
  int height = 0;
  ImageFormat format = ImageFormat::rgba8;
  std::vector<uint8_t> pixels;                // level 0, rows top to bottom
  std::vector<std::vector<uint8_t>> mipmaps;  // levels 1.. when generated

  bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
  bool operator==(const Image& o) const {
    return width == o.width && height == o.height && format == o.format && pixels == o.pixels;
  }
};

using ImageRef = std::shared_ptr<Image>;

}  // namespace engine
