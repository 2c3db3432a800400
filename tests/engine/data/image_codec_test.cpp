#include "engine/data/image_codec.h"

#include <gtest/gtest.h>

#include "support/allocation_meter.h"
#include "support/scratch.h"
#include <webp/decode.h>
#include <webp/encode.h>

#include <string>
#include <utility>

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

TEST(ImageCodec, ResizeAveragesTheAreaEachPixelCovers) {
  struct Case {
    int w, h;
    std::vector<uint8_t> want;
  };
  // Four grey pixels in a row: 0, 100, 200, 40.
  const ImageRef row = image_from_raw(4, 1, ImageFormat::l8, std::vector<uint8_t>{0, 100, 200, 40});
  const Case cases[] = {{2, 1, {50, 120}},           // whole pairs
                        {3, 1, {0, 100, 120}},       // a 4/3 shrink: the last pixel takes two
                        {8, 1, {0, 0, 100, 100, 200, 200, 40, 40}},  // a stretch repeats
                        {1, 1, {85}}};
  for (const Case& c : cases) {
    const Image out = resized(*row, c.w, c.h);
    EXPECT_EQ(out.width, c.w);
    EXPECT_EQ(out.format, ImageFormat::l8);
    EXPECT_EQ(out.pixels, c.want) << c.w;
  }
  // Every channel of a colour image; nothing for an empty image or a size out of range.
  const ImageRef rgba = image_from_raw(2, 2, ImageFormat::rgba8, std::vector<uint8_t>(16, 8));
  EXPECT_EQ(resized(*rgba, 1, 1).pixels, (std::vector<uint8_t>{8, 8, 8, 8}));
  EXPECT_TRUE(resized(Image{}, 2, 2).empty());
  EXPECT_TRUE(resized(*rgba, 0, 1).empty());
  EXPECT_TRUE(resized(*rgba, 1, MAX_IMAGE_SIDE + 1).empty());
}

// The chunks of a PNG as (offset, length, type).
struct Chunk {
  size_t at;
  uint32_t length;
  std::string type;
};
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& png) {
  std::vector<Chunk> out;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
    out.push_back({at, n, std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                      png.begin() + static_cast<std::ptrdiff_t>(at + 8))});
    at += 12 + n;
  }
  return out;
}
void put_be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

TEST(ImageCodec, PngChunkLengthsMustFitTheFile) {
  std::vector<uint8_t> px(64 * 48 * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 31);
  const std::vector<uint8_t> png = encode_png(*image_from_raw(64, 48, ImageFormat::rgb8, px));
  const std::vector<Chunk> chunks = chunks_of(png);
  ASSERT_GE(chunks.size(), 3u);
  ASSERT_EQ(chunks[0].type, "IHDR");
  size_t idat = 0;
  while (idat < chunks.size() && chunks[idat].type != "IDAT") ++idat;
  ASSERT_LT(idat, chunks.size());
  ASSERT_TRUE(decode_png(png));

  auto changed = [&](auto change) {
    std::vector<uint8_t> b = png;
    change(b);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      // An empty IDAT before the data: the decoder would copy zero bytes into a buffer it never made.
      {"empty first IDAT", changed([&](std::vector<uint8_t>& b) {
         const uint8_t empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(chunks[idat].at), empty, empty + 12);
       })},
      // A length far past the file: the decoder would size its buffer from it (2 GB).
      {"IDAT length past the file", changed([&](std::vector<uint8_t>& b) { put_be32(b, chunks[idat].at, 0x7FFFFFF0u); })},
      {"IDAT one byte past the file", changed([&](std::vector<uint8_t>& b) {
         put_be32(b, chunks[idat].at, static_cast<uint32_t>(b.size() - chunks[idat].at - 12 + 1));
       })},
      {"IHDR of another length", changed([&](std::vector<uint8_t>& b) { put_be32(b, chunks[0].at, 14); })},
      {"more pixels than the cap", changed([&](std::vector<uint8_t>& b) {
         put_be32(b, 16, 16384);
         put_be32(b, 20, 16384);
       })},
      {"no IEND", std::vector<uint8_t>(png.begin(), png.end() - 12)},
      {"cut short", std::vector<uint8_t>(png.begin(), png.end() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    city::testing::allocation_meter::mark();
    EXPECT_EQ(decode_png(c.bytes), nullptr);
    EXPECT_LT(city::testing::allocation_meter::peak_since_mark(), int64_t(1) << 20);
  }
}

// A 33-byte lossless WebP whose header claims `w` x `h` pixels and holds no picture data.
std::vector<uint8_t> empty_webp(uint32_t w, uint32_t h) {
  std::vector<uint8_t> b = {'R', 'I', 'F', 'F', 25, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 13, 0, 0, 0, 0x2f};
  const uint32_t bits = (w - 1) | (h - 1) << 14;
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  b.resize(33, 0);
  return b;
}

TEST(ImageCodec, WebpSizeFromTheHeaderAsksForNoMemory) {
  // 16383 x 16383 would be a gigabyte of RGBA; 4000 x 3000 is under the cap but the file holds
  // nothing for it.
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{16383, 16383}, {4000, 3000}, {12000, 12000}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<uint8_t> bytes = empty_webp(w, h);
    ASSERT_EQ(bytes.size(), 33u);
    int gw = 0, gh = 0;
    ASSERT_TRUE(WebPGetInfo(bytes.data(), bytes.size(), &gw, &gh));
    ASSERT_EQ(gw, static_cast<int>(w));
    city::testing::allocation_meter::mark();
    EXPECT_EQ(decode_webp(bytes), nullptr);
    EXPECT_LT(city::testing::allocation_meter::peak_since_mark(), int64_t(1) << 20);
  }
  // RIFF lengths past the file.
  std::vector<uint8_t> riff = empty_webp(16, 16);
  riff[4] = 200;
  EXPECT_EQ(decode_webp(riff), nullptr);
}

}  // namespace
}  // namespace engine
