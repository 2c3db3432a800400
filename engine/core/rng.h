// The game's own seeded random generator (PCG32) and integer hashes. Every draw is defined here
// from integer bits, so a seed gives the same sequence on every compiler and target; the baker's
// output depends on that.
#pragma once

#include <cstdint>

namespace engine {

class Rng {
 public:
  explicit Rng(uint64_t seed = 0, uint64_t stream = 0xda3e39cb94b95bdbULL) { reseed(seed, stream); }
  void reseed(uint64_t seed, uint64_t stream = 0xda3e39cb94b95bdbULL);

  uint32_t next_u32();
  uint64_t next_u64();  // two 32-bit draws, high word first
  // Uniform reals in [0, 1): 24 bits for float, 53 for double.
  float randf();
  double randd();
  // Uniform reals in [lo, hi); bounds in either order. Equal bounds give that bound.
  float randf_range(float lo, float hi);
  double randd_range(double lo, double hi);
  // Uniform integer in [lo, hi] (both included; bounds in either order), without modulo bias.
  int64_t randi_range(int64_t lo, int64_t hi);
  // Uniform integer in [0, n); 0 when n is 0.
  uint64_t below(uint64_t n);

  uint64_t state() const { return state_; }
  uint64_t increment() const { return inc_; }

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 1;
};

// Stable hashes of integers (positional colours and variation that must not change between runs).
uint64_t hash_u64(uint64_t x);
uint64_t hash_ints(int64_t a, int64_t b = 0, int64_t c = 0);
// The hash mapped to [0, 1) with 24 bits.
float hash_unit(int64_t a, int64_t b = 0, int64_t c = 0);

}  // namespace engine
