/*
 * Round-trips generated bytes through gzip_deflate and the two readers, then feeds the readers
 * damaged, mislabelled and oversized input. gzip_inflate wants the exact inflated size, while
 * gzip_inflate_file takes an upper limit and reads through all members. Damage is done to copies,
 * so each case differs from a good block in one way.
 */
#include "engine/data/gzip.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

std::vector<uint8_t> sample(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 12345;
  for (auto& b : v) {
    // Unsigned arithmetic wraps by definition, so the bytes are the same on every platform.
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>((x >> 16) % 7);  // compressible but not trivial
  }
  return v;
}

TEST(Gzip, BlocksInflateToExactlyTheirSize) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{1000}, size_t{300000}}) {
    const std::vector<uint8_t> raw = sample(n);
    const std::vector<uint8_t> gz = gzip_deflate(raw);
    ASSERT_GE(gz.size(), 18u);
    EXPECT_EQ(gz[0], 0x1f);
    EXPECT_EQ(gz[1], 0x8b);
    const auto back = gzip_inflate(gz, n);
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, raw);
    EXPECT_EQ(gzip_inflate_file(gz, n), raw);
  }
}

TEST(Gzip, BadBlocksAreRefused) {
  const std::vector<uint8_t> raw = sample(5000);
  const std::vector<uint8_t> gz = gzip_deflate(raw);
  ASSERT_GT(gz.size(), 18u);  // header and trailer
  std::vector<uint8_t> corrupt = gz;
  corrupt.at(gz.size() / 2) ^= 0x55;
  std::vector<uint8_t> bad_crc = gz;
  // The trailer is four bytes of CRC and then four of length, so this flips a CRC bit and leaves
  // data and length intact.
  bad_crc.at(gz.size() - 6) ^= 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t expected;
  };
  const Case cases[] = {
      {"announced too small", gz, 4999},
      {"announced too large", gz, 5001},
      {"truncated", std::vector<uint8_t>(gz.begin(), gz.end() - 9), 5000},
      {"only the header", std::vector<uint8_t>(gz.begin(), gz.begin() + 10), 5000},
      {"corrupt data", corrupt, 5000},
      {"bad checksum", bad_crc, 5000},
      {"not gzip", raw, 5000},
      {"empty", {}, 0},
      {"above the block cap", gz, MAX_INFLATED_BLOCK + 1},
  };
  for (const Case& c : cases) EXPECT_FALSE(gzip_inflate(c.bytes, c.expected)) << c.name;
  EXPECT_FALSE(gzip_inflate_file(corrupt, 1 << 20));
  // Nine bytes are the whole 8-byte trailer and the last byte of the compressed data.
  EXPECT_FALSE(gzip_inflate_file(std::vector<uint8_t>(gz.begin(), gz.end() - 9), 1 << 20));
}

TEST(Gzip, BombIsCappedNotInflated) {
  // 32 MiB of zeros in about 32 KiB.
  const std::vector<uint8_t> bomb = gzip_deflate(std::vector<uint8_t>(32u << 20, 0), 9);
  ASSERT_LT(bomb.size(), 64u << 10);
  EXPECT_FALSE(gzip_inflate_file(bomb, 1u << 20));
  EXPECT_FALSE(gzip_inflate(bomb, 32u << 20));  // above MAX_INFLATED_BLOCK, refused before inflating
  EXPECT_FALSE(gzip_inflate(bomb, 1u << 20));   // announced small, inflates larger
}

TEST(Gzip, FileOfConcatenatedMembersReadsWhole) {
  std::vector<uint8_t> a = gzip_deflate(sample(100)), b = gzip_deflate(sample(50));
  a.insert(a.end(), b.begin(), b.end());
  const auto out = gzip_inflate_file(a, 1000);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 150u);
  // The limit applies to the sum: members of 100 and 50 bytes would each fit in 149, but together
  // they do not, and no partial result is returned.
  EXPECT_FALSE(gzip_inflate_file(a, 149));
}

}  // namespace
}  // namespace engine
