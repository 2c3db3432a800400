#include "engine/core/rng.h"

#include <cmath>
#include <utility>

namespace engine {

void Rng::reseed(uint64_t seed, uint64_t stream) {
  state_ = 0;
  inc_ = (stream << 1u) | 1u;
  next_u32();
  state_ += seed;
  next_u32();
}

uint32_t Rng::next_u32() {
  const uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const uint32_t rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

uint64_t Rng::next_u64() {
  const uint64_t hi = next_u32();
  return (hi << 32u) | next_u32();
}

float Rng::randf() { return static_cast<float>(next_u32() >> 8u) * (1.0f / 16777216.0f); }

double Rng::randd() { return static_cast<double>(next_u64() >> 11u) * (1.0 / 9007199254740992.0); }

namespace {
// lo + (hi - lo) * unit, with the bounds put in order. Rounding can reach hi when the span is wide
// compared with the bounds; the answer stays half-open.
template <class T>
T in_range(T lo, T hi, T unit) {
  if (hi < lo) std::swap(lo, hi);
  const T r = lo + (hi - lo) * unit;
  return (r < hi || lo == hi) ? r : lo;
}
}  // namespace

float Rng::randf_range(float lo, float hi) { return in_range(lo, hi, randf()); }

double Rng::randd_range(double lo, double hi) { return in_range(lo, hi, randd()); }

uint64_t Rng::below(uint64_t n) {
  if (n == 0) return 0;
  // Rejection of the low values that would repeat once more than the others.
  const uint64_t threshold = (0 - n) % n;
  for (;;) {
    const uint64_t r = next_u64();
    if (r >= threshold) return r % n;
  }
}

int64_t Rng::randi_range(int64_t lo, int64_t hi) {
  if (hi < lo) {
    const int64_t t = lo;
    lo = hi;
    hi = t;
  }
  // Span in unsigned arithmetic, where the full int64 range does not overflow.
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
  const uint64_t offset = span == UINT64_MAX ? next_u64() : below(span + 1);
  return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
}

uint64_t hash_u64(uint64_t x) {
  // splitmix64 finaliser.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30u)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27u)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31u);
}

uint64_t hash_ints(int64_t a, int64_t b, int64_t c) {
  uint64_t h = hash_u64(static_cast<uint64_t>(a));
  h = hash_u64(h ^ static_cast<uint64_t>(b));
  return hash_u64(h ^ static_cast<uint64_t>(c));
}

float hash_unit(int64_t a, int64_t b, int64_t c) {
  return static_cast<float>(hash_ints(a, b, c) >> 40u) * (1.0f / 16777216.0f);
}

}  // namespace engine
