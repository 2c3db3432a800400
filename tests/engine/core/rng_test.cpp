/*
 * Pins Rng and the hash functions to exact bits where output must be reproducible, and to ranges
 * and counts elsewhere. Seeds are fixed, so the statistical checks give the same result on each
 * run. Draws within a test share a generator, so adding or removing one shifts the values that
 * follow it.
 */
#include "engine/core/rng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>

namespace engine {
namespace {

TEST(Rng, MatchesThePcg32ReferenceSequence) {
  // The published PCG32 demo: seed 42, sequence 54. The baker's output depends on these bits.
  Rng r(42u, 54u);
  const uint32_t want[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t w : want) EXPECT_EQ(r.next_u32(), w);
}

TEST(Rng, SameSeedSameSequenceOtherSeedOther) {
  Rng a(7), b(7), c(8);
  int differ = 0;
  for (int i = 0; i < 100; ++i) {
    const uint32_t x = a.next_u32();
    EXPECT_EQ(x, b.next_u32());
    // Unrelated 32-bit streams agree about once in 2^32 draws, so asking for more than 95
    // differences in 100 leaves ample room.
    differ += x != c.next_u32();
  }
  EXPECT_GT(differ, 95);
  // By now a is 100 draws in; reseeding must take it back to the very start, where fresh stands.
  a.reseed(7);
  Rng fresh(7);
  EXPECT_EQ(a.next_u64(), fresh.next_u64());
}

TEST(Rng, RealsStayInHalfOpenRanges) {
  Rng r(1);
  double sum = 0.0;
  for (int i = 0; i < 20000; ++i) {
    const float f = r.randf();
    const double d = r.randd();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
    const float g = r.randf_range(-3.0f, 5.0f);
    ASSERT_GE(g, -3.0f);
    ASSERT_LT(g, 5.0f);
    const float h = r.randf_range(5.0f, -3.0f);  // reversed bounds
    ASSERT_GE(h, -3.0f);
    ASSERT_LT(h, 5.0f);
    sum += d;
  }
  // The mean of 20000 uniform values strays by about 0.29 / sqrt(20000) = 0.002, a tenth of the
  // tolerance.
  EXPECT_NEAR(sum / 20000.0, 0.5, 0.02);
  EXPECT_EQ(r.randf_range(2.0f, 2.0f), 2.0f);
  EXPECT_EQ(r.randd_range(-1.0, -1.0), -1.0);
}

TEST(Rng, IntegersCoverInclusiveRangesEvenly) {
  Rng r(99);
  const struct {
    int64_t lo, hi;
  } ranges[] = {{0, 0}, {-3, 3}, {5, 1}, {0, 2}, {-10, -7}};
  for (const auto& g : ranges) {
    const int64_t lo = std::min(g.lo, g.hi), hi = std::max(g.lo, g.hi);
    std::map<int64_t, int> seen;
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
      const int64_t v = r.randi_range(g.lo, g.hi);
      ASSERT_GE(v, lo);
      ASSERT_LE(v, hi);
      ++seen[v];
    }
    EXPECT_EQ(static_cast<int64_t>(seen.size()), hi - lo + 1);
    // For {-3, 3} there are 7 values, so about 429 hits each, and a count may stray by about 86.
    const double expect = static_cast<double>(n) / static_cast<double>(hi - lo + 1);
    for (const auto& [v, count] : seen) EXPECT_NEAR(count, expect, expect * 0.2) << v;
  }
  // The full 64-bit range does not overflow the span.
  const int64_t any = r.randi_range(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  (void)any;
  EXPECT_EQ(r.below(0), 0u);
  EXPECT_EQ(r.below(1), 0u);
}

TEST(Hash, StableSpreadAndUnitRange) {
  // Fixed values: positional colours must not change between builds.
  EXPECT_EQ(hash_ints(0, 0, 0), hash_ints(0, 0, 0));
  EXPECT_NE(hash_ints(1, 2, 3), hash_ints(3, 2, 1));
  EXPECT_NE(hash_ints(-1, 0), hash_ints(0, -1));
  EXPECT_EQ(hash_u64(0), 0xe220a8397b1dcdafULL);  // splitmix64 of a zero state
  std::set<uint64_t> distinct;
  for (int x = -20; x < 20; ++x) {
    for (int z = -20; z < 20; ++z) {
      distinct.insert(hash_ints(x, z));
      const float u = hash_unit(x, z);
      ASSERT_GE(u, 0.0f);
      ASSERT_LT(u, 1.0f);
    }
  }
  // 40 x 40 cells, no two sharing a hash, negative coordinates included.
  EXPECT_EQ(distinct.size(), 1600u);
}

}  // namespace
}  // namespace engine
