#include "engine/data/image_codec.h"

#include <gtest/gtest.h>

#include "support/scratch.h"
#include <webp/encode.h>

namespace engine {
namespace {

TEST(ImageCodec, RawImagesMustMatchTheirSize) {
  struct Case {
    int w, h;
    ImageFormat format;
    size_t bytes;
    bool ok;
  };
  const Case cases[] = {
      {512, 512, ImageFormat::l8, 262144, true},      {512, 512, ImageFormat::l8, 262143, false},
      {961, 1281, ImageFormat::rg8, 2462082, true},   {961, 1281, ImageFormat::rg8, 2462081, false},
      {750, 1000, ImageFormat::rgba8, 3000000, true}, {750, 1000, ImageFormat::rgb8, 3000000, false},
      {0, 4, ImageFormat::l8, 0, false},              {-2, -2, ImageFormat::l8, 4, false},
      {20000, 1, ImageFormat::l8, 20000, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes(c.bytes, 7);
    const ImageRef img = image_from_raw(c.w, c.h, c.format, bytes);
    EXPECT_EQ(img != nullptr, c.ok) << c.w << "x" << c.h << " " << c.bytes;
    if (img) {
      EXPECT_EQ(img->pixels.size(), c.bytes);
    }
  }
}

TEST(ImageCodec, MipmapsAverageDownToOnePixel) {
  // 5 x 3 RG8: the odd column and row fold into the last pixel of each level.
  std::vector<uint8_t> px(5 * 3 * 2);
  for (size_t i = 0; i < px.size(); i += 2) {
    px[i] = 100;
    px[i + 1] = static_cast<uint8_t>(i);
  }
  ImageRef img = image_from_raw(5, 3, ImageFormat::rg8, px);
  ASSERT_TRUE(img);
  generate_mipmaps(*img);
  ASSERT_EQ(img->mipmaps.size(), 2u);  // 2x1, 1x1
  EXPECT_EQ(img->mipmaps[0].size(), 2u * 1u * 2u);
  EXPECT_EQ(img->mipmaps[1].size(), 2u);
  EXPECT_EQ(img->mipmaps[1][0], 100);  // a flat channel stays flat
  // Level 1's right pixel covers columns 2-4 of rows 0-2: the mean of their green bytes.
  unsigned sum = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 2; x < 5; ++x) sum += px[size_t(y * 5 + x) * 2 + 1];
  EXPECT_EQ(img->mipmaps[0][3], (sum + 4) / 9);
}

TEST(ImageCodec, WebpDecodesAndRejectsBrokenBytes) {
  const int w = 24, h = 16;
  std::vector<uint8_t> rgba(size_t(w * h * 4));
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &encoded);
  ASSERT_GT(size, 0u);
  const std::vector<uint8_t> webp(encoded, encoded + size);
  WebPFree(encoded);
  ASSERT_GT(webp.size(), 30u);

  const ImageRef img = decode_webp(webp);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, w);
  EXPECT_EQ(img->height, h);
  EXPECT_EQ(img->format, ImageFormat::rgba8);
  EXPECT_EQ(img->pixels, rgba);

  std::vector<uint8_t> wrong_size = webp;
  wrong_size.at(4) ^= 0x40;  // the RIFF length no longer matches the bytes
  std::vector<uint8_t> garbage = webp;
  for (size_t i = 20; i < garbage.size(); ++i) garbage[i] = 0xAA;
  const std::vector<std::vector<uint8_t>> bad = {
      {}, std::vector<uint8_t>(webp.begin(), webp.begin() + 30), std::vector<uint8_t>(webp.begin(), webp.end() - 4),
      garbage, std::vector<uint8_t>(100, 0)};
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(decode_webp(bad[i]), nullptr) << i;
  // A damaged length either decodes the same picture or nothing; never garbage of another size.
  if (const ImageRef maybe = decode_webp(wrong_size)) {
    EXPECT_EQ(maybe->pixels.size(), rgba.size());
  }
}

TEST(ImageCodec, PngWritesAndReadsBack) {
  for (ImageFormat format : {ImageFormat::l8, ImageFormat::rg8, ImageFormat::rgb8, ImageFormat::rgba8}) {
    const int w = 7, h = 5;
    std::vector<uint8_t> px(size_t(w * h * bytes_per_pixel(format)));
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 13 + 1);
    const ImageRef img = image_from_raw(w, h, format, px);
    ASSERT_TRUE(img);
    const std::vector<uint8_t> png = encode_png(*img);
    ASSERT_FALSE(png.empty());
    const ImageRef back = decode_png(png);
    ASSERT_TRUE(back) << int(format);
    EXPECT_EQ(*back, *img) << int(format);
  }
  const std::string path = test::scratch_dir() + "/image_codec_test.png";
  Image rgb = to_rgb8(*image_from_raw(2, 1, ImageFormat::l8, std::vector<uint8_t>{10, 200}));
  EXPECT_EQ(rgb.pixels, (std::vector<uint8_t>{10, 10, 10, 200, 200, 200}));
  EXPECT_TRUE(save_png(rgb, path));
  EXPECT_FALSE(save_png(rgb, std::string(CITY_BINARY_DIR) + "/no/such/dir/x.png"));
  EXPECT_FALSE(save_png(Image{}, path + ".empty"));
  EXPECT_EQ(decode_png(std::vector<uint8_t>{0x89, 'P', 'N', 'G'}), nullptr);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace engine
